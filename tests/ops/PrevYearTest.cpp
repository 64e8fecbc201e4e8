// Carry-over from the previous year's archive on generated installations: prices and last dates, minimum stock,
// deletion of the generic customer's operations that refer to the previous year.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "ops/OnInstallation.h"

namespace {

using namespace oninst;
using testing::ElementsAre;
namespace t = archive::tables;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Query text for every row of VLX_01E; it is used both before and after a run, so the two reads
// can be compared row by row as long as the table's order stays the same.
const char* const kStockRows = " SELECT * FROM VLX_01E";
// Query text for every row of VLX_01S; it is used to check that the minimum-stock operation and
// the refused lookups leave that table as they found it, or add the expected rows.
const char* const kMinimumStock = " SELECT * FROM VLX_01S";

// What the carry-over of prices should leave in this year's variant rows, worked out from both archives' rows.
std::vector<Row> expectedPrices(const sample::SampleManifest& m) {
    // Starts from a read of the same query the test uses afterwards, so EXPECT_EQ can compare the
    // model with the real result element by element, in the same order.
    std::vector<Row> current = rows(m.shopArchive, kStockRows);
    // A previous-year row is matched to a current row only when CODICE, MAGA and NUMPER are all
    // equal.
    const auto key = [](const Row& r) { return std::make_tuple(r.at("CODICE"), r.at("MAGA"), r.at("NUMPER")); };
    std::map<std::tuple<std::string, std::string, std::string>, size_t> index;
    // emplace keeps the first index for a repeated key, so a later current row with the same
    // triple is never written by the model.
    for (size_t i = 0; i < current.size(); ++i) index.emplace(key(current[i]), i);
    // Articles are taken in CODICE order. When two previous-year rows land on the same current
    // row, the one read later overwrites the earlier one.
    for (const Row& a : rows(m.previousYearArchive, " SELECT * FROM VLX_art ORDER BY CODICE")) {
        const std::string code = a.at("CODICE"), type = upper(a.at("TART"));
        // Skips codes the rows render as "<null>" and codes that are empty or only spaces. An
        // empty string has no non-space character, so find_first_not_of also returns npos for it.
        if (code == "<null>" || code.find_first_not_of(' ') == std::string::npos) continue;
        // The type is upper-cased first, so "a" is treated like "A". Types other than E, A, L and
        // V are not carried over at all.
        if (type != "E" && type != "A" && type != "L" && type != "V") continue;
        for (const Row& p : rows(m.previousYearArchive, " SELECT * FROM VLX_01E WHERE CODICE = \"" + code +
                                                            "\" ORDER BY CODICE,NUMPER,MAGA")) {
            // For example, an "L" article looks only at "LO" rows. "E" and "V" get an empty
            // variant, which means TIPOVARIANTE is not checked.
            const std::string variant = type == "A" ? "AB" : type == "L" ? "LO" : "";
            // For "A" and "L" articles, both the previous-year row and the matched current row
            // must carry the variant; this checks the previous-year side.
            if (!variant.empty() && p.at("TIPOVARIANTE") != variant) continue;
            auto it = index.find(key(p));
            // Previous-year rows with no current counterpart are dropped; no row is created for
            // them.
            if (it == index.end()) continue;
            Row& c = current[it->second];
            if (!variant.empty() && c.at("TIPOVARIANTE") != variant) continue;
            // A null LISTINO becomes "0" rather than being left alone. This is the case the zeroed
            // count below checks against the situation count.
            c["LISTINO"] = p.at("LISTINO") == "<null>" ? "0" : p.at("LISTINO");
            // These three fields are copied only when the previous year has a value; a null keeps
            // the current one.
            for (const char* f : {"ULTIMOPREZZO", "DTULACQ", "DTULVEN"})
                if (p.at(f) != "<null>") c[f] = p.at(f);
        }
    }
    return current;
}

// Parametrised on the Jet version; the two values are supplied by INSTANTIATE_TEST_SUITE_P below.
class PricesFromPreviousYear : public testing::TestWithParam<jet::JetVersion> {};

TEST_P(PricesFromPreviousYear, CarriesPricesAndDatesOverAndClosesTheWindow) {
    sample::SampleManifest m = install("prices", 120, GetParam());
    // These guards make sure the generated data contains the zeroing case and the unmatched case,
    // so the equality below actually exercises both branches of expectedPrices.
    ASSERT_GT(m.situation("previousYear.variantRowsEmptyListino"), 0);
    ASSERT_GT(m.situation("previousYear.variantRowsWithoutCounterpart"), 0);
    const std::vector<Row> before = rows(m.shopArchive, kStockRows);
    const std::vector<Row> expected = expectedPrices(m);
    // If the run had nothing to change, the final equality with expected would prove nothing.
    ASSERT_NE(before, expected);

    {
        // The session lives only in this block, so it is let go before the archive is read back
        // below.
        shell::Session s;
        select(s, m.shopArchive);
        shell::ScriptedOperator op;
        EXPECT_EQ(ops::press(s, op, "Command1").outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAre("Ripresa dati conclusa."));
        // The status line reports one fewer than the article total. For example, 50 articles give
        // "Articolo in elaborazione 49 su 50 record da elaborare".
        const long total = m.situation("previousYear.articles");
        EXPECT_EQ(op.status(), "Articolo in elaborazione " + std::to_string(total - 1) + " su " +
                                   std::to_string(total) + " record da elaborare")
            << "the blank code is in the total but not counted";
        // The command window is gone: nothing can be pressed any more.
        EXPECT_FALSE(s.utilityOpen);
        // Once the window has closed, a press on another control is reported as Unavailable
        // instead of running.
        EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Unavailable);
    }

