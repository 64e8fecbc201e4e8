/*
 * After the operator confirms, walks the shop's articles that have a supplier and a 13-character
 * publisher code or barcode. Each one is looked up in the catalogue by that code, and the
 * catalogue's supplier code goes into the article's order row through writeSupplierCode. An
 * article with no barcode but a 13-digit publisher code also gets that code as its barcode.
 */
#include "ops/catalogue/CodiceFornitoreDaCatalogo.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/catalogue/CatalogueCommon.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void CodiceFornitoreDaCatalogo(shell::Session& s, shell::Operator& op) {
    namespace t = archive::tables;
    namespace art = t::art;
    namespace cat = t::cat;
    using archive::Value;
    using catalogue::characters;
    using shell::DoppioApice;
    const std::string blanks(20, ' ');

    s.risposta = op.messageBox({"Confermare l'aggiornamento  ", shell::Buttons::YesNo, shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    catalogue::CatalogueDatabase catalogo;
    s.RsTEMP1 =
        s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + art::kTable + " " + " WHERE CODICEFO <>" +
                                 DoppioApice("") + " AND( LEN(CODICECASA)=13 OR LEN(BC)=13)" + " ORDER BY CODICE ");
    archive::RecordSet& a = *s.RsTEMP1;
    long total = 0;
    if (!(a.bof() && a.eof())) {
        a.moveLast();
        total = a.recordCount();
        a.moveFirst();
    }
    while (!a.eof()) {
        const std::string casa = a.fieldText(art::kCodiceCasa);
        const std::string codice = a.fieldText(art::kCodice);
        const std::string bc = a.fieldText(art::kBc);
        // The status line shows this position within the set; the progress bar measures the same
        // position against the total read before the walk.
        const long position = a.absolutePosition();
        op.setStatus(casa + blanks + codice + blanks + std::to_string(position) + "/" +
                     std::to_string(a.recordCount()));
        op.progress(position, total);
        // The barcode is the catalogue key when it has exactly 13 characters; otherwise the
        // publisher code is the key, whatever its length.
        const std::string chiave = characters(bc) == 13 ? bc : casa;
        op.doEvents();

        if (!chiave.empty() && !codice.empty()) {
            auto c = catalogo->openRecordset(std::string(" SELECT * FROM ") + " " + cat::kTable + " " +
                                             " where codicecasa = " + DoppioApice(chiave));
            // An article with no catalogue entry under its key gets no order row.
            if (!(c->bof() && c->eof())) {
                const std::string fornitore = a.fieldText(art::kCodiceFo);
                const std::string numero = c->fieldText(cat::kCodiceFornitore);
                if (!fornitore.empty() && !codice.empty())
                    catalogue::writeSupplierCode(*s.ARKDATI, codice, fornitore, Value(numero));
            }
            c->close();
        }

        // The row is stored only when the barcode is filled: storing it unchanged would change nothing.
        const std::string ripulita = catalogue::trimBlanks(chiave);
        // With the barcode empty the key is the publisher code, which is copied only when,
        // trimmed, it has 13 characters and is numeric.
        if (bc.empty() && characters(ripulita) == 13 && shell::isNumeric(ripulita)) {
            a.edit();
            a.setField(art::kBc, Value(chiave));
            a.update();
        }
        a.moveNext();
    }
    op.progress(total, total);
    // Closing here, rather than in the holder's destructor, lets a failure to write the catalogue
    // reach the operator.
    catalogo.close();
    op.setStatus("");
    op.messageBox({"ELABORAZIONE CONCLUSA"});
    op.doEvents();
}

}  // namespace ops
