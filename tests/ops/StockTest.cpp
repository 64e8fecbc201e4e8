// Reservation recalculation and the non-defiscalised invoice check on generated installations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "ops/OnInstallation.h"
#include "ops/stock/RicalcolaPrenotazioni.h"

namespace {

using namespace oninst;
using testing::ElementsAre;
using testing::ElementsAreArray;
namespace t = archive::tables;

const std::string kConfirmRecalc = "Confermare il ricalcolo delle prenotazioni  ";

// Currency stores ten-thousandths, so the argument, in hundredths, is multiplied by 100. For
// example, money(150) reads back as "1.5" and money(200) as "2".
archive::Value money(int64_t hundredths) { return archive::Value(jet::Currency{hundredths * 100}); }
archive::Value number(int64_t n) { return archive::Value(n); }

// The reserved quantity per article in the central warehouse that the reservation lines give.
std::map<std::string, double> reservedFromLines(const fs::path& shop) {
    std::map<std::string, double> out;
    // Only VP lines in the DP warehouse are summed. A different central warehouse set in the
    // company row is not followed here.
    for (const Row& l : rows(shop, " SELECT * FROM VLX_01C WHERE tqua = \"VP\" AND MAGA = \"DP\"")) {
        const std::string op = l.at("OPERAZIONE");
        // Lines with a null operation add nothing and do not even create an entry for their code.
        if (op == "<null>") continue;
        auto num = [&](const char* f) { return l.at(f) == "<null>" ? 0.0 : std::stod(l.at(f)); };
        // The entry is created before the filter, so a code whose lines are all excluded still
        // appears with 0.
        double& sum = out[l.at("CODICE")];
        // A line counts when its operation differs from OPEFATDIF and OPE_ACQU is 0 or null. For
        // example, operation 12 with OPEFATDIF 12 is skipped, and so is a line with OPE_ACQU 5.
        if (std::stod(op) != num("OPEFATDIF") && num("OPE_ACQU") == 0) sum += num("QUA");
    }
    return out;
}

TEST(ReservationRecalculation, RecomputesEveryStockRowAndReportsEachDifference) {
    sample::SampleManifest m = install("prenot", 300);
    // These guards make sure the generated data has mismatches, codes without a stock row, and
    // excluded lines, so each path is run.
    ASSERT_GT(m.situation("reservations.mismatches"), 0);
    ASSERT_GT(m.situation("reservations.missingStockRows"), 0);
    ASSERT_GT(m.situation("reservations.invoicedLines") + m.situation("reservations.purchaseLinkedLines"), 0);
    const std::map<std::string, double> expected = reservedFromLines(m.shopArchive);
    const std::vector<Row> before = rows(m.shopArchive, " SELECT * FROM VLX_01S");
    // Codes that have a VLX_01S row in any warehouse.
    std::set<std::string> hadRow;
    for (const Row& r : before) hadRow.insert(r.at("CODICE"));
    long missing = 0;
    // Every code listed by reservedFromLines that has no row yet, including codes that summed to
    // 0.
    for (const auto& [code, sum] : expected) missing += !hadRow.count(code);

    Pressed no = press(m.shopArchive, "ricPRENOT", answers({shell::Answer::No}));
    EXPECT_THAT(no.messages(), ElementsAre(kConfirmRecalc));
    // A No leaves VLX_01S as it was; this box defaults to button 1.
    EXPECT_EQ(no.op.messageBoxes()[0].defaultButton, 1);
    EXPECT_EQ(rows(m.shopArchive, " SELECT * FROM VLX_01S"), before);

    Pressed yes = press(m.shopArchive, "ricPRENOT", answers({shell::Answer::Yes}));
    EXPECT_EQ(yes.result.outcome, ops::Outcome::Completed);
    const std::vector<std::string> said = yes.messages();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.back(), "Elaborazione conclusa.");
    // The question comes first and the closing message last, so everything in between is one
    // message per mismatch.
    EXPECT_EQ(static_cast<long>(said.size()) - 2, m.situation("reservations.mismatches"));
    for (size_t i = 1; i + 1 < said.size(); ++i)
        EXPECT_THAT(said[i], testing::MatchesRegex("Attenzione: codice articolo [^ ]+ prenotazioni in archivio [0-9.]+ "
                                                   "prenotazioni calcolate [0-9.]+"));

