/*
 * Announces the school import, then walks the adoption rows ordered by school name and type. Each
 * run of rows whose name and type match (compared without case) gets one code from CodiceDaNome
 * and one new school in the archive, and the code is written into every row of the run. Rows with
 * neither name nor type are passed over.
 */
#include "ops/adoptions/ImportaScuole.h"

#include <algorithm>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/AdoptionText.h"
#include "ops/adoptions/CodiciImportazione.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace ops {

void ImportaScuole(shell::Session& s, shell::Operator& op, archive::RecordSet& schools) {
    using namespace ops::adoptions;
    namespace ad = archive::tables::adozioni;
    namespace sc = archive::tables::sc;

    op.messageBox({"IMPORTAZIONE SCUOLE"});
    s.RsTEMP1 = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " adozioni " +
                                             "  order by nomescuola,TIPOSCUOLA ");
    archive::RecordSet& rs = *s.RsTEMP1;
    rs.moveFirst();

    // Name and course are cut to what the archive's fields hold: 30 characters, or fewer where the field is smaller.
    auto cut = [&](const std::string& text, const char* field) {
        // A field of 25 characters gives a cut of 25, one of 40 gives 30, and a size that is not
        // positive gives 30.
        int size = textFieldSize(schools, field);
        return leftChars(text, size > 0 ? std::min(size, 30) : 30);
    };

    while (!rs.eof()) {
        const std::string name = rs.fieldText(ad::kNomeScuola);
        const std::string type = rs.fieldText(ad::kTipoScuola);
        const std::string key = ucase(name + type);
        if (!key.empty()) {
            const std::string code = CodiceDaNome(s, "SCUOLA", name, *s.ARKDATI);
            rs.edit();
            rs.setField(ad::kCodiceScuola, code);
            rs.update();
            schools.addNew();
            schools.setField(sc::kCodiceIsti, code);
            schools.setField(sc::kIstituto, cut(name, sc::kIstituto));
            schools.setField(sc::kCorso, cut(type, sc::kCorso));
            // Any type containing "II GRADO", in any case, gives "S"; every other type gives "M".
            schools.setField(sc::kTipoScuola, ucase(type).find("II GRADO") != std::string::npos ? "S" : "M");
            schools.update();
            while (true) {
                op.setStatus(name + std::string(20, ' ') + positionText(rs));
                op.doEvents();
                rs.moveNext();
                if (rs.eof()) break;
                if (ucase(rs.fieldText(ad::kNomeScuola) + rs.fieldText(ad::kTipoScuola)) != key) {
                    // Steps back to the run's last row so the outer moveNext reaches the next
                    // run's first row.
                    rs.movePrevious();
                    break;
                }
                rs.edit();
                rs.setField(ad::kCodiceScuola, code);
                rs.update();
            }
        }
        if (rs.eof()) break;
        rs.moveNext();
    }
}

}  // namespace ops
