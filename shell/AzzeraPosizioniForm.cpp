/*
 * Deletes rows of the system database's form table, either all of them or those of one user. It
 * runs CercaArchivio first and asks for the user code, then opens a recordset and deletes it row
 * by row. Database errors after the prompt end the routine quietly, while errors thrown by
 * CercaArchivio go on to the caller.
 */
#include "shell/AzzeraPosizioniForm.h"

#include <cctype>
#include <memory>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace shell {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void AzzeraPosizioniForm(Session& s, Operator& op) {
    namespace form = archive::tables::sysForm;
    CercaArchivio(s, op);
    // Null when no archive file was ever chosen; a failed open throws out of CercaArchivio
    // instead.
    if (!s.ARKSISTEMA) {
        op.messageBox({"Non è stato selezionato l'archivio."});
        return;
    }

    // From here on a failing step is skipped: the routine ends quietly.
    const std::string user =
        op.inputBox("Digitare il codice dell'utente per il quale si vuole azzerare la posizione della videata:",
                    "Azzera posizionamento videate", "TUTTI");
    op.doEvents();
    // The empty text also comes back when the input box is cancelled.
    if (user.empty()) return;

    std::unique_ptr<archive::RecordSet> rs;
    try {
        // "TUTTI" in any case selects every row; any other code is passed through DoppioApice into
        // the Where clause.
        const std::string sql = upper(user) == "TUTTI" ? std::string("Select * From ") + form::kTable + " "
                                                       : std::string("Select * From ") + form::kTable + " Where " +
                                                             form::kTerm + " = " + DoppioApice(user);
        rs = s.ARKSISTEMA->openRecordset(sql);
    } catch (const archive::DbError&) {
        return;
    }
    bool any = false;
    try {
        // An empty recordset has both bof and eof set, and then no message is shown.
        any = !(rs->bof() && rs->eof());
    } catch (const archive::DbError&) {
    }
    if (any) {
        while (true) {
            try {
                if (rs->eof()) break;
                rs->deleteRow();
                rs->moveNext();
            } catch (const archive::DbError&) {
                break;  // the walk cannot go on; what is deleted stays deleted
            }
        }
        // The message is shown even when a failing step ended the walk early.
        op.messageBox({"Elaborazione conclusa."});
    }
    try {
        rs->close();
    } catch (const archive::DbError&) {
    }
}

}  // namespace shell