    const std::vector<Row> after = rows(m.shopArchive, " SELECT * FROM VLX_01S");
    // Exactly one new row per missing code.
    EXPECT_EQ(static_cast<long>(after.size()), static_cast<long>(before.size()) + missing);
    // missing can exceed the generated count, because it also includes codes whose lines were all
    // excluded.
    EXPECT_GE(missing, m.situation("reservations.missingStockRows"));
    for (const Row& r : after) {
        auto it = expected.find(r.at("CODICE"));
        // Only rows of the DP warehouse are compared with the sums.
        if (it == expected.end() || r.at("MAGA") != "DP") continue;
        EXPECT_DOUBLE_EQ(std::stod(r.at("PRENOTATO")), it->second) << r.at("CODICE");
    }

    // Everything agrees now: a second run reports nothing.
    Pressed again = press(m.shopArchive, "ricPRENOT", answers({shell::Answer::Yes}));
    // After the first run corrected every row, a second run shows no mismatch message.
    EXPECT_THAT(again.messages(), ElementsAre(kConfirmRecalc, "Elaborazione conclusa."));
    expectSound(m.shopArchive, {"VLX_01S", "VLX_01E"});
}

// A small hand-made archive: which lines count, articles kept per issue or variant, rows that do not exist yet,
// values that stay, and the central warehouse.
struct SmallArchive {
    // Installed with no generated data, so only the rows added in the constructor matter.
    sample::SampleManifest m = install("prenot-small", 0);
    SmallArchive() {
        // Article types as given: none for Z1, empty for A1, lowercase "e" for E1, "A" for V1, and
        // A2 with a null description.
        addRows(m.shopArchive, "VLX_ART",
                {{{"CODICE", "Z1"}, {"DESCRIZ", "Senza righe"}},
                 {{"CODICE", "A1"}, {"DESCRIZ", "Penna"}, {"tart", ""}},
                 {{"CODICE", "E1"}, {"DESCRIZ", "Rivista"}, {"tart", "e"}},
                 {{"CODICE", "V1"}, {"DESCRIZ", "Maglia"}, {"tart", "A"}},
                 {{"CODICE", "A2"}, {"DESCRIZ", Value{}}}});
        // Existing stock rows: A1 at 2 and Z1 at 5.
        addRows(m.shopArchive, "VLX_01S",
                {{{"CODICE", "A1"}, {"MAGA", "DP"}, {"prenotato", money(200)}},
                 {{"CODICE", "Z1"}, {"MAGA", "DP"}, {"prenotato", money(500)}}});
        // E1 has issues 001 at 0 and 002 at 1 in DP, and 003 in M3. V1 has only an "LO" row for
        // ROSSO.
        addRows(m.shopArchive, "VLX_01E",
                {{{"CODICE", "E1"}, {"MAGA", "DP"}, {"NUMPER", "001"}, {"prenotato", money(0)}},
                 {{"CODICE", "E1"}, {"MAGA", "DP"}, {"NUMPER", "002"}, {"prenotato", money(100)}},
                 // The last issue row lies in another warehouse; the article as a whole is still the central one's.
                 {{"CODICE", "E1"}, {"MAGA", "M3"}, {"NUMPER", "003"}, {"prenotato", money(0)}},
                 {{"CODICE", "V1"}, {"MAGA", "DP"}, {"NUMPER", "ROSSO"}, {"TIPOVARIANTE", "LO"}}});
        // Builds one line. QUA is given in hundredths through money, and the operation is a Value
        // so one line can leave it null.
        auto line = [](const char* code, const char* maga, const char* numper, const char* tqua, int64_t qua,
                       Value operation, int64_t deferred, int64_t purchase) {
            return Fields{{"CODICE", code},
                          {"MAGA", maga},
                          {"NUMPER", numper},
                          {"tqua", tqua},
                          {"QUA", money(qua)},
                          {"opeRAZIONE", operation},
                          {"OPEFATDIF", number(deferred)},
                          {"ope_acqu", number(purchase)}};
        };
        // For A1, only 100 + 50 count, giving 1.5 against the stored 2. The other A1 lines are
        // each excluded for the reason marked.
        addRows(
            m.shopArchive, "VLX_01C",
            {line("A1", "DP", "", "VP", 100, number(10), 0, 0),   // counts
             line("A1", "DP", "", "VP", 50, number(11), 0, 0),    // counts
             line("A1", "DP", "", "VP", 400, number(12), 12, 0),  // invoiced already
             line("A1", "DP", "", "VP", 300, number(13), 0, 5),   // linked to a purchase
             line("A1", "DP", "", "VP", 700, Value{}, 0, 0),      // no operation
             line("A1", "DP", "", "VE", 900, number(14), 0, 0),   // not a reservation
             line("A1", "M2", "", "VP", 200, number(15), 0, 0),   // another warehouse
             line("A2", "DP", "", "VP", 200, number(20), 0, 0), line("E1", "DP", "001", "VP", 300, number(30), 0, 0),
             line("V1", "DP", "ROSSO", "VP", 100, number(40), 0, 0)});
    }
    // Returns PRENOTATO when exactly one row matches; otherwise it returns "rows: n", so a missing
    // or duplicated row shows in the failure.
    std::string value(const std::string& sql) {
        std::vector<Row> r = rows(m.shopArchive, sql);
        return r.size() == 1 ? r[0].at("PRENOTATO") : "rows: " + std::to_string(r.size());
    }
};

