/*
 * Finds the previous year's archive folder of the current company through the company row and the
 * system register. It then opens that year's shop archive and, for each article kept per issue or
 * variant, copies the price fields of its variant rows onto the matching rows of the open archive.
 * CartellaAnnoPrecedente takes its statements and focus control from the caller. AggiornaPrezzi
 * needs a selected archive and ends by marking the command window closed.
 */
#include "ops/prevyear/AggiornaPrezzi.h"

#include <cctype>
#include <memory>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

namespace {

namespace t = archive::tables;
using archive::textOf;
using shell::DoppioApice;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True for the empty text too, so an article with an empty or all-blank code is passed over.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

void requireArchive(const shell::Session& s) {
    // All three handles are needed: the company row comes from ARKDATI, the data folder from
    // RS_SISTEMA and the register from ARKSISTEMA.
    if (!s.ARKDATI || !s.ARKSISTEMA || !s.RS_SISTEMA)
        throw archive::DbError(91, "Object variable or With block variable not set");
}

}  // namespace

std::optional<std::string> CartellaAnnoPrecedente(shell::Session& s, shell::Operator& op,
                                                  const AnnoPrecedenteQuery& query) {
    requireArchive(s);
    std::string code;
    long previousYear = 0;
    {
        std::unique_ptr<archive::RecordSet> company = s.ARKDATI->openRecordset(query.companySql);
        code = textOf(company->field(t::ditt::kCodAnnoPrec));
        if (code.empty()) {
            op.messageBox({"Attenzione: Codice azienda anno precedente non definito."});
            op.doEvents();
            return std::nullopt;
        }
        // The year is read as a number and lowered by one; the company code and that year name the
        // folder and are looked up in the register.
        previousYear = static_cast<long>(archive::numberOf(company->field(t::ditt::kAnno))) - 1;
        company->close();
    }
    const std::string year = std::to_string(previousYear);
    const std::string folder =
        textOf(s.RS_SISTEMA->field(t::sysDatiInst::kCartellaDati)) + "\\DATI\\" + code + "_" + year;

    std::unique_ptr<archive::RecordSet> reg =
        s.ARKSISTEMA->openRecordset(query.registerSql + " WHERE codice = " + DoppioApice(code) + " AND anno = " + year);
    const bool listed = !(reg->bof() && reg->eof());
    reg->close();
    if (!listed) {
        op.messageBox({"ATTENZIONE: ARCHIVI AZIENDA   " + code + "   ANNO   " + year + " NON TROVATI."});
        op.doEvents();
        s.focus = query.control;
        return std::nullopt;
    }
    return folder;
}

void AggiornaPrezzi(shell::Session& s, shell::Operator& op) {
    namespace art = t::art;
    namespace e01 = t::e01;
    if (!shell::ArchivioSelezionato(s, op)) return;
    const std::optional<std::string> folder = CartellaAnnoPrecedente(
        s, op,
        {std::string(" SELECT * FROM ") + t::ditt::kTable, std::string(" SELECT * FROM ") + " sys_azi ", "Command1"});
    if (!folder) return;

    std::shared_ptr<archive::Database> previous = archive::Engine::instance().openDatabase(
        "", false, false, shell::connectString(*folder + "\\" + t::kShopArchiveFile, t::kShopPassword));

    std::unique_ptr<archive::RecordSet> articles =
        previous->openRecordset(std::string(" SELECT * FROM ") + "VLX_art " + " ORDER BY CODICE ");
    if (articles->bof() && articles->eof()) {
        articles->close();
        op.messageBox({"Attenzione: Nessun record nell'archivio anagrafica articoli."});
        op.doEvents();
        return;
    }
    articles->moveLast();
    articles->moveFirst();
    // The count is read after visiting the last row and returning to the first, and serves as the
    // progress bar's total.
    const long total = articles->recordCount();
    long counter = 0;

    for (; !articles->eof(); articles->moveNext()) {
        const std::string code = textOf(articles->field(art::kCodice));
        if (!blank(code)) {
            // Only articles with a code are counted, so the progress can stop below the total.
            ++counter;
            op.setStatus("Articolo in elaborazione " + std::to_string(counter) + " su " + std::to_string(total) +
                         " record da elaborare");
            op.progress(counter, total);
            op.doEvents();
            const std::string type = upper(textOf(articles->field(art::kTart)));
            // E and V take every variant row of the code; A restricts to variant AB and L to LO,
            // both in the old rows and in the rows matched now.
            if (type == "E" || type == "A" || type == "L" || type == "V") {
                std::string sql = std::string(" SELECT * FROM ") + e01::kTable + " WHERE CODICE = " + DoppioApice(code);
                if (type == "A") sql += " AND TIPOVARIANTE = " + DoppioApice("AB");
                if (type == "L") sql += " AND TIPOVARIANTE = " + DoppioApice("LO");
                sql += " ORDER BY CODICE,NUMPER,MAGA";
                std::unique_ptr<archive::RecordSet> old = previous->openRecordset(sql);
                for (; !old->eof(); old->moveNext()) {
                    std::string where = " WHERE CODICE = " + DoppioApice(textOf(old->field(e01::kCodice)));
                    const std::string maga = textOf(old->field(e01::kMaga));
                    if (!maga.empty()) where += " AND MAGA= " + DoppioApice(maga);
                    if (type == "A") where += " AND TIPOVARIANTE= " + DoppioApice("AB");
                    if (type == "L") where += " AND TIPOVARIANTE = " + DoppioApice("LO");
                    where += " AND NUMPER= " + DoppioApice(textOf(old->field(e01::kNumPer))) + " ORDER BY CODICE,MAGA";
                    std::unique_ptr<archive::RecordSet> current =
                        s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + e01::kTable + where);
                    // Old rows without a counterpart in the open archive are skipped; only the
                    // first matching row is edited.
                    if (!(current->bof() && current->eof())) {
                        current->edit();
                        const archive::Value listino = old->field(e01::kListino);
                        // A Null old list price becomes 0, while a Null last price or date keeps
                        // the current value.
                        current->setField(e01::kListino, listino.isNull() ? archive::Value(0) : listino);
                        for (const char* f : {e01::kUltimoPrezzo, e01::kDtUlAcq, e01::kDtUlVen}) {
                            const archive::Value v = old->field(f);
                            if (!v.isNull()) current->setField(f, v);
                        }
                        current->update();
                    }
                    current->close();
                }
                old->close();
            }
        }
        op.doEvents();
    }
    // A failure on closing the article list is ignored so the closing message still appears.
    try {
        articles->close();
    } catch (const archive::DbError&) {
    }
    op.messageBox({"Ripresa dati conclusa."});
    op.doEvents();
    // The command window closes; the start-up frame stays until the operator closes it.
    s.utilityOpen = false;
}

}  // namespace ops
