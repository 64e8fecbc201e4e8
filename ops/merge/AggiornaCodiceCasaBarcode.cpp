/*
 * Walks every article of the open archive in code order and, depending on the direction, copies
 * the barcode into an empty publisher code or a 13-digit numeric publisher code into an empty
 * barcode. The operator confirms first, and an empty table is reported and left. Before a row is
 * possibly rewritten, its publisher code, code and position are shown on the status line and the
 * progress bar advances.
 */
#include "ops/merge/AggiornaCodiceCasaBarcode.h"

#include <cctype>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

// Strips leading and trailing blanks only, not tabs; an all-blank text gives the empty text, e.g.
// "  978 " gives "978".
std::string trimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

void AggiornaCodiceCasaBarcode(shell::Session& s, shell::Operator& op, const std::string& direction) {
    namespace art = archive::tables::art;
    using shell::textOf;
    s.risposta = op.messageBox({"Confermare l'aggiornamento  ", shell::Buttons::YesNo, shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    std::string dir = direction;
    // Upper-cased so that "bc" and "BC" choose the same direction.
    for (char& c : dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    auto a = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + art::kTable + " " + "  ORDER BY CODICE ");
    if (a->bof() && a->eof()) {
        a->close();
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        return;
    }
    a->moveLast();
    a->moveFirst();
    const long total = a->recordCount();
    const std::string blanks(20, ' ');
    while (!a->eof()) {
        const std::string casa = textOf(a->field(art::kCodiceCasa));
        const std::string code = textOf(a->field(art::kCodice));
        const std::string bc = textOf(a->field(art::kBc));
        const long position = a->absolutePosition();
        op.setStatus(casa + blanks + code + blanks + std::to_string(position) + "/" + std::to_string(total));
        op.progress(position, total);
        op.doEvents();
        // Edit, set, update: a row whose fields would all keep their values is stored as it is, so only the rows
        // that change are rewritten.
        const bool fillCasa = dir == "BC" && casa.empty();
        // Example: a publisher code "9788804668237" on an article with an empty barcode passes,
        // and the barcode receives the publisher code as stored, blanks included; "97888" fails
        // the length test.
        const bool fillBc = dir == "CODCASA" && bc.empty() && shell::isNumeric(casa) && trimBlanks(casa).size() == 13;
        if (fillCasa || fillBc) {
            a->edit();
            if (fillCasa) a->setField(art::kCodiceCasa, bc);
            if (fillBc) a->setField(art::kBc, casa);
            a->update();
        }
        a->moveNext();
    }
    op.progress(total, total);
    a->close();
    op.setStatus("");
    op.messageBox({"ELABORAZIONE CONCLUSA"});
}

}  // namespace ops