TEST(ReservationRecalculation, LinesTypesAndNewRowsOnASmallArchive) {
    SmallArchive a;
    Pressed p = press(a.m.shopArchive, "ricPRENOT", answers({shell::Answer::Yes}));
    const shell::ScriptedOperator& op = p.op;
    EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
    // A1 and E1 are the only mismatches reported. A2, which had no row, is created without a
    // message.
    EXPECT_THAT(op.messages(),
                ElementsAre(kConfirmRecalc,
                            "Attenzione: codice articolo A1 prenotazioni in archivio 2 prenotazioni "
                            "calcolate 1.5",
                            "Attenzione: codice articolo E1 prenotazioni in archivio 0 prenotazioni calcolate 3",
                            "Elaborazione conclusa."));
    // The status line ends on Z1, with two spaces between the code and the description.
    EXPECT_EQ(op.status(), "Z1  Senza righe");
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"A1\" AND MAGA = \"DP\""), "1.5");
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"A2\""), "2") << "created, no message";
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"Z1\""), "5") << "no lines: the value stays";
    // Issue 001 takes its line's 3; issue 002 has no line and keeps 1.
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01E WHERE CODICE = \"E1\" AND NUMPER = \"001\""), "3");
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01E WHERE CODICE = \"E1\" AND NUMPER = \"002\""), "1");
    // E1 had no VLX_01S row; one is created holding the 3 from its lines.
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"E1\""), "3");
    // The M3 issue row keeps its 0.
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01E WHERE CODICE = \"E1\" AND MAGA = \"M3\""), "0");
    // The variant of an "A" article had no "AB" row: one is made with its number and found again.
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01E WHERE CODICE = \"V1\" AND TIPOVARIANTE = \"AB\" AND NUMPER = \"ROSSO\""),
              "1");
    // The "LO" row is not written, so its PRENOTATO is still null.
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01E WHERE CODICE = \"V1\" AND TIPOVARIANTE = \"LO\""), "<null>");
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"V1\""), "1");

    // Another central warehouse: the article-level rows are those of M2.
    setFields(a.m.shopArchive, " SELECT * FROM VLX_DITT", {{t::ditt::kMagace, "M2"}});
    Pressed again = press(a.m.shopArchive, "ricPRENOT", answers({shell::Answer::Yes}));
    EXPECT_THAT(again.messages(), ElementsAre(kConfirmRecalc, "Elaborazione conclusa."));
    // A1's M2 line of 200 hundredths now counts and lands in an M2 row as 2.
    EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"A1\" AND MAGA = \"M2\""), "2");
    expectSound(a.m.shopArchive, {"VLX_01S", "VLX_01E"});
}

