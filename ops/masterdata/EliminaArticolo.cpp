#include "ops/masterdata/EliminaArticolo.h"

#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

namespace t = archive::tables;

struct CascadeStep {
    const char* table;
    const char* key;
    const char* startLabel;
    const char* rowLabel;
};

// The tables that carry an article code, in the order they are emptied.
constexpr CascadeStep kCascade[] = {
    {t::c01::kTable, t::c01::kCodice, "Movimenti - codice ", "Movimenti - codice "},
    {t::s01::kTable, t::s01::kCodice, "Contabile - codice ", "Contabili - codice "},
    {t::e01::kTable, t::e01::kCodice, "Varianti - codice ", "Varianti - codice "},
    {t::pc::kTable, t::pc::kCodArtic, "Prezzi clienti e fornitori - codice ", "Prezzi clienti e fornitori - codice "},
    {t::f01::kTable, t::f01::kCodice, "Fiscale - codice ", "Fiscale - codice "},
    {t::bca::kTable, t::bca::kCodice, "Barcode alternativi - codice ", "Barcode alternativi - codice "},
    {t::comp::kTable, t::comp::kCodice, "Composizioni - codice ", "Composizioni - codice "},
    {t::cor::kTable, t::cor::kCodiceA, "Correlazioni - codice ", "Correlazioni - codice "},
    {t::ord::kTable, t::ord::kCodice, "Ordini - codice ", "Ordini - codice "},
    {t::prc::kTable, t::prc::kCodice, "Preventivi - codice ", "Preventivi - codice "},
    {t::rad::kTable, t::rad::kCodiceLib, "Adozioni - codice ", "Adozioni - codice "},
    {t::ric::kTable, t::ric::kCodice, "Riparazioni - codice ", "Riparazioni - codice "},
    {t::vuo::kTable, t::vuo::kCodice, "Vuoti - codice ", "Vuoti - codice "},
    {t::scadenze::kTable, t::scadenze::kCodice, "Scadenze - codice ", "Scadenze - codice "},
};

constexpr int kTableNotFound = 3078;
constexpr int kUnknownName = 3061;  // a name the table lacks is taken for a parameter

}  // namespace

void EliminaArticoloOvunque(shell::Session& s, shell::Operator& op, archive::RecordSet& articoli) {
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    for (const CascadeStep& step : kCascade) {
        const std::string code = archive::textOf(articoli.field(t::art::kCodice));
        op.setStatus(step.startLabel + code);
        // Rows with an empty key belong to no article in particular: they are never part of a cascade.
        if (code.empty()) continue;
        std::unique_ptr<archive::RecordSet> rs;
        try {
            rs = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + step.table + " " + " WHERE " +
                                          step.key + " = " + shell::DoppioApice(code));
        } catch (const archive::DbError& e) {
            // An older archive without this table or key field has nothing to delete here.
            if (e.number() == kTableNotFound || e.number() == kUnknownName) continue;
            throw;
        }
        if (rs->bof() && rs->eof()) {
            rs->close();
            continue;
        }
        rs->moveFirst();
        while (true) {
            op.setStatus(step.rowLabel + code + " - " + std::to_string(rs->absolutePosition()) + "/" +
                         std::to_string(rs->recordCount()));
            op.doEvents();
            if (rs->eof()) break;
            rs->deleteRow();
            rs->moveNext();
        }
        rs->close();
    }
}

void EliminaArticolo(shell::Session& s, shell::Operator& op) {
    const std::string answer = op.inputBox(
        "Digitare il codice dell'articolo da eliminare da tutti gli archivi.La cancellazione avviene anche se "
        "l'articolo è movimentato !!",
        "Eliminazione articolo", "");
    op.doEvents();
    if (answer.empty()) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    // A look-up that fails is taken for a code that no article has.
    std::unique_ptr<archive::RecordSet> articoli;
    try {
        articoli = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + t::art::kTable + " " + " where " +
                                            t::art::kCodice + " = " + shell::DoppioApice(answer));
    } catch (const archive::DbError&) {
        articoli.reset();
    }
    if (!articoli || (articoli->bof() && articoli->eof())) {
        if (articoli) articoli->close();
        op.messageBox({"Codice articolo non trovato."});
        op.doEvents();
        return;
    }
    s.risposta = op.messageBox(
        {"Sicuro di eliminare l'articolo " + answer + " ? ", shell::Buttons::YesNo, shell::Icon::Information, 1});
    if (s.risposta == shell::Answer::Yes) {
        // A cascade that fails ends here: the article row stays and the engine's error goes to the operator.
        EliminaArticoloOvunque(s, op, *articoli);
        articoli->deleteRow();
        articoli->close();
        op.messageBox({"Elaborazione conclusa"});
    }
    op.doEvents();
    s.comandiVisible = true;
    s.cmdCercaEnabled = true;
    s.focus = "CMDcerca";
}

}  // namespace ops
