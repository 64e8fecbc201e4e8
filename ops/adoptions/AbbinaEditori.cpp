/*
 * Sets up the shared matching walk for publishers. ListaEditori turns the producer set into the
 * pick list. AbbinaEditori gives abbina the adoption file's publisher name and code fields, that
 * list builder and a way to create a producer. abbina calls the builder again after each answer,
 * so producers added during the walk appear in later lists.
 */
#include "ops/adoptions/AbbinaEditori.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/Abbinamento.h"
#include "ops/adoptions/AdoptionText.h"
#include "ops/adoptions/CodiciImportazione.h"
#include "shell/Session.h"

namespace ops {

namespace pro = archive::tables::pro;

shell::PickRequest ListaEditori(archive::RecordSet& producers) {
    shell::PickRequest list;
    list.caption = "Lista editori";
    list.columns = {{"Codice", 2500}, {"descrizione", 4500}};
    // On an empty set moveFirst is never called and the list keeps no rows; producers without a
    // code are left out.
    if (!(producers.bof() && producers.eof())) {
        producers.moveFirst();
        for (; !producers.eof(); producers.moveNext()) {
            const std::string code = producers.fieldText(pro::kCodice);
            if (!code.empty()) list.rows.push_back({code, {code, producers.fieldText(pro::kDescriz)}});
        }
    }
    return list;
}

void AbbinaEditori(shell::Session& s, shell::Operator& op, archive::RecordSet& producers) {
    namespace ad = archive::tables::adozioni;
    adoptions::Abbinamento how;
    how.announcement = "ABBINAMENTO EDITORI";
    how.orderBy = " order by EDITORE ";
    how.nameField = ad::kEditore;
    how.codeField = ad::kCodiceEditore;
    how.instruction = "Selezionare il codice editore interno da associare all'editore ";
    how.fillList = ListaEditori;
    // A new producer starts with running number 0, so the first book code CodiceLibro makes for it
    // ends in 00001. Its own code comes from the name and is checked free in ARKDATI.
    how.addNew = [&](const std::string& name) {
        const std::string code = CodiceDaNome(s, "PRODUTTORI", name, *s.ARKDATI);
        producers.addNew();
        producers.setField(pro::kCodice, code);
        producers.setField(pro::kDescriz, adoptions::leftChars(name, 30));
        producers.setField(pro::kFornitore, "VLX");
        producers.setField(pro::kCodiceLibr, "0");
        producers.update();
        return code;
    };
    adoptions::abbina(s, op, producers, how);
}

}  // namespace ops