    const std::vector<Row> after = rows(m.shopArchive, kStockRows);
    EXPECT_EQ(after, expected);
    long zeroed = 0;
    // Pairs rows by index, which relies on before and after having the same count and order. A row
    // counts only when LISTINO turned to "0" from some other value.
    for (size_t i = 0; i < after.size(); ++i) zeroed += after[i].at("LISTINO") == "0" && before[i].at("LISTINO") != "0";
    EXPECT_EQ(zeroed, m.situation("previousYear.variantRowsEmptyListino"));
    expectSound(m.shopArchive, {"VLX_01E"});
}

// The name generator gives each instance a readable suffix, Jet4 or Jet3, instead of an index.
INSTANTIATE_TEST_SUITE_P(Versions, PricesFromPreviousYear,
                         testing::Values(jet::JetVersion::Jet4, jet::JetVersion::Jet3),
                         [](const auto& info) { return info.param == jet::JetVersion::Jet4 ? "Jet4" : "Jet3"; });

// The look-up of the previous year's archive refuses before anything changes, for both operations that use it.
TEST(PreviousYearLookup, MissingCompanyCodeOrRegisterRowChangesNothing) {
    sample::SampleManifest m = install("lookup", 40);
    const std::vector<Row> prices = rows(m.shopArchive, kStockRows), stock = rows(m.shopArchive, kMinimumStock);
    // The year in the message is one below the company's kAnno: the third case sets 2030 and
    // expects 2029, with company code 01 shown as well.
    const std::string notFound = "ATTENZIONE: ARCHIVI AZIENDA   01   ANNO   2029 NON TROVATI.";
    // Each case gives the company fields to set, the one message expected, and whether focus stays
    // on the pressed control.
    const struct {
        const char* name;
        Fields company;
        std::string message;
        bool movesFocus;
    } cases[] = {
        {"empty code",
         {{t::ditt::kCodAnnoPrec, ""}},
         "Attenzione: Codice azienda anno precedente non definito.",
         false},
        {"null code",
         {{t::ditt::kCodAnnoPrec, Value{}}},
         "Attenzione: Codice azienda anno precedente non definito.",
         false},
        {"year not registered", {{t::ditt::kCodAnnoPrec, "01"}, {t::ditt::kAnno, 2030}}, notFound, true},
    };
    // The cases run one after another on the same archive. Each setFields overwrites kCodAnnoPrec;
    // only the last case also sets kAnno.
    for (const auto& c : cases) {
        setFields(m.shopArchive, " SELECT * FROM VLX_DITT", c.company);
        // Command1 (prices) and Command5 (minimum stock) go through the same lookup, so each case
        // is checked on both.
        for (const char* control : {"Command1", "Command5"}) {
            SCOPED_TRACE(std::string(c.name) + " " + control);
            Pressed p = press(m.shopArchive, control);
            EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
            EXPECT_THAT(p.messages(), ElementsAre(c.message));
            // When movesFocus is true the focus ends on the pressed control; the two missing-code
            // cases send it to CMDcerca instead.
            EXPECT_EQ(p.focus, c.movesFocus ? control : "CMDcerca");
            // A refused lookup leaves the window open, unlike a completed price carry-over.
            EXPECT_TRUE(p.utilityOpen);
        }
    }
    // Checked once after all six presses, so no single refusal may have written to either table.
    EXPECT_EQ(rows(m.shopArchive, kStockRows), prices);
    EXPECT_EQ(rows(m.shopArchive, kMinimumStock), stock);
}

