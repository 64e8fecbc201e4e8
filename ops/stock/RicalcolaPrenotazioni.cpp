/*
 * Recomputes the reserved quantity of stock rows from the "VP" movement lines.
 * RicalcolaPrenotazioni walks every article in code order. For types "E" and "A" it calls
 * RICALCOLAPROGRESSIVI once for each variant row of the article, then once more for the article as
 * a whole in the company's central warehouse. RICALCOLAPROGRESSIVI runs as a chain of steps that
 * share the line and stock record sets, the sum and the stock query, so each step relies on the
 * ones before it having run.
 */
#include "ops/stock/RicalcolaPrenotazioni.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>

#include "archive/Archive.h"
#include "archive/Tables.h"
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

// A quantity as currency, in ten-thousandths.
int64_t scaled(const archive::Value& v) {
    // Currency values keep their scaled integer exactly; other numbers are rounded to the nearest
    // ten-thousandth, so 1.23456 becomes 12346.
    if (v.isCurrency()) return v.asCurrency().scaled;
    return static_cast<int64_t>(std::llround(archive::numberOf(v) * 10000.0));
}

archive::Value currency(int64_t scaledValue) { return archive::Value(jet::Currency{scaledValue}); }

// A record set an earlier, failed step should have opened.
archive::RecordSet& opened(const std::unique_ptr<archive::RecordSet>& rs) {
    // Reached when the step that should have opened it failed with 3159 and the chain went on;
    // this error is 91, so it ends the chain.
    if (!rs) throw archive::DbError(91, "Object variable or With block variable not set");
    return *rs;
}

bool perVariant(const std::string& type, const std::string& numper) {
    const std::string u = upper(type);
    // A variant row needs type "E" or "A" in either case and a non-empty numper; "a" with an empty
    // numper counts as the whole article.
    return (u == "E" || u == "A") && !numper.empty();
}

}  // namespace

void RICALCOLAPROGRESSIVI(shell::Session& s, shell::Operator& op, const std::string& code, const std::string& maga,
                          const std::string& type, const std::string& numper, const std::string& /*mode*/) {
    namespace c01 = t::c01;
    const bool variant = perVariant(type, numper);
    const bool variantAB = variant && upper(type) == "A";
    std::unique_ptr<archive::RecordSet> lines, stock;
    int64_t sum = 0;
    std::string stockSql;
    bool noLines = false;

    // The routine's own error trap: the error is told, and the routine goes on with its next step only after 3159.
    bool ended = false;
    // Steps run in order through this wrapper; once ended is set, every later step is skipped, so
    // the stock row stays as the last finished step left it.
    const auto step = [&](auto&& body) {
        if (ended) return;
        try {
            body();
        } catch (const archive::DbError& e) {
            op.messageBox(
                {"Codice articolo " + code + ": ERRORE " + std::to_string(e.number()) + " " + e.description()});
            if (e.number() != 3159) ended = true;
        }
        if (noLines) ended = true;  // the stored reserved quantity stays
    };
    step([&] {
        std::string where = " WHERE codice = " + DoppioApice(code) + " AND MAGA = " + DoppioApice(maga);
        if (variant) where += " AND NUMPER = " + DoppioApice(numper);
        where += " and tqua = " + DoppioApice("VP") + " ORDER BY TQUA";
        lines = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + c01::kTable + where);
        if (lines->bof() && lines->eof()) {
            lines->close();
            // No lines: the set is closed here, and the step wrapper ends the chain right after
            // this step.
            noLines = true;
        }
    });
    step([&] {
        archive::RecordSet& l = opened(lines);
        for (; !l.eof(); l.moveNext()) {
            const archive::Value operation = l.field(c01::kOperazione);
            const double deferred = archive::numberOf(l.field(c01::kOpeFatDif));
            const double purchase = archive::numberOf(l.field(c01::kOpeAcqu));
            if (operation.isNull() || textOf(operation).empty()) continue;
            // A line counts when its operation differs from its deferred-invoice operation and it
            // has no purchase operation. With operation 12 and OpeFatDif 12 it is skipped; with
            // OpeFatDif 0 and OpeAcqu 0 its quantity is added.
            if (archive::numberOf(operation) != deferred && purchase == 0) sum += scaled(l.field(c01::kQua));
        }
        l.close();
    });
    step([&] {
        if (variant) {
            stockSql = std::string(" SELECT * FROM ") + t::e01::kTable + " WHERE CODICE = " + DoppioApice(code) +
                       " AND MAGA = " + DoppioApice(maga) + " AND NUMPER = " + DoppioApice(numper);
            // For type "A" the variant row must also be of kind "AB".
            if (variantAB) stockSql += " AND TIPOVARIANTE= " + DoppioApice("AB");
        } else {
            stockSql = std::string(" SELECT * FROM ") + t::s01::kTable + " WHERE CODICE = " + DoppioApice(code) +
                       " AND MAGA = " + DoppioApice(maga);
        }
        // The query is kept in stockSql so the next step can reopen it after adding a row.
        stock = s.ARKDATI->openRecordset(stockSql);
    });
    step([&] {
        archive::RecordSet& st = opened(stock);
        if (!(st.bof() && st.eof())) return;
        // A new row carries what the selection asks for, so that the selection finds it again.
        st.addNew();
        st.setField(t::s01::kCodice, code);
        st.setField(t::s01::kMaga, maga);
        if (variant) st.setField(t::e01::kNumPer, numper);
        if (variantAB) st.setField(t::e01::kTipoVariante, "AB");
        st.update();
        stock = s.ARKDATI->openRecordset(stockSql);
    });
    step([&] {
        const archive::Value stored = opened(stock).field(t::s01::kPrenotato);
        // A null stored value is not reported but is still overwritten below; values are compared
        // as scaled integers, so 2 and 2.0000 agree.
        if (!stored.isNull() && scaled(stored) != sum)
            op.messageBox({"Attenzione: codice articolo " + code + " prenotazioni in archivio " + textOf(stored) +
                           " prenotazioni calcolate " + textOf(currency(sum))});
    });
    step([&] {
        archive::RecordSet& st = opened(stock);
        st.edit();
        st.setField(t::s01::kPrenotato, currency(sum));
        st.update();
        st.close();
    });
}

