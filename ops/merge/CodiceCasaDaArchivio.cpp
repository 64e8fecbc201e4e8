/*
 * For every article of a chosen side archive that has a publisher code, writes that code into the
 * article of the open archive with the same code, opening a one-row lookup for each source
 * article. The operator picks the file and confirms, and the side archive is closed at the end.
 */
#include "ops/merge/CodiceCasaDaArchivio.h"

#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/merge/SideArchive.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void CodiceCasaDaArchivio(shell::Session& s, shell::Operator& op) {
    namespace art = archive::tables::art;
    using shell::textOf;
    const std::string select = " SELECT * FROM ";
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    const std::string path = merge::chooseSideArchive(s, op, "Selezionare il database di origine dati",
                                                      "File dati (vorlix.mdb)|vorlix.mdb|vorlixexp.mdb", "aggcodcasa");
    if (path.empty()) return;
    archive::Database& source = merge::openSideArchive(s, path);

    s.risposta = op.messageBox({"Continuare con l'aggiornemento del codice casa dal file selezionato ? ",
                                shell::Buttons::YesNoCancel, shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) {
        merge::closeSideArchive(s);
        return;
    }

    auto w = source.openRecordset(select + art::kTable);
    if (w->bof() && w->eof()) {
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        return;
    }
    w->moveFirst();
    while (!w->eof()) {
        op.setStatus(textOf(w->field(art::kCodice)));
        op.doEvents();
        // The status line was just set to the code text, so reading it back gives the source
        // article's code before the description is appended.
        const std::string code = op.status();
        const archive::Value description = w->field(art::kDescriz);
        if (!description.isNull()) op.setStatus(op.status() + "  " + textOf(description));
        op.doEvents();
        const std::string casa = textOf(w->field(art::kCodiceCasa));
        if (!casa.empty()) {
            // Looked up by exact code in the open archive; when several rows share the code only
            // the current one, the first, is edited, and a code the open archive lacks is skipped.
            auto a = s.ARKDATI->openRecordset(select + art::kTable + " wHERE CODICE = " + shell::DoppioApice(code));
            if (!(a->bof() && a->eof())) {
                a->edit();
                a->setField(art::kCodiceCasa, casa);
                a->update();
            }
            a->close();
        }
        w->moveNext();
    }
    w->close();
    merge::closeSideArchive(s);
    op.messageBox({"ELABORAZIONE CONCLUSA."});
    op.doEvents();
}

}  // namespace ops
