#include "ops/catalogue/AggiornaCatalogo.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/catalogue/CatalogueCommon.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

namespace {

namespace t = archive::tables;
using archive::Value;

const std::string kBlanks(20, ' ');
// Characters a new catalogue row keeps of the title, and of the author and the publisher's name.
constexpr size_t kTitoloMax = 55;
constexpr size_t kNomeMax = 25;

// The highest catalogue number the catalogue already holds; 0 when it holds none.
long highestCatalogueNumber(archive::Database& catalogue) {
    auto rs = catalogue.openRecordset(std::string(" SELECT * FROM ") + " " + t::cat::kTable + " ");
    long highest = 0;
    for (; !rs->eof(); rs->moveNext()) {
        Value v = rs->field(t::cat::kCodiceFornitore);
        if (!v.isNull()) highest = std::max(highest, static_cast<long>(archive::numberOf(v)));
    }
    rs->close();
    return highest;
}

// Code and usual supplier of an article.
using ArticleKeys = std::pair<std::string, std::string>;

// Code and supplier of the first article, in the engine's order, of
//   " SELECT * FROM  VLX_art  where codicecasa = <code> OR BC= <code>"
// (both empty when there is none). The two halves of the condition are looked up by their indexes; only when the
// articles they find disagree is the whole statement, a walk over every article, needed to tell which comes first.
ArticleKeys firstArticle(archive::Database& shop, const std::string& quoted) {
    namespace art = t::art;
    const std::string from = std::string(" SELECT * FROM ") + " " + art::kTable + " ";
    std::optional<ArticleKeys> found;
    bool disagree = false;
    for (const std::string& condition : {" where codicecasa = " + quoted, " where BC= " + quoted}) {
        auto rs = shop.openRecordset(from + condition);
        for (; !rs->eof() && !disagree; rs->moveNext()) {
            ArticleKeys keys{rs->fieldText(art::kCodice), rs->fieldText(art::kCodiceFo)};
            if (!found)
                found = keys;
            else
                disagree = *found != keys;
        }
        rs->close();
    }
    if (!disagree) return found.value_or(ArticleKeys{});
    auto a = shop.openRecordset(from + " where codicecasa = " + quoted + " OR BC= " + quoted);
    ArticleKeys first{a->fieldText(art::kCodice), a->fieldText(art::kCodiceFo)};
    a->close();
    return first;
}

}  // namespace

void AggiornaCatalogo(shell::Session& s, shell::Operator& op) {
    using catalogue::characters;
    using catalogue::leftCharacters;
    namespace arc = t::archivio;
    namespace cat = t::cat;

    shell::FileRequest request;
    request.title = "Selezionare l'archivio RCS";
    request.filter = "File dati (rcs.mdb)|rcs.mdb|";
    request.defaultExtension = "mdb";
    request.fileName = "rcs";
    s.STRINGA_ARK = op.fileDialog(request);
    if (s.STRINGA_ARK.empty()) {
        s.focus = "catalogorcs";
        return;
    }
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    catalogue::openSideArchive(s, s.STRINGA_ARK);

    s.risposta = op.messageBox({"Confermare l'aggiornamento  ", shell::Buttons::YesNo, shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) {
        catalogue::closeSideArchive(s);
        return;
    }

    catalogue::CatalogueDatabase catalogo;
    s.RsTEMP1 = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " " + arc::kTable + " ");
    archive::RecordSet& p = *s.RsTEMP1;
    if (p.bof() && p.eof()) {
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        catalogo.close();
        return;
    }
    p.moveLast();
    const long total = p.recordCount();
    p.moveFirst();

    // New titles are numbered on from the highest number in the catalogue, so a number is never given twice.
    long numero = std::max(kNumeroCatalogoBase, highestCatalogueNumber(*catalogo));
    const std::string chiave = "-" + std::to_string(kCifraChiaveTitolo);
    long done = 0;
    while (!p.eof()) {
        const std::string codice = p.fieldText(arc::kCodInt);
        const std::string titolo = p.fieldText(arc::kTitOpe);
        const std::string autore = p.fieldText(arc::kAut001);
        const double prezzo = p.fieldNumber(arc::kPreVen);
        const std::string editore = p.fieldText(arc::kDesEdi);

        op.setStatus(codice + kBlanks + std::to_string(numero) + kBlanks + titolo);
        op.progress(done, total);
        op.doEvents();

        if (!codice.empty()) {
            const std::string q = shell::DoppioApice(codice);
            const auto [articolo, fornitore] = firstArticle(*s.ARKDATI, q);

            // The title's own catalogue number: the existing entry's, or the one a new entry receives.
            Value numeroTitolo;
            auto c =
                catalogo->openRecordset(std::string(" SELECT * FROM ") + " " + cat::kTable + " " + " WHERE BC = " + q);
            if (c->bof() && c->eof()) {
                const std::string spostato = shell::criptapwd(titolo, chiave, true);
                ++numero;
                numeroTitolo = Value(static_cast<int64_t>(numero));
                c->addNew();
                c->setField(cat::kTitolo, Value(leftCharacters(spostato, kTitoloMax)));
                c->setField(cat::kPrezzo, Value(prezzo));
                c->setField(cat::kCodiceCasa, Value(codice));
                c->setField(cat::kCodiceFornitore, numeroTitolo);
                c->setField(cat::kEditore, Value(leftCharacters(editore, kNomeMax)));
                c->setField(cat::kAutore, Value(leftCharacters(autore, kNomeMax)));
                if (characters(catalogue::trimBlanks(codice)) == 13) c->setField(cat::kBc, Value(codice));
                c->setField(cat::kProg, Value(kMarcaCatalogo));
            } else {
                numeroTitolo = c->field(cat::kCodiceFornitore);
                c->edit();
                c->setField(cat::kCodiceCasa, Value(codice));
                if (c->fieldNumber(cat::kProg) == 0) c->setField(cat::kProg, Value(kMarcaCatalogo));
            }
            c->update();
            c->close();

            if (!articolo.empty() && !fornitore.empty())
                catalogue::writeSupplierCode(*s.ARKDATI, articolo, fornitore, Value(archive::textOf(numeroTitolo)));
        }
        p.moveNext();
        ++done;
    }
    op.progress(total, total);
    catalogo.close();
    op.setStatus("");
    op.messageBox({"ELABORAZIONE CONCLUSA"});
    op.doEvents();
}

}  // namespace ops