void RicalcolaPrenotazioni(shell::Session& s, shell::Operator& op) {
    namespace art = t::art;
    s.risposta = op.messageBox(
        {"Confermare il ricalcolo delle prenotazioni  ", shell::Buttons::YesNo, shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) return;
    // Without an open archive the recalculation ends with error 91 before any table is read.
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    std::string central;
    {
        std::unique_ptr<archive::RecordSet> company =
            s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + t::ditt::kTable);
        central = textOf(company->field(t::ditt::kMagace));
        // An empty MAGACE in the company row falls back to the default warehouse.
        if (central.empty()) central = t::kDefaultWarehouse;
        company->close();
    }

    s.RsTEMP1 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + "VLX_ART" + " order by codice");
    archive::RecordSet& articles = *s.RsTEMP1;
    if (articles.bof() && articles.eof()) return;
    for (; !articles.eof(); articles.moveNext()) {
        std::string type = upper(textOf(articles.field(art::kTart)));
        const std::string articleCode = textOf(articles.field(art::kCodice));
        op.setStatus(articleCode);
        op.doEvents();
        // The code used below is read back from the status box, before the description is appended
        // to it.
        const std::string code = op.status();
        const std::string description = textOf(articles.field(art::kDescriz));
        if (!description.empty()) op.setStatus(op.status() + "  " + description);
        op.doEvents();
        // Only an "E" article, or an "A" article with a code, is recalculated per variant, once
        // for each of its e01 rows in that row's own warehouse.
        if (type == "E" || (type == "A" && !code.empty())) {
            s.RsTEMP2 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + t::e01::kTable +
                                                 " WHERE CODICE = " + DoppioApice(code));
            for (; !s.RsTEMP2->eof(); s.RsTEMP2->moveNext()) {
                const std::string numper = textOf(s.RsTEMP2->field(t::e01::kNumPer));
                const std::string maga = textOf(s.RsTEMP2->field(t::e01::kMaga));
                RICALCOLAPROGRESSIVI(s, op, articleCode, maga, type, numper, "RICALCOLI");
            }
            s.RsTEMP2->close();
        }
        // The article as a whole, in the central warehouse.
        if (!code.empty()) RICALCOLAPROGRESSIVI(s, op, code, central, "", "", "RICALCOLI");
    }
    try {
        articles.close();
    } catch (const archive::DbError&) {
    }
    op.messageBox({"Elaborazione conclusa."});
}

}  // namespace ops
