/*
 * Sets up the shared matching walk for subjects. ListaMaterie turns the subject set into the pick
 * list. AbbinaMaterie gives abbina the adoption file's subject name and code fields, that builder
 * and a way to create a subject. After creating one, abbina requeries the set and rebuilds the
 * list.
 */
#include "ops/adoptions/AbbinaMaterie.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/Abbinamento.h"
#include "ops/adoptions/AdoptionText.h"
#include "ops/adoptions/CodiciImportazione.h"
#include "shell/Session.h"

namespace ops {

namespace alt = archive::tables::alt;

shell::PickRequest ListaMaterie(archive::RecordSet& subjects) {
    shell::PickRequest list;
    list.caption = "Lista materie";
    list.columns = {{"Codice", 2500}, {"descrizione", 4500}};
    if (!(subjects.bof() && subjects.eof())) {
        subjects.moveFirst();
        for (; !subjects.eof(); subjects.moveNext()) {
            const std::string code = subjects.fieldText(alt::kCod);
            if (!code.empty()) list.rows.push_back({code, {code, subjects.fieldText(alt::kDes)}});
        }
    }
    return list;
}

void AbbinaMaterie(shell::Session& s, shell::Operator& op, archive::RecordSet& subjects) {
    namespace ad = archive::tables::adozioni;
    adoptions::Abbinamento how;
    how.announcement = "ABBINAMENTO MATERIE";
    how.orderBy = " order by materia ";
    how.nameField = ad::kMateria;
    how.codeField = ad::kCodiceMateria;
    how.instruction = "Selezionare il codice materia interno da associare ";
    how.fillList = ListaMaterie;
    // The new subject gets the kind its code was counted in. The next CodiceMateria call for that
    // kind therefore finds this code taken and moves on, for example from 001 to 002.
    how.addNew = [&](const std::string& name) {
        const std::string code = CodiceMateria(alt::kTipMaterie, *s.ARKDATI);
        subjects.addNew();
        subjects.setField(alt::kCod, code);
        subjects.setField(alt::kDes, adoptions::leftChars(name, 30));
        subjects.setField(alt::kTip, alt::kTipMaterie);
        subjects.update();
        return code;
    };
    adoptions::abbina(s, op, subjects, how);
}

}  // namespace ops