TEST(PreviousYearLookup, MissingArchiveFileEndsWithTheEngineError) {
    sample::SampleManifest m = install("lookup-missing", 40);
    // Removing both previous-year files makes the opening itself fail, before Command5 can ask its
    // question.
    fs::remove(m.previousYearArchive);
    fs::remove(m.previousYearStock);
    for (const char* control : {"Command1", "Command5"}) {
        SCOPED_TRACE(control);
        Pressed p = press(m.shopArchive, control);
        EXPECT_EQ(p.result.outcome, ops::Outcome::Failed);
        EXPECT_EQ(p.result.errorNumber, 3024);
        // Only the engine error appears, so Command5's confirmation question was never reached.
        ASSERT_EQ(p.messages().size(), 1u) << "no question before the file is open";
        EXPECT_THAT(p.messages()[0], testing::StartsWith("Errore di run-time '3024'"));
        EXPECT_TRUE(p.utilityOpen);
    }
    // Without a company row there is no current record to read the code from.
    execute(m.shopArchive, "DELETE * FROM VLX_DITT");
    for (const char* control : {"Command1", "Command5"}) {
        SCOPED_TRACE(control);
        Pressed p = press(m.shopArchive, control);
        EXPECT_EQ(p.result.outcome, ops::Outcome::Failed);
        // After the company row is gone, both controls fail with 3021 instead of 3024.
        EXPECT_EQ(p.result.errorNumber, 3021);
    }
}

TEST(PricesFromPreviousYear, EmptyPreviousArticlesOnlyWarns) {
    sample::SampleManifest m = install("prices-empty", 40);
    // The previous-year archive keeps its file but has no articles, so the lookup succeeds and the
    // run finds nothing to carry.
    execute(m.previousYearArchive, "DELETE * FROM VLX_art");
    const std::vector<Row> before = rows(m.shopArchive, kStockRows);
    Pressed p = press(m.shopArchive, "Command1");
    EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
    EXPECT_THAT(p.messages(), ElementsAre("Attenzione: Nessun record nell'archivio anagrafica articoli."));
    EXPECT_TRUE(p.utilityOpen);
    // The warning path leaves VLX_01E untouched.
    EXPECT_EQ(rows(m.shopArchive, kStockRows), before);
}

// The first current stock row of each article code receives the last previous-year value read for that code.
std::map<std::string, std::string> expectedMinimumStock(const sample::SampleManifest& m) {
    // A null CODICE is keyed as "", so a null-code row and an empty-code row count as one code;
    // the one read last decides the value.
    std::map<std::string, std::string> out;
    for (const Row& r : rows(m.previousYearStock, " SELECT * FROM VLX_01s"))
        out[r.at("CODICE") == "<null>" ? "" : r.at("CODICE")] = r.at("SCORTA");
    return out;
}

