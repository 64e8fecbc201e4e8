/*
 * Asks for a multi-code archive, opens it as the side archive and walks its rows in barcode order.
 * For each row whose barcode equals an article's publisher code, writeSupplierCode puts the row's
 * ID into the order row for that article and its usual supplier. The side archive stays open after
 * the walk until the next openSideArchive or closeSideArchive releases it.
 */
#include "ops/catalogue/AggiornaCodiceSpecifico.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/catalogue/CatalogueCommon.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void AggiornaCodiceSpecifico(shell::Session& s, shell::Operator& op) {
    namespace t = archive::tables;
    namespace art = t::art;
    namespace mul = t::multi;
    using archive::Value;
    const std::string blanks(20, ' ');

    shell::FileRequest request;
    request.title = "Selezionare l'archivio per l'aggiornamento dei codice specifici";
    request.fileName = "mdb";
    request.defaultExtension = "mdb";
    request.filter = "File dati multi.mdb)|multi.mdb|";
    s.STRINGA_ARK = op.fileDialog(request);
    // A cancelled dialog ends the operation before anything is opened.
    if (s.STRINGA_ARK.empty()) {
        s.focus = "aggcodice";
        return;
    }
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    catalogue::openSideArchive(s, s.STRINGA_ARK);

    s.RsTEMP1 =
        s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " " + mul::kTable + " " + " order by barcode ");
    archive::RecordSet& m = *s.RsTEMP1;
    long total = 0;
    // An empty set skips the moves and keeps the total at 0; the walk below then does nothing.
    if (!(m.bof() && m.eof())) {
        m.moveLast();
        total = m.recordCount();
        m.moveFirst();
    }
    long done = 0;
    while (!m.eof()) {
        Value codice = m.field(mul::kId);
        // A missing ID is written as an empty text rather than as null.
        if (codice.isNull()) codice = Value(std::string());
        const std::string barcode = m.fieldText(mul::kBarcode);
        op.setStatus(barcode + blanks + barcode + blanks);
        op.progress(done, total);
        op.doEvents();

        if (!barcode.empty()) {
            auto a = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + art::kTable + " " +
                                              " where codicecasa = " + shell::DoppioApice(barcode));
            // Only the first article with that publisher code is used, and it must have both a
            // code and a supplier to receive the ID.
            if (!(a->bof() && a->eof())) {
                const std::string articolo = a->fieldText(art::kCodice);
                const std::string fornitore = a->fieldText(art::kCodiceFo);
                if (!articolo.empty() && !fornitore.empty())
                    catalogue::writeSupplierCode(*s.ARKDATI, articolo, fornitore, codice);
            }
            a->close();
        }
        m.moveNext();
        ++done;
    }
    op.progress(total, total);
    op.setStatus("");
    op.messageBox({"ELABORAZIONE CONCLUSA"});
    op.doEvents();
}

}  // namespace ops