// Fails every statement that names one table, as a locked or damaged table would.
class FailingDatabase : public archive::Database {
public:
    // Wraps a real database and fails selected reads. m_number is the error number each failing
    // read throws.
    FailingDatabase(std::shared_ptr<archive::Database> real, std::string table, int number)
        : m_real(std::move(real)), m_table(std::move(table)), m_number(number) {}
    const std::string& path() const override { return m_real->path(); }
    std::unique_ptr<archive::RecordSet> openRecordset(const std::string& sql) override {
        // The check is a case-sensitive substring search on the SQL text, and only openRecordset
        // is intercepted; execute and every other call go straight to the wrapped database.
        if (sql.find(m_table) != std::string::npos) throw archive::DbError(m_number, "Errore simulato.");
        return m_real->openRecordset(sql);
    }
    long execute(const std::string& sql) override { return m_real->execute(sql); }
    bool hasTable(const std::string& table) override { return m_real->hasTable(table); }
    std::vector<archive::FieldInfo> tableFields(const std::string& table) override {
        return m_real->tableFields(table);
    }
    void appendField(const std::string& table, const archive::FieldSpec& f) override { m_real->appendField(table, f); }
    void beginTrans() override { m_real->beginTrans(); }
    void commitTrans() override { m_real->commitTrans(); }
    void rollback() override { m_real->rollback(); }
    void close() override { m_real->close(); }

private:
    // Shared with whatever else holds the wrapped database; every call this class does not refuse
    // is forwarded to it.
    std::shared_ptr<archive::Database> m_real;
    std::string m_table;
    int m_number;
};