TEST(MinimumStockFromPreviousYear, WritesEachCodesFirstRowAndCreatesMissingOnes) {
    sample::SampleManifest m = install("scorta", 120);
    // Adds an empty-code row in DP and an OLDNULL row without MAGA, both with a null SCORTA, to
    // reach the creation and null branches.
    addRows(m.previousYearStock, "VLX_01s",
            {{{"CODICE", ""}, {"MAGA", "DP"}, {"SCORTA", Value{}}}, {{"CODICE", "OLDNULL"}, {"SCORTA", Value{}}}});
    const long before = count(m.shopArchive, kMinimumStock);
    const auto expected = expectedMinimumStock(m);

    {
        shell::Session s;
        select(s, m.shopArchive);
        shell::ScriptedOperator op;
        // One Yes is queued for the confirmation question, which is followed by the closing
        // message.
        op.answer(shell::Answer::Yes);
        EXPECT_EQ(ops::press(s, op, "Command5").outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAre("Continua la ripresa del sottoscorta? ", "ELABORAZIONE CONCLUSA."));
        const shell::Message& question = op.messageBoxes()[0];
        EXPECT_EQ(question.buttons, shell::Buttons::YesNoCancel);
        EXPECT_EQ(question.icon, shell::Icon::Information);
        // The Yes/No/Cancel box opens with default button index 1.
        EXPECT_EQ(question.defaultButton, 1);
        // The operator's answer is also left in the session's risposta field.
        EXPECT_EQ(s.risposta, shell::Answer::Yes);
    }

    const std::vector<Row> after = rows(m.shopArchive, kMinimumStock);
    // Two codes added here, the empty one and OLDNULL, have no stock row this year either.
    EXPECT_EQ(static_cast<long>(after.size()), before + m.situation("previousYearStock.codesWithoutStockRow") + 2);
    std::map<std::string, const Row*> first;
    // emplace keeps the first row read for each code, which is the row the operation is expected
    // to write; a null code is keyed as "".
    for (const Row& r : after) first.emplace(r.at("CODICE") == "<null>" ? "" : r.at("CODICE"), &r);
    for (const auto& [code, scorta] : expected) {
        SCOPED_TRACE(code);
        // ASSERT stops this code's checks before first[code] would insert a null pointer and
        // dereference it.
        ASSERT_TRUE(first.count(code));
        EXPECT_EQ(first[code]->at("SCORTA"), scorta);
    }
    // A null previous-year value is carried over as null, not as zero.
    EXPECT_EQ(first.at("OLDNULL")->at("SCORTA"), "<null>");
    // A row created for a code whose previous-year row had no MAGA still gets "DP".
    EXPECT_EQ(first.at("OLDNULL")->at("MAGA"), "DP");
    EXPECT_EQ(first.at("")->at("MAGA"), "DP");
    expectSound(m.shopArchive, {"VLX_01S"});
}

TEST(MinimumStockFromPreviousYear, NoOrCancelChangesNothingAndEmptyPreviousStockWarns) {
    sample::SampleManifest m = install("scorta-no", 40);
    const std::vector<Row> before = rows(m.shopArchive, kMinimumStock);
    // No and Cancel both end right after the question and count as a completed run.
    for (shell::Answer answer : {shell::Answer::No, shell::Answer::Cancel}) {
        Pressed p = press(m.shopArchive, "Command5", answers({answer}));
        EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
        EXPECT_THAT(p.messages(), ElementsAre("Continua la ripresa del sottoscorta? "));
    }
    // With the previous-year stock emptied, a Yes reaches only the empty-archive warning.
    execute(m.previousYearStock, "DELETE * FROM VLX_01s");
    Pressed p = press(m.shopArchive, "Command5", answers({shell::Answer::Yes}));
    EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
    EXPECT_THAT(p.messages(), ElementsAre("Continua la ripresa del sottoscorta? ",
                                          "Attenzione: archivio articoli anno precedente vuoto."));
    // Covers all three presses: the two refusals and the empty-stock run.
    EXPECT_EQ(rows(m.shopArchive, kMinimumStock), before);
}

// ---- Deletion of previous-year operations ----

const std::string kConfirmDeletion =
    "Confermare la cancellazione di tutte le operazioni cliente generico (escluse operazioni di vendite "
    "scolastico)  con riferimento anno precedente ";

