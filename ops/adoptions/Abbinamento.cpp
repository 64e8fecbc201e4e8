#include "ops/adoptions/Abbinamento.h"

#include "archive/Archive.h"
#include "shell/Session.h"

namespace ops::adoptions {

void abbina(shell::Session& s, shell::Operator& op, archive::RecordSet& archiveSet, const Abbinamento& how) {
    op.messageBox({how.announcement});
    shell::PickRequest list = how.fillList(archiveSet);
    s.RsTEMP1 = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " adozioni " + how.orderBy);
    archive::RecordSet& rs = *s.RsTEMP1;
    rs.moveFirst();

    // Writes the code into the current row and the rows after it of the same name; returns false when the walk
    // reached the end of the set.
    auto writeRows = [&](const std::string& name, const std::string& code) {
        rs.edit();
        rs.setField(how.codeField, code);
        rs.update();
        while (true) {
            rs.moveNext();
            if (rs.eof()) return false;
            if (rs.fieldText(how.nameField) != name) return true;
            rs.edit();
            rs.setField(how.codeField, code);
            rs.update();
        }
    };

    while (!rs.eof()) {
        list.instruction = how.instruction;
        const std::string code = rs.fieldText(how.codeField);
        const std::string name = rs.fieldText(how.nameField);
        if (code.empty()) {
            list.value = name;
            s.CODproSEL.clear();  // the window clears it when it loads
            s.CODproSEL = op.pickList(list);
            if (!s.CODproSEL.empty()) {
                writeRows(name, s.CODproSEL);
                rs.movePrevious();
            } else {
                s.CODproSEL = how.addNew(name);
                archiveSet.requery();
                if (!writeRows(name, s.CODproSEL)) break;  // the last name of the file: nothing more to ask
                rs.movePrevious();
            }
            list = how.fillList(archiveSet);
        }
        if (rs.eof()) break;
        rs.moveNext();
    }
}

}  // namespace ops::adoptions