TEST(ReservationRecalculation, ErrorsOfOneStockRowAreToldAndTheRunGoesOn) {
    const struct {
        int number;
        // Existing messages for one article are joined to the text here, in order.
        std::vector<std::string> perArticle;  // what one failing article-level call shows
    } cases[] = {
        {3050, {"ERRORE 3050 Errore simulato."}},
        // 3159 lets the routine go on with its next step, which then has no stock row to work on.
        {3159, {"ERRORE 3159 Errore simulato.", "ERRORE 91 Object variable or With block variable not set"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        SmallArchive a;
        shell::Session s;
        select(s, a.m.shopArchive);
        // Wrapped after select, so the operation's reads of VLX_01S go through the wrapper.
        s.ARKDATI = std::make_shared<FailingDatabase>(s.ARKDATI, "VLX_01S", c.number);
        shell::ScriptedOperator op;
        op.answer(shell::Answer::Yes);
        EXPECT_EQ(ops::press(s, op, "ricPRENOT").outcome, ops::Outcome::Completed);
        std::vector<std::string> expected{kConfirmRecalc};
        // Articles with reservation lines reach the stock row; Z1 has none and stops before it.
        for (const char* code : {"A1", "A2", "E1", "V1"}) {
            if (std::string(code) == "E1")
                expected.push_back(
                    "Attenzione: codice articolo E1 prenotazioni in archivio 0 prenotazioni calcolate 3");
            for (const std::string& text : c.perArticle)
                expected.push_back("Codice articolo " + std::string(code) + ": " + text);
        }
        // Errors are reported per article and the run still reaches its closing message.
        expected.push_back("Elaborazione conclusa.");
        EXPECT_THAT(op.messages(), ElementsAreArray(expected));
        // Replacing the session lets the file go before it is read back.
        s = shell::Session{};
        // The VLX_01E write for E1 still happened, while A1's VLX_01S row stays at 2.
        EXPECT_EQ(a.value(" SELECT * FROM VLX_01E WHERE CODICE = \"E1\" AND NUMPER = \"001\""), "3");
        EXPECT_EQ(a.value(" SELECT * FROM VLX_01S WHERE CODICE = \"A1\" AND MAGA = \"DP\""), "2");
    }
}

TEST(ReservationRecalculation, EmptyArticlesEndSilently) {
    sample::SampleManifest m = install("prenot-empty", 0);
    Pressed p = press(m.shopArchive, "ricPRENOT", answers({shell::Answer::Yes}));
    EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
    // With no articles, only the question is shown and no closing message follows.
    EXPECT_THAT(p.messages(), ElementsAre(kConfirmRecalc));
}

// ---- Non-defiscalised invoice check ----

const std::string kConfirmCheck = "Confermare il controllo delle fatture emesse non defiscalizzate ";
// Second question; it is asked only after a Yes to the first.
const std::string kAlsoCorrect =
    "Si vuole anche cambiare il test defiscalizzato da NO a SI \r\n(tutte le fatture dovranno essere ristampate in "
    "quanto il totale cambia)";
// Issued invoices (tipo VF) that carry a number in FAT; unnumbered ones are outside the check.
const char* const kNumbered = " SELECT * FROM VLX_01T WHERE tipo = \"VF\" AND FAT <> \"\"";

long notDefiscalised(const fs::path& shop) {
    long n = 0;
    for (const Row& r : rows(shop, kNumbered))
        n += r.at("SCODE") == "<null>" || r.at("SCODE") == "" || r.at("SCODE") == "N";
    return n;
}

TEST(InvoiceCheck, ListsInvoicesWithoutTheMarkAndSetsItOnRequest) {
    sample::SampleManifest m = install("fatture", 300);
    const long listed = m.situation("invoices.notDefiscalised");
    ASSERT_GT(listed, 0);
    // Unnumbered invoices must exist so the final check can show they were left alone.
    ASSERT_GT(m.situation("invoices.withoutNumber"), 0);
    ASSERT_EQ(notDefiscalised(m.shopArchive), listed);
    const std::vector<Row> before = rows(m.shopArchive, " SELECT * FROM VLX_01T");

    // The cases run in order on the same archive, so the correcting case starts from data the
    // listing-only case left unchanged.
    const struct {
        std::vector<shell::Answer> answers;
        long messages;  // after the questions
        long left;      // invoices without the mark afterwards
    } cases[] = {
        {{shell::Answer::No}, 0, listed},
        {{shell::Answer::Yes, shell::Answer::No}, listed + 1, listed},
        {{shell::Answer::Yes, shell::Answer::Yes}, listed + 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.size() == 1 ? "no" : c.answers[1] == shell::Answer::Yes ? "correct" : "list only");
        shell::ScriptedOperator script;
        for (shell::Answer a : c.answers) script.answer(a);
        // The window keeps the button from the operator; the command line reaches it.
        EXPECT_EQ(press(m.shopArchive, "Command4").result.outcome, ops::Outcome::Unavailable);
        Pressed p = press(m.shopArchive, "Command4", script, ops::Reach::Headless);
        EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
        const shell::ScriptedOperator& op = p.op;
        const std::vector<std::string> said = op.messages();
        ASSERT_EQ(static_cast<long>(said.size()), static_cast<long>(c.answers.size()) + c.messages);
        EXPECT_EQ(said[0], kConfirmCheck);
        // The first box defaults to button 0, and the second, when shown, to button 1.
        EXPECT_EQ(op.messageBoxes()[0].defaultButton, 0);
        if (c.answers.size() == 2) {
            EXPECT_EQ(said[1], kAlsoCorrect);
            EXPECT_EQ(op.messageBoxes()[1].defaultButton, 1);
            EXPECT_EQ(said.back(), "Elaborazione conclusa.");
            // The first listed line names the invoice as 2015/number and gives its operation.
            EXPECT_THAT(said[2], testing::MatchesRegex("fattura 2015/[0-9]+ operazione [0-9]+"));
        }
        EXPECT_FALSE(p.programEnded);
        EXPECT_EQ(notDefiscalised(m.shopArchive), c.left);
    }
    // Only the mark of the listed invoices changed.
    const std::vector<Row> after = rows(m.shopArchive, " SELECT * FROM VLX_01T");
    ASSERT_EQ(after.size(), before.size());
    long changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        // A changed row must equal its old copy with only SCODE set to "S".
        Row b = before[i];
        if (b != after[i]) {
            ++changed;
            b["SCODE"] = "S";
            EXPECT_EQ(b, after[i]);
        }
    }
    // Exactly the listed invoices changed, once, across all three cases.
    EXPECT_EQ(changed, listed);
    // Unnumbered invoices still have an empty scode, since they were never listed.
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM VLX_01T WHERE tipo = \"VF\" AND FAT = \"\" AND scode = \"\""),
              m.situation("invoices.withoutNumber"));
    expectSound(m.shopArchive, {"VLX_01T"});
}