TEST(PreviousYearOperations, DeletesGenericCustomerOperationsWithTheirInvoiceRows) {
    sample::SampleManifest m = install("ope-ap", 300);
    // deleted is the generated number of generic-customer operations that refer to the previous
    // year.
    const long deleted = m.situation("previousYearOperations.genericCustomer");
    ASSERT_GT(deleted, 0);
    // School-sales operations must exist, so the exclusion named in the question is actually
    // exercised.
    ASSERT_GT(m.situation("previousYearOperations.schoolSales"), 0);
    // gone and school are operation numbers kept as text; they are spliced into SQL and converted
    // to int64 for the added line.
    const std::string gone = m.example("previousYearOperations.genericCustomer");
    const std::string school = m.example("previousYearOperations.schoolSales");
    // A line of another type under an operation that goes, and an operation of another customer that refers to
    // the previous year.
    addRows(m.shopArchive, "VLX_01C",
            {{{"CODICE", "X"}, {"opeRAZIONE", Value(static_cast<int64_t>(std::stoll(gone)))}, {"TIPO", "VP"}}});
    // Operation 900001 refers to the previous year through ope_ap but belongs to customer CL-0001,
    // so it must survive.
    addRows(m.shopArchive, "VLX_01T",
            {{{"operazione", Value(int64_t{900001})}, {"ope_ap", Value(int64_t{7})}, {"CLIFOR", "CL-0001"}}});
    // Counts are taken after the extra rows are added, so the expected differences below include
    // them.
    const long operations = count(m.shopArchive, " SELECT * FROM VLX_01T");
    const long lines = count(m.shopArchive, " SELECT * FROM VLX_01C");
    const long schoolLines = count(m.shopArchive, " SELECT * FROM VLX_01C WHERE opeRAZIONE = " + school);
    ASSERT_GT(schoolLines, 0);

    // A No answer must delete nothing, and this box defaults to button 0.
    Pressed no = press(m.shopArchive, "Eliminaap", answers({shell::Answer::No}));
    EXPECT_EQ(no.result.outcome, ops::Outcome::Completed);
    EXPECT_THAT(no.messages(), ElementsAre(kConfirmDeletion));
    EXPECT_EQ(no.op.messageBoxes()[0].defaultButton, 0);
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T"), operations);

    Pressed yes = press(m.shopArchive, "Eliminaap", answers({shell::Answer::Yes}));
    EXPECT_EQ(yes.result.outcome, ops::Outcome::Completed);
    EXPECT_THAT(yes.messages(), ElementsAre(kConfirmDeletion, "ELABORAZIONE CONCLUSA"));
    // The total drops by exactly the generated count, so the added CL-0001 operation was kept.
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T"), operations - deleted);
    // Lines drop by the generated generic-customer line count only; the added VP line under a
    // deleted operation is not part of it.
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01C"),
              lines - m.situation("previousYearOperations.genericCustomerLines"));
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T WHERE operazione = " + gone), 0);
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01C WHERE opeRAZIONE = " + gone), 1) << "the VP line stays";
    // Rows in VLX_01M and VLX_01I that point at a deleted operation go as well.
    for (const char* sql : {" SELECT * FROM VLX_01M WHERE opeRMOMA = ", " SELECT * FROM VLX_01I WHERE opeRAZIONE = "})
        EXPECT_EQ(count(m.shopArchive, sql + gone), 0) << sql;
    // The school-sales operation keeps its header, all its lines and its VLX_01M rows.
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T WHERE operazione = " + school), 1);
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01C WHERE opeRAZIONE = " + school), schoolLines);
    EXPECT_GT(count(m.shopArchive, " SELECT * FROM VLX_01M WHERE opeRMOMA = " + school), 0);
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T WHERE operazione = 900001"), 1);

    // Nothing left to delete: the closing message alone.
    Pressed again = press(m.shopArchive, "Eliminaap", answers({shell::Answer::Yes}));
    // A second Yes still asks the question and shows the closing message, and the count stays
    // where the first deletion left it.
    EXPECT_THAT(again.messages(), ElementsAre(kConfirmDeletion, "ELABORAZIONE CONCLUSA"));
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T"), operations - deleted);
    expectSound(m.shopArchive, {"VLX_01T", "VLX_01C", "VLX_01M", "VLX_01I"});
}

}  // namespace