TEST(InvoiceCheck, DisabledDiscountEndsTheProgramAndNoInvoicesIsSaid) {
    sample::SampleManifest m = install("fatture-off", 40);
    const std::vector<Row> before = rows(m.shopArchive, " SELECT * FROM VLX_01T");
    // An empty value, lowercase "n" and null each disable the discount in the company row.
    for (const Value& scode : {Value{""}, Value{"n"}, Value{}}) {
        setFields(m.shopArchive, " SELECT * FROM VLX_DITT", {{t::ditt::kScode, scode}});
        shell::Session s;
        select(s, m.shopArchive);
        shell::ScriptedOperator op = answers({shell::Answer::Yes, shell::Answer::Yes});
        EXPECT_EQ(ops::press(s, op, "Command4", ops::Reach::Headless).outcome, ops::Outcome::Completed);
        // The disabled message comes only after both questions.
        EXPECT_THAT(op.messages(), ElementsAre(kConfirmCheck, kAlsoCorrect, "Sconto defiscalizzato disabilitato."));
        // This ending stops the program, and afterwards another control cannot be pressed.
        EXPECT_TRUE(s.programEnded);
        EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Unavailable);
        s = shell::Session{};
    }
    // No invoice changed in any of the three runs.
    EXPECT_EQ(rows(m.shopArchive, " SELECT * FROM VLX_01T"), before);

    sample::SampleManifest empty = install("fatture-none", 0);
    Pressed p =
        press(empty.shopArchive, "Command4", answers({shell::Answer::Yes, shell::Answer::No}), ops::Reach::Headless);
    EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
    // With no invoices at all, the message follows the second answer even when that answer is No.
    EXPECT_THAT(p.messages(), ElementsAre(kConfirmCheck, kAlsoCorrect, "Nessuna fattura emessa."));
}

// The command line runs the check headless, answers from its flags, and ends when the program would.
TEST(InvoiceCheck, CommandLineRunsItHeadless) {
    const fs::path cli = testpaths::binaryDir() / "cli" / "vorlix-cli";
    // Skipped rather than failed when the binary was not built.
    if (!fs::exists(cli)) GTEST_SKIP() << "vorlix-cli is not built in " << cli.parent_path();
    sample::SampleManifest m = install("fatture-cli", 120);
    const std::string base =
        external::quote(cli.string()) + " run Command4 --archive " + external::quote(m.shopArchive.string());
    // Two yes answers list and mark the invoices, the same as the third windowed case.
    external::Output r = external::run(base + " --answer yes --answer yes");
    EXPECT_EQ(r.exitCode, 0) << r.text;
    EXPECT_THAT(r.text, testing::HasSubstr("fattura 2015/"));
    EXPECT_THAT(r.text, testing::HasSubstr("Elaborazione conclusa."));
    EXPECT_EQ(notDefiscalised(m.shopArchive), 0);

    setFields(m.shopArchive, " SELECT * FROM VLX_DITT", {{t::ditt::kScode, "N"}});
    // With the discount disabled, the program ends and the exit code is still 0.
    r = external::run(base + " --answer yes --answer no");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.text, testing::HasSubstr("Sconto defiscalizzato disabilitato."));
    // A missing answer makes the command exit with code 2.
    r = external::run(base + " --answer yes");  // the second question has no answer
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
