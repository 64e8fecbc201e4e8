// The supplier code check, the duplicate check, the article and producer deletions and the supplier code on orders,
// on small archives made for each case: statements, questions, messages, status texts, errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ops/Commands.h"
#include "ops/MasterDataSupport.h"
#include "ops/masterdata/ControllaAnagrafiche.h"
#include "ops/masterdata/EliminaArticolo.h"
#include "ops/masterdata/EliminaProduttore.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"

namespace {

using archive::Value;
using masterdata::Row;
using masterdata::TableSpec;
using shell::Answer;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// A default Value, which the rows treat as Null; makeArchive leaves a field unset when its value
// is Null.
const Value null;
// Closing message of the supplier checks, in capitals with a full stop, unlike the "Elaborazione
// conclusa" texts of the other operations.
const std::string kDone = "ELABORAZIONE CONCLUSA.";
const std::string kEmptyArticles = "Attenzione: archivio articoli vuoto.";

// A scripted operator that also keeps every status text and the window's state at each list.
class Operator : public shell::ScriptedOperator {
public:
    // Keeps a reference to the session, which must outlive it; Fixture declares session before op,
    // so it is built first and destroyed after op.
    explicit Operator(shell::Session& s) : m_session(s) {}
    // Records each status text before passing it on, so tests can check the whole sequence and not
    // just the last one.
    void setStatus(const std::string& text) override {
        statuses.push_back(text);
        ScriptedOperator::setStatus(text);
    }
    // Snapshots the panel and Cerca flags at the moment each list is shown, before the scripted
    // pick is returned, so tests see what the operation had hidden or disabled while the list
    // stood.
    std::string pickList(const shell::PickRequest& request) override {
        panelShownAtList.push_back(m_session.comandiVisible);
        cercaEnabledAtList.push_back(m_session.cmdCercaEnabled);
        return ScriptedOperator::pickList(request);
    }
    std::vector<std::string> statuses;
    std::vector<bool> panelShownAtList, cercaEnabledAtList;

private:
    shell::Session& m_session;
};

// Builds a fresh archive from table specs and rows, puts it in a session as the selected archive,
// and gives a recording operator over that session.
struct Fixture {
    std::shared_ptr<masterdata::RecordingDatabase> db;
    shell::Session session;
    Operator op{session};
    std::filesystem::path file;

    Fixture(const std::vector<TableSpec>& tables, const std::vector<std::pair<std::string, std::vector<Row>>>& rows,
            jet::JetVersion version = jet::JetVersion::Jet4) {
        file = testpaths::scratch("masterdata") / "ARCHIVIO.MDB";
        // makeArchive clears the recorded statements after filling the tables, so statements holds
        // only what the tested operation issues.
        db = masterdata::makeArchive(file, tables, rows, version);
        // A non-empty archive path lets the guarded buttons go ahead; the operations work on
        // ARKDATI, the recording database.
        session.STRINGA_ARK = "C:\\DIZUVEVAZ\\DATI\\01_2015\\VORLIX.MDB";
        session.ARKDATI = db;
        session.comandiEnabled = true;
    }
    ~Fixture() {
        // The session goes first because it holds a second reference to the database through
        // ARKDATI; only once both are dropped is the directory removed.
        session = shell::Session{};
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(file.parent_path(), ec);
    }
    // Read without recording the statement.
    std::vector<std::string> rows(const std::string& table) {
        // statements is cut back to its length before the read, so the read's SELECT never shows
        // in the recorded list; the next statement of an operation then takes the index the read
        // used, which is the index faults.failStatement counts.
        const size_t n = db->statements.size();
        std::vector<std::string> out = masterdata::rowsOf(*db, table);
        db->statements.resize(n);
        return out;
    }
    ops::PressResult press(const std::string& control) { return ops::press(session, op, control); }
    // Ends the test: the archive is let go (the engine holds it while any reference to it lives), then checked.
    void expectSound() {
        // Close, then drop the session's and the fixture's references, in this order, before the
        // file is opened read-only with no password for the checks.
        db->close();
        session = shell::Session{};
        db.reset();
        masterdata::expectSound(file, "");
    }
};

// ---- Supplier code check ----

const std::vector<TableSpec> kSupplierTables{{"VLX_art", {"CODICE", "DESCRIZ", "codicefo", "CODICEPRO"}},
                                             {"VLX_pro", {"CODICE", "descriz", "fornitore", "fornitore2"}}};

// A1 keeps F9; A2 has no producer and A3's producer PX is unknown, so both stay; A4 takes P1's
// first supplier F1; A5 falls back to P2's second supplier F2B as the first is Null; A6 gets P3's
// empty first supplier, turning Null into ""; A7 takes the first of the two P4 rows; A8's
// lower-case p1 still finds P1.
TEST(ControllaFornitore, FillsEmptySupplierCodesFromTheProducer) {
    Fixture f(kSupplierTables, {{"VLX_art",
                                 {{"A1", "Con fornitore", "F9", "P1"},
                                  {"A2", "Senza produttore", null, null},
                                  {"A3", "Produttore ignoto", "", "PX"},
                                  {"A4", "Fornitore principale", null, "P1"},
                                  {"A5", "Solo il secondo", "", "P2"},
                                  {"A6", "Nessun fornitore", null, "P3"},
                                  {"A7", "Produttore doppio", null, "P4"},
                                  {"A8", "Codice minuscolo", null, "p1"}}},
                                {"VLX_pro",
                                 {{"P1", "Uno", "F1", "F1B"},
                                  {"P2", "Due", null, "F2B"},
                                  {"P3", "Tre", "", null},
                                  {"P4", "Quattro", "F41", "X"},
                                  {"P4", "Quattro bis", "F42", "Y"}}}});
    EXPECT_EQ(f.press("contr_fornitore").outcome, ops::Outcome::Completed);
    EXPECT_THAT(f.op.messages(), ElementsAre(kDone));
    EXPECT_THAT(f.rows("VLX_art"),
                UnorderedElementsAreArray({"A1|Con fornitore|F9|P1", "A2|Senza produttore|<null>|<null>",
                                           "A3|Produttore ignoto||PX", "A4|Fornitore principale|F1|P1",
                                           "A5|Solo il secondo|F2B|P2", "A6|Nessun fornitore||P3",
                                           "A7|Produttore doppio|F41|P4", "A8|Codice minuscolo|F1|p1"}));
    EXPECT_EQ(f.db->statements.front(), " SELECT * FROM VLX_art order by codicefo");
    // Six look-ups, A3 to A8: A1 already has a supplier and A2 has no producer.
    EXPECT_EQ(f.db->on("VLX_pro").size(), 6u) << "one look-up per article without supplier but with producer";
    // The code is written into the statement as a double-quoted literal.
    EXPECT_THAT(f.db->on("VLX_pro"), testing::Contains(" SELECT * FROM VLX_pro where CODICE = \"PX\""));
    f.expectSound();
}

TEST(ControllaFornitore, EmptyArchiveAndEngineErrors) {
    {
        Fixture f(kSupplierTables, {});
        f.press("contr_fornitore");
        EXPECT_THAT(f.op.messages(), ElementsAre(kEmptyArticles));
    }
    {
        Fixture f(kSupplierTables, {{"VLX_art", {{"A1", "Uno", null, "P1"}, {"A2", "Due", null, "P1"}}},
                                    {"VLX_pro", {{"P1", "Uno", "F1", null}}}});
        // Statement 0 reads the articles, 1 looks up P1 for A1 and 2 for A2; the failure stops the
        // run with the default number 3260.
        f.db->faults.failStatement = 2;  // the second look-up
        ops::PressResult r = f.press("contr_fornitore");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, 3260);
        EXPECT_THAT(f.op.messages(), ElementsAre(testing::StartsWith("Errore di run-time '3260'")));
        // No rollback: A1's write from before the failure is kept.
        EXPECT_THAT(f.rows("VLX_art"), ElementsAre("A1|Uno|F1|P1", "A2|Due|<null>|P1")) << "the first stays updated";
    }
}

TEST(MasterDataChecks, GuardedButtonsWithoutArchivePathOnlyShowTheGuard) {
    // With the archive path cleared, each guarded button refuses before touching the database,
    // tells the operator to select one and moves the focus to CMDcerca.
    for (const char* control : {"contr_fornitore", "contrallaanag", "aggforni"}) {
        SCOPED_TRACE(control);
        Fixture f(kSupplierTables, {{"VLX_art", {{"A1", "Uno", null, "P1"}}}});
        f.session.STRINGA_ARK.clear();
        EXPECT_EQ(f.press(control).outcome, ops::Outcome::Refused);
        EXPECT_THAT(f.op.messages(), ElementsAre("Selezionare database."));
        EXPECT_THAT(f.db->statements, IsEmpty());
        EXPECT_EQ(f.session.focus, "CMDcerca");
    }
}

// ---- Supplier code on orders ----

const std::vector<TableSpec> kOrderTables{{"VLX_art", {"CODICE", "DESCRIZ", "codicefo"}},
                                          {"VLX_ORD", {"CODICE", "FORNIT", "MAGA"}}};

// Only A1 and A5 pass the filter, as A2's Null and A3's empty description and A4's Null supplier
// leave them out; the codeless article passes but gets no order look-up. A1's orders with Null,
// empty or other supplier take F1, f1 equal ignoring case is left as it is, and orders of other
// codes keep F9.
TEST(AggiornaFornitoreOrdini, OrdersTakeTheArticlesSupplier) {
    Fixture f(kOrderTables, {{"VLX_art",
                              {{"A1", "Uno", "F1"},
                               {"A2", null, "F2"},
                               {"A3", "", "F3"},
                               {"A4", "Quattro", null},
                               {"A5", "Cinque", "F5"},
                               {"", "Senza codice", "F6"}}},
                             {"VLX_ORD",
                              {{"A1", null, "DP"},
                               {"A1", "", "DP"},
                               {"A1", "F9", "DP"},
                               {"A1", "f1", "DP"},
                               {"A2", "F9", "DP"},
                               {"A3", "F9", "DP"},
                               {"A4", "F9", "DP"},
                               {"", "F9", "DP"}}}});
    EXPECT_EQ(f.press("aggforni").outcome, ops::Outcome::Completed);
    EXPECT_THAT(f.op.messages(), ElementsAre(kDone));
    EXPECT_THAT(f.rows("VLX_ORD"), ElementsAre("A1|F1|DP", "A1|F1|DP", "A1|F1|DP", "A1|f1|DP", "A2|F9|DP", "A3|F9|DP",
                                               "A4|F9|DP", "|F9|DP"));
    EXPECT_EQ(f.db->statements.front(),
              " SELECT * FROM VLX_art where DESCRIZ<>\"\" and codicefo<>\"\" order by CODICE");
    EXPECT_THAT(f.db->on("VLX_ORD"), ElementsAre(" SELECT * FROM VLX_ORD  where CODICE = \"A1\"",
                                                 " SELECT * FROM VLX_ORD  where CODICE = \"A5\""))
        << "only articles with description and supplier, in code order; none for an article without a code";
    // The status ends on the last article handled, its code and description joined by two spaces.
    EXPECT_EQ(f.op.status(), "A5  Cinque");
    f.expectSound();
}

// The filter leaves no article here, and that is reported with the same text as an empty article
// archive, leaving orders as they were.
TEST(AggiornaFornitoreOrdini, NoArticleWithDescriptionAndSupplier) {
    Fixture f(kOrderTables,
              {{"VLX_art", {{"A2", null, "F2"}, {"A4", "Quattro", ""}}}, {"VLX_ORD", {{"A2", "X", "DP"}}}});
    f.press("aggforni");
    EXPECT_THAT(f.op.messages(), ElementsAre(kEmptyArticles));
    EXPECT_THAT(f.rows("VLX_ORD"), ElementsAre("A2|X|DP"));
}

// ---- Master-data duplicate check ----

const std::vector<TableSpec> kMasterTables{{"VLX_pro", {"CODICE", "descriz"}}, {"VLX_fo", {"codice", "ragsoc"}},
                                           {"VLX_cl", {"codice", "ragsoc"}},   {"VLX_CON", {"codice", "DESCRIZion"}},
                                           {"VLX_art", {"CODICE", "descriz"}}, {"VLX_ORD", {"CODICE", "MAGA"}}};
const std::string kConfirm =
    "Confermare il controllo delle anagrafica clienti, fornitori e conti e l'eliminazione di eventuale record doppi ";

// One Yes runs every pass: producers, suppliers, customers and accounts each lose their rows with
// an empty or Null code and one row of each repeated code, articles lose codeless rows and one row
// of each pair, and orders without a warehouse get DP.
TEST(ControllaAnagrafiche, RemovesRepeatsAndRowsWithoutCodeInEveryPass) {
    Fixture f(
        kMasterTables,
        {{"VLX_pro",
          {{"ab1", "Primo"},
           {"AB1", "Secondo"},
           {"X", ""},
           {"X", "Descritto"},
           {"Y", null},
           {"Y", null},
           {"Z", "a"},
           {"Z ", "b"},
           {"W", "uno"},
           {"W", "due"},
           {"W", "tre"},
           {"", "Senza codice"},
           {null, "Codice nullo"}}},
         {"VLX_fo", {{"F1", "Rossi"}, {"F1", "Rossi srl"}, {null, "Nessuno"}}},
         {"VLX_cl", {{"C1", ""}, {"C1", "Bianchi"}, {"", "Vuoto"}}},
         {"VLX_CON",
          {{"01", "Cassa"}, {"01", "CARICATO AUTOMATICAMENTE"}, {"02", "CARICATO AUTOMATICAMENTE"}, {"02", "Banca"}}},
         {"VLX_art",
          {{"A", "Libro"},
           {"A", "libro"},
           {"B", "Libro"},
           {"B", ""},
           {"C", ""},
           {"C", "Quaderno"},
           {"D", "Uno"},
           {"D", "Due"},
           {"E", "Tris"},
           {"E", "Tris"},
           {"E", "Tris"},
           {"", "Senza codice"},
           {null, "Codice nullo"}}},
         {"VLX_ORD", {{"A1", null}, {"A2", ""}, {"A3", "MG"}}}});
    f.op.answer(Answer::Yes);
    EXPECT_EQ(f.press("contrallaanag").outcome, ops::Outcome::Completed);
    ASSERT_THAT(f.op.messages(), ElementsAre(kConfirm, "Elaborazione conclusa."));
    // The confirmation is a Yes/No box with the information icon, and the answer given is kept in
    // the session's risposta.
    const shell::Message& q = f.op.messageBoxes().front();
    EXPECT_EQ(q.buttons, shell::Buttons::YesNo);
    EXPECT_EQ(q.icon, shell::Icon::Information);
    EXPECT_EQ(q.defaultButton, 0) << "Yes is the default";
    EXPECT_EQ(f.session.risposta, Answer::Yes);

    // Case is ignored but trailing blanks are not, so AB1 goes while Z and "Z " both stay; X keeps
    // its described row over the empty one, one of the Null-named Y rows stays, and all three W
    // rows come down to uno in this one run.
    EXPECT_THAT(f.rows("VLX_pro"),
                UnorderedElementsAreArray({"ab1|Primo", "X|Descritto", "Y|<null>", "Z|a", "Z |b", "W|uno"}));
    EXPECT_THAT(f.rows("VLX_fo"), ElementsAre("F1|Rossi"));
    EXPECT_THAT(f.rows("VLX_cl"), ElementsAre("C1|Bianchi"));
    // In accounts each code keeps the row stored first, whichever text it carries.
    EXPECT_THAT(f.rows("VLX_CON"), ElementsAre("01|Cassa", "02|CARICATO AUTOMATICAMENTE"));
    // A's descriptions differ only in case and B and C each have an empty one, so one row of each
    // goes; D's two descriptions differ and both stay.
    EXPECT_THAT(f.rows("VLX_art"),
                UnorderedElementsAreArray({"A|Libro", "B|Libro", "C|Quaderno", "D|Uno", "D|Due", "E|Tris", "E|Tris"}))
        << "three equal articles need two runs";
    // Null and empty warehouses become DP; MG stays.
    EXPECT_THAT(f.rows("VLX_ORD"), ElementsAre("A1|DP", "A2|DP", "A3|MG"));
    // Two statements per master table, one per pass, then a single pass over articles ordered by
    // code and description, then orders.
    EXPECT_THAT(
        f.db->statements,
        ElementsAre(" SELECT * FROM VLX_pro  order by CODICE ", " SELECT * FROM VLX_pro  order by CODICE ",
                    " SELECT * FROM VLX_fo  order by codice ", " SELECT * FROM VLX_fo  order by codice ",
                    " SELECT * FROM VLX_cl  order by codice ", " SELECT * FROM VLX_cl  order by codice ",
                    " SELECT * FROM VLX_CON  order by codice ", " SELECT * FROM VLX_CON  order by codice ",
                    " SELECT * FROM VLX_art  order by CODICE,DESCRIZ ", " SELECT * FROM VLX_ORD  order by CODICE "));

    // A second run takes the third equal article and changes nothing else.
    f.op.answer(Answer::Yes);
    // The confirmation is answered again; producers stay at six rows, so the second run changes
    // nothing there.
    f.press("contrallaanag");
    EXPECT_THAT(f.rows("VLX_art"),
                UnorderedElementsAreArray({"A|Libro", "B|Libro", "C|Quaderno", "D|Uno", "D|Due", "E|Tris"}));
    EXPECT_EQ(f.rows("VLX_pro").size(), 6u);
    f.expectSound();
}

// Answering No ends the operation as Completed but before any statement, so the repeated P stays.
TEST(ControllaAnagrafiche, AnsweringNoChangesNothing) {
    Fixture f(kMasterTables, {{"VLX_pro", {{"P", "a"}, {"P", "b"}}}});
    f.op.answer(Answer::No);
    EXPECT_EQ(f.press("contrallaanag").outcome, ops::Outcome::Completed);
    EXPECT_THAT(f.op.messages(), ElementsAre(kConfirm));
    EXPECT_EQ(f.session.risposta, Answer::No);
    EXPECT_THAT(f.db->statements, IsEmpty());
    EXPECT_EQ(f.rows("VLX_pro").size(), 2u);
}

// Only producers and accounts have rows, so only their passes write status lines; each line shows
// the table's label, a position and the count of rows reached so far.
TEST(ControllaAnagrafiche, StatusShowsPositionAndRowsReachedSoFar) {
    Fixture f(kMasterTables, {{"VLX_pro", {{"A", "x"}, {"A", "y"}, {"B", "z"}}},
                              {"VLX_CON", {{"01", "a"}, {"02", "b"}, {"03", "c"}}}});
    f.op.answer(Answer::Yes);
    f.press("contrallaanag");
    EXPECT_THAT(f.op.statuses,
                ElementsAre("Produttori :Record -1/1", "Produttori :Record 1/2",  // pair pass: a deletion, then B
                            "Produttori :Record 1/2", "Produttori :Record -1/2",  // code pass
                            "Conti :Record 1/2", "Conti :Record 2/3",             // pair pass
                            "Conti :Record 1/3", "Conti :Record 2/3", "Conti :Record -1/3"));  // counted in full
}

// Before the error trap is armed an error ends the operation; once armed a missing current row is passed over and
// any other error is reported by the check itself, which then stops.
TEST(ControllaAnagrafiche, ErrorTrapIsArmedAfterTheProducersWalk) {
    // P's repeat is the first row deleted, F's the second and G's the third; the order's empty
    // warehouse shows whether the last pass was reached.
    const std::vector<std::pair<std::string, std::vector<Row>>> rows{
        {"VLX_pro", {{"P", "a"}, {"P", "b"}}},
        {"VLX_fo", {{"F", "a"}, {"F", "b"}, {"G", "c"}, {"G", "d"}}},
        {"VLX_ORD", {{"A1", ""}}}};
    struct Case {
        const char* name;
        long failDelete;
        int number;
        ops::Outcome outcome;
        std::vector<std::string> messages;
        std::vector<std::string> suppliers;
        std::string order;
    };
    // failDelete counts deletions from 0: 0 hits the producers' walk, 1 the first supplier
    // deletion. With 3021 there, F's pair survives but G's is still merged and the order gets DP;
    // with 3260 the check stops at once, leaving suppliers and the order untouched.
    const std::vector<Case> cases{
        {"no current row in the producers' walk",
         0,
         3021,
         ops::Outcome::Failed,
         {},
         {"F|a", "F|b", "G|c", "G|d"},
         "A1|"},
        {"no current row among the suppliers",
         1,
         3021,
         ops::Outcome::Completed,
         {"Elaborazione conclusa."},
         {"F|a", "F|b", "G|c"},
         "A1|DP"},
        {"another error among the suppliers",
         1,
         3260,
         ops::Outcome::Completed,
         {"Injected failure 3260.          3260"},
         {"F|a", "F|b", "G|c", "G|d"},
         "A1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(kMasterTables, rows);
        f.db->faults.failDelete = c.failDelete;
        f.db->faults.number = c.number;
        f.op.answer(Answer::Yes);
        ops::PressResult r = f.press("contrallaanag");
        EXPECT_EQ(r.outcome, c.outcome);
        std::vector<std::string> messages = f.op.messages();
        // The confirmation comes first in every case and is dropped before comparing.
        messages.erase(messages.begin());
        if (c.outcome == ops::Outcome::Failed) {
            EXPECT_EQ(r.errorNumber, c.number);
            ASSERT_EQ(messages.size(), 1u);
            // Only the failing case uses 3021, so the number is written into the expected text.
            EXPECT_THAT(messages[0], testing::StartsWith("Errore di run-time '3021'"));
        } else {
            EXPECT_THAT(messages, ElementsAreArray(c.messages));
        }
        EXPECT_THAT(f.rows("VLX_fo"), UnorderedElementsAreArray(c.suppliers));
        EXPECT_THAT(f.rows("VLX_ORD"), ElementsAre(c.order));
    }
}

TEST(ControllaAnagrafiche, MissingTableBeforeAndAfterTheTrapIsArmed) {
    {  // no producers table: the first pass fails untrapped
        // With no producers table the very first statement fails and the press itself fails with
        // the engine's number.
        Fixture f({{"VLX_fo", {"codice", "ragsoc"}}}, {});
        f.op.answer(Answer::Yes);
        ops::PressResult r = f.press("contrallaanag");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, 3078);
    }
    {  // no customers table: reported with ten blanks and the number, no further pass
        // Producers exist but are empty and the suppliers' pass merges F; then the missing
        // customers table is reported and the remaining passes, orders included, never run.
        Fixture f(
            {{"VLX_pro", {"CODICE", "descriz"}}, {"VLX_fo", {"codice", "ragsoc"}}, {"VLX_ORD", {"CODICE", "MAGA"}}},
            {{"VLX_fo", {{"F", "a"}, {"F", "b"}}}, {"VLX_ORD", {{"A1", ""}}}});
        f.op.answer(Answer::Yes);
        EXPECT_EQ(f.press("contrallaanag").outcome, ops::Outcome::Completed);
        ASSERT_EQ(f.op.messages().size(), 2u);
        EXPECT_THAT(f.op.messages()[1], testing::EndsWith("          3078"));
        EXPECT_THAT(f.rows("VLX_fo"), ElementsAre("F|a"));
        EXPECT_THAT(f.rows("VLX_ORD"), ElementsAre("A1|"));
    }
}

// ---- Article cascade deletion ----

// Every table of the cascade with its key field; the correlations carry a second article field.
std::vector<TableSpec> cascadeTables() {
    // Eleven side tables keyed by CODICE plus three with other key names, fourteen in all besides
    // the articles table.
    std::vector<TableSpec> t{{"VLX_art", {"CODICE", "DESCRIZ", "CODICEPRO"}}};
    for (const char* name : {"VLX_01C", "VLX_01S", "VLX_01E", "VLX_01f", "VLX_bca", "VLX_comp", "VLX_ORD", "VLX_prc",
                             "VLX_ric", "VLX_vuo", "VLX_scadenze"})
        t.push_back({name, {"CODICE", "NOTA"}});
    t.push_back({"VLX_pc", {"CODartic", "NOTA"}});
    t.push_back({"VLX_cor", {"CODICEa", "CODICEb"}});
    t.push_back({"VLX_rad", {"CODICElib", "NOTA"}});
    return t;
}
// The same fourteen tables in the order the cascade visits them, as the statement list in the
// first deletion test expects.
const char* const kSideTables[] = {"VLX_01C", "VLX_01S", "VLX_01E", "VLX_pc",  "VLX_01f", "VLX_bca", "VLX_comp",
                                   "VLX_cor", "VLX_ORD", "VLX_prc", "VLX_rad", "VLX_ric", "VLX_vuo", "VLX_scadenze"};

// Two rows per side table for each code, and one correlation that names the code in its second field only.
std::vector<std::pair<std::string, std::vector<Row>>> cascadeRows(const std::vector<Row>& articles,
                                                                  const std::vector<std::string>& codes) {
    // For codes {A1} each table gets A1|1 and A1|2, except VLX_cor, which gets A1|ZZ, A1|2 and
    // ZZ|A1: 28 rows keyed by A1, and one more naming it only in CODICEb.
    std::vector<std::pair<std::string, std::vector<Row>>> out{{"VLX_art", articles}};
    for (const char* table : kSideTables) {
        std::vector<Row> rows;
        for (const std::string& code : codes) rows.push_back({code, std::string(table) == "VLX_cor" ? "ZZ" : "1"});
        for (const std::string& code : codes) rows.push_back({code, "2"});
        if (std::string(table) == "VLX_cor")
            for (const std::string& code : codes) rows.push_back({"ZZ", code});
        out.push_back({table, rows});
    }
    return out;
}

long sideRows(Fixture& f, const std::string& code) {
    long n = 0;
    for (const char* table : kSideTables)
        for (const std::string& row : f.rows(table))
            if (row.substr(0, row.find('|')) == code) ++n;
    return n;
}

const std::string kPrompt =
    "Digitare il codice dell'articolo da eliminare da tutti gli archivi.La cancellazione avviene anche se "
    "l'articolo è movimentato !!";

// Three articles share the tables, the last with an empty code; only A1's 28 keyed rows go, while
// B2's and the empty code's 28 each stay. The first statement finds the article, then one
// statement per side table follows in kSideTables order, each with its table's key field.
TEST(EliminaArticolo, DeletesTheArticleAndEveryRowThatCarriesItsCode) {
    Fixture f(cascadeTables(),
              cascadeRows({{"A1", "Uno", "P"}, {"B2", "Due", "P"}, {"", "Vuoto", "P"}}, {"A1", "B2", ""}));
    f.session.focus = "eliminaart";
    f.op.text("A1").answer(Answer::Yes);
    EXPECT_EQ(f.press("eliminaart").outcome, ops::Outcome::Completed);
    ASSERT_THAT(f.op.messages(), ElementsAre("Sicuro di eliminare l'articolo A1 ? ", "Elaborazione conclusa"));
    const shell::Message& q = f.op.messageBoxes().front();
    EXPECT_EQ(q.buttons, shell::Buttons::YesNo);
    // The code is asked first through an input box with kPrompt, then confirmed with a Yes/No box.
    EXPECT_EQ(q.defaultButton, 1) << "No is the default";
    ASSERT_EQ(f.op.events().front().kind, shell::ScriptedOperator::Kind::Input);
    EXPECT_EQ(f.op.events().front().text, kPrompt);

    EXPECT_THAT(f.rows("VLX_art"), ElementsAre("B2|Due|P", "|Vuoto|P"));
    EXPECT_EQ(sideRows(f, "A1"), 0);
    EXPECT_EQ(sideRows(f, "B2"), 28);
    EXPECT_EQ(sideRows(f, ""), 28);
    EXPECT_THAT(f.rows("VLX_cor"), testing::Contains("ZZ|A1")) << "only CODICEa is compared";
    std::vector<std::string> cascade(f.db->statements.begin() + 1, f.db->statements.end());
    EXPECT_EQ(f.db->statements.front(), " SELECT * FROM  VLX_art  where CODICE = \"A1\"");
    EXPECT_THAT(
        cascade,
        ElementsAre(
            " SELECT * FROM  VLX_01C  WHERE CODICE = \"A1\"", " SELECT * FROM  VLX_01S  WHERE CODICE = \"A1\"",
            " SELECT * FROM  VLX_01E  WHERE CODICE = \"A1\"", " SELECT * FROM  VLX_pc  WHERE CODartic = \"A1\"",
            " SELECT * FROM  VLX_01f  WHERE CODICE = \"A1\"", " SELECT * FROM  VLX_bca  WHERE CODICE = \"A1\"",
            " SELECT * FROM  VLX_comp  WHERE CODICE = \"A1\"", " SELECT * FROM  VLX_cor  WHERE CODICEa = \"A1\"",
            " SELECT * FROM  VLX_ORD  WHERE CODICE = \"A1\"", " SELECT * FROM  VLX_prc  WHERE CODICE = \"A1\"",
            " SELECT * FROM  VLX_rad  WHERE CODICELIB = \"A1\"", " SELECT * FROM  VLX_ric  WHERE CODICE = \"A1\"",
            " SELECT * FROM  VLX_vuo  WHERE CODICE = \"A1\"", " SELECT * FROM  VLX_scadenze  WHERE CODICE = \"A1\""));
    // The accounting step: its start label, then a line per visited row and one after the last deletion.
    auto from = std::find(f.op.statuses.begin(), f.op.statuses.end(), "Contabile - codice A1");
    ASSERT_NE(from, f.op.statuses.end());
    EXPECT_THAT(std::vector<std::string>(from, from + 5),
                ElementsAre("Contabile - codice A1", "Contabili - codice A1 - 0/1", "Contabili - codice A1 - 0/1",
                            "Contabili - codice A1 - -1/0", "Varianti - codice A1"));
    EXPECT_TRUE(f.session.comandiVisible);
    EXPECT_EQ(f.session.focus, "CMDcerca");
    f.expectSound();
}

// ops::EliminaArticolo is called directly, not through press. The panel is hidden and the focus
// left on the button beforehand, so each case shows whether the operation restores them; only the
// refusal after the question does.
TEST(EliminaArticolo, EmptyAnswerUnknownCodeAndRefusal) {
    struct Case {
        const char* name;
        std::string typed;
        std::vector<Answer> answers;
        std::vector<std::string> messages;
        bool restored;
    };
    const std::vector<Case> cases{
        {"empty or cancelled", "", {}, {}, false},
        {"unknown code", "ZZ9", {}, {"Codice articolo non trovato."}, false},
        {"code with a double quote", "A\"1", {}, {"Codice articolo non trovato."}, false},
        {"answered no", "A1", {Answer::No}, {"Sicuro di eliminare l'articolo A1 ? "}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(cascadeTables(), cascadeRows({{"A1", "Uno", "P"}}, {"A1"}));
        // As when the producer list stood in the panel's place.
        f.session.comandiVisible = false;
        f.session.focus = "eliminaart";
        f.op.text(c.typed);
        for (Answer a : c.answers) f.op.answer(a);
        ops::EliminaArticolo(f.session, f.op);
        EXPECT_THAT(f.op.messages(), ElementsAreArray(c.messages));
        EXPECT_EQ(f.rows("VLX_art").size(), 1u);
        EXPECT_EQ(sideRows(f, "A1"), 28);
        EXPECT_EQ(f.session.comandiVisible, c.restored);
        EXPECT_EQ(f.session.focus, c.restored ? "CMDcerca" : "eliminaart");
        EXPECT_TRUE(f.op.allAnswersUsed());
    }
}

// Two articles share code D: the first press deletes only the first of them but all of D's side
// rows. The second press deletes the quoted code, whose quote is doubled inside the string literal
// of each statement.
TEST(EliminaArticolo, SharedCodeAndQuotedCode) {
    Fixture f(cascadeTables(),
              cascadeRows({{"D", "Primo", "P"}, {"D", "Secondo", "P"}, {"Q\"1", "Virgolette", "P"}}, {"D", "Q\"1"}));
    // The second text and answer are taken by the second press.
    f.op.text("D").answer(Answer::Yes).text("Q\"1").answer(Answer::Yes);
    f.press("eliminaart");
    f.press("eliminaart");
    EXPECT_THAT(f.rows("VLX_art"), ElementsAre("D|Secondo|P")) << "only the first of two articles with one code";
    EXPECT_EQ(sideRows(f, "D"), 0);
    EXPECT_EQ(sideRows(f, "Q\"1"), 0);
    EXPECT_THAT(f.db->statements, testing::Contains(" SELECT * FROM  VLX_bca  WHERE CODICE = \"Q\"\"1\""));
}

// A step whose table or key field the archive lacks is passed over; any other failure ends the cascade, keeps the
// article and what is not yet deleted, and shows the engine's error instead of the closing message.
TEST(EliminaArticolo, CascadeOnOlderArchiveAndFailingStep) {
    {
        // An older layout: no VLX_scadenze or VLX_vuo, and VLX_rad keyed by LIBRO instead of
        // CODICElib. Those steps are passed over, the Scadenze status is still shown, and rad's A1
        // rows stay.
        std::vector<TableSpec> tables = cascadeTables();
        std::erase_if(tables, [](const TableSpec& t) { return t.name == "VLX_scadenze" || t.name == "VLX_vuo"; });
        for (TableSpec& t : tables)
            if (t.name == "VLX_rad") t.fields = {"LIBRO", "NOTA"};
        auto rows = cascadeRows({{"A1", "Uno", "P"}}, {"A1"});
        std::erase_if(rows, [](const auto& r) { return r.first == "VLX_scadenze" || r.first == "VLX_vuo"; });
        Fixture f(tables, rows);
        f.op.text("A1").answer(Answer::Yes);
        EXPECT_EQ(f.press("eliminaart").outcome, ops::Outcome::Completed);
        EXPECT_THAT(f.op.messages(), ElementsAre("Sicuro di eliminare l'articolo A1 ? ", "Elaborazione conclusa"));
        EXPECT_THAT(f.rows("VLX_art"), IsEmpty());
        EXPECT_THAT(f.rows("VLX_01C"), IsEmpty());
        EXPECT_THAT(f.rows("VLX_rad"), ElementsAre("A1|1", "A1|2"));
        EXPECT_THAT(f.op.statuses, testing::Contains("Scadenze - codice A1"));
    }
    {
        Fixture f(cascadeTables(), cascadeRows({{"A1", "Uno", "P"}}, {"A1"}));
        // Statement 0 is the look-up, 1 to 4 delete from VLX_01C, VLX_01S, VLX_01E and VLX_pc, and
        // 5 fails on VLX_01f; four tables of two rows give the 8 deleted.
        f.db->faults.failStatement = 5;  // the look-up, then the fifth step
        f.op.text("A1").answer(Answer::Yes);
        ops::PressResult r = f.press("eliminaart");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, 3260);
        ASSERT_EQ(f.op.messages().size(), 2u);
        EXPECT_THAT(f.op.messages()[1], testing::StartsWith("Errore di run-time '3260'"));
        EXPECT_THAT(f.rows("VLX_art"), ElementsAre("A1|Uno|P"));
        EXPECT_THAT(f.rows("VLX_pc"), IsEmpty());
        EXPECT_EQ(f.rows("VLX_01f").size(), 2u);
        EXPECT_EQ(sideRows(f, "A1"), 28 - 8);
        // After the failure the panel is shown again and the session is no longer busy.
        EXPECT_TRUE(f.session.comandiVisible);
        EXPECT_FALSE(f.session.busy);
    }
}

// ---- Producer deletion ----

std::vector<TableSpec> producerTables() {
    // Producers include a repeated P1, one empty and one Null code, one coded fine, and P4 with no
    // name and two codeless articles; P1's articles are stored out of code order.
    return {{"VLX_pro", {"CODICE", "descriz", "CAP", "CITTA"}},
            {"VLX_ART", {"CODICE", "DESCRIZ", "CODICEPRO"}},
            {"VLX_01C", {"CODICE", "NOTA"}},
            {"VLX_bca", {"CODICE", "bc"}}};
}

std::vector<std::pair<std::string, std::vector<Row>>> producerRows() {
    return {{"VLX_pro",
             {{"P1", "Zeta editore", "20100", "MILANO"},
              {"P2", "alfa libri", "0", "ROMA"},
              {"P3", "Beta", null, "TORINO"},
              {"", "Senza codice", "", ""},
              {null, "Codice nullo", "", ""},
              {"fine", "Finto", "00000", null},
              {"P1", "Zeta bis", "", "BERGAMO"},
              {"P4", null, "24100", null}}},
            {"VLX_ART",
             {{"A3", "Tre", "P1"},
              {"A1", "Uno", "P1"},
              {"B1", "Altro", "P2"},
              {"A2", "Due", "P1"},
              {"", "Vuoto", "P4"},
              {null, "Nullo", "P4"}}},
            {"VLX_01C", {{"A1", "m"}, {"A2", "m"}, {"A3", "m"}, {"B1", "m"}, {"", "m"}, {"A1", "n"}}},
            {"VLX_bca", {{"A1", "8001"}, {"B1", "8002"}, {"", "8003"}}}};
}

const std::string kFirstQuestion(const std::string& name, const std::string& code) {
    return "Confermare con la cancellazione del produttore " + name + " (" + code +
           ")  con tutti gli articoli e "
           "movimenti ?  ";
}
const std::string kSecondQuestion = "SICURI DI PROCEDERE CON LA CANCELLAZIONE ?  ";

// Picking Fine ends the list at once. The list sits in the command window, starts with the Fine
// item, then shows coded producers by name as ordered by descriz, the Null name first and alfa
// before Beta. The third cell joins CAP and city: "20100 MILANO", "24100 " with no city, while the
// CAPs "0", "00000" and "" leave only the city.
TEST(ElencoProduttori, ListsProducersByNameAfterTheCloseItem) {
    Fixture f(producerTables(), producerRows());
    f.op.pick("Fine");
    EXPECT_EQ(f.press("canprod").outcome, ops::Outcome::Completed);
    ASSERT_EQ(f.op.pickRequests().size(), 1u);
    const shell::PickRequest& lista = f.op.pickRequests()[0];
    EXPECT_TRUE(lista.inCommandWindow);
    ASSERT_EQ(lista.columns.size(), 3u);
    EXPECT_EQ(lista.columns[0].header, "Codice");
    EXPECT_EQ(lista.columns[0].width, 1500);
    EXPECT_EQ(lista.columns[1].header, "Ragione sociale");
    EXPECT_EQ(lista.columns[1].width, 4300);
    EXPECT_EQ(lista.columns[2].header, "Città");
    EXPECT_EQ(lista.columns[2].width, 2000);
    std::vector<std::string> items;
    for (const shell::PickRow& r : lista.rows) {
        std::string line = r.tag;
        for (const std::string& c : r.cells) line += "|" + c;
        items.push_back(line);
    }
    EXPECT_THAT(items, ElementsAre("Fine|Fine", "P4|P4||24100 ", "P2|P2|alfa libri|ROMA", "P3|P3|Beta|TORINO",
                                   "fine|fine|Finto|", "P1|P1|Zeta bis|BERGAMO", "P1|P1|Zeta editore|20100 MILANO"));
    EXPECT_EQ(f.db->statements.front(), " SELECT * FROM  VLX_pro  order by descriz ");
    // Panel hidden and Cerca disabled while the list stood, both back afterwards.
    EXPECT_THAT(f.op.panelShownAtList, ElementsAre(false));
    EXPECT_THAT(f.op.cercaEnabledAtList, ElementsAre(false));
    EXPECT_TRUE(f.session.comandiVisible);
    EXPECT_TRUE(f.session.cmdCercaEnabled);
    EXPECT_THAT(f.op.messages(), IsEmpty());
    EXPECT_EQ(f.rows("VLX_pro").size(), 6u) << "the two producers without a code are gone";
    EXPECT_EQ(f.rows("VLX_ART").size(), 6u);
}

// Fine, a producer coded fine, or no choice close the list; after either refusal the list is shown
// again, so those cases end with a Fine pick and pickRequests matches picks. A producer with no
// articles is reported after both questions and nothing is deleted.
TEST(ElencoProduttori, CloseItemRefusalsAndProducerWithoutArticles) {
    struct Case {
        const char* name;
        std::vector<std::string> picks;
        std::vector<Answer> answers;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases{
        {"a producer coded FINE closes the list", {"fine"}, {}, {}},
        {"no choice closes the list", {""}, {}, {}},
        {"no to the first question", {"P2", "Fine"}, {Answer::No}, {kFirstQuestion("alfa libri", "P2")}},
        {"no to the second question",
         {"P2", "Fine"},
         {Answer::Yes, Answer::No},
         {kFirstQuestion("alfa libri", "P2"), kSecondQuestion}},
        {"producer without articles",
         {"P3", "Fine"},
         {Answer::Yes, Answer::Yes},
         {kFirstQuestion("Beta", "P3"), kSecondQuestion, "Produttore senza articoli inseriti."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(producerTables(), producerRows());
        for (const std::string& p : c.picks) f.op.pick(p);
        for (Answer a : c.answers) f.op.answer(a);
        EXPECT_EQ(f.press("canprod").outcome, ops::Outcome::Completed);
        EXPECT_THAT(f.op.messages(), ElementsAreArray(c.messages));
        EXPECT_TRUE(f.op.allAnswersUsed());
        EXPECT_EQ(f.op.pickRequests().size(), c.picks.size()) << "the list stays after a refusal";
        EXPECT_EQ(f.rows("VLX_pro").size(), 6u);
        EXPECT_EQ(f.rows("VLX_ART").size(), 6u);
        EXPECT_TRUE(f.session.comandiVisible);
        EXPECT_TRUE(f.session.cmdCercaEnabled);
    }
}

// P1 is picked from the list, whose first P1 item is Zeta bis, so the question names it; the
// deletion then removes A1, A2 and A3 with their rows in code order and at last the first P1 row
// of the table, Zeta editore.
TEST(EliminaProduttore, DeletesArticlesInCodeOrderWithTheirCascadeThenTheProducer) {
    Fixture f(producerTables(), producerRows());
    f.op.pick("P1").answer(Answer::Yes).answer(Answer::Yes);
    EXPECT_EQ(f.press("canprod").outcome, ops::Outcome::Completed);
    EXPECT_THAT(f.op.messages(),
                ElementsAre(kFirstQuestion("Zeta bis", "P1"), kSecondQuestion, "Elaborazione conclusa"));
    EXPECT_EQ(f.op.pickRequests().size(), 1u) << "the panel returns after a deletion";
    EXPECT_THAT(f.rows("VLX_pro"),
                UnorderedElementsAreArray({"P2|alfa libri|0|ROMA", "P3|Beta|<null>|TORINO", "fine|Finto|00000|<null>",
                                           "P4|<null>|24100|<null>", "P1|Zeta bis||BERGAMO"}))
        << "the first producer row with the code goes";
    EXPECT_THAT(f.rows("VLX_ART"), ElementsAre("B1|Altro|P2", "|Vuoto|P4", "<null>|Nullo|P4"));
    EXPECT_THAT(f.rows("VLX_01C"), ElementsAre("B1|m", "|m"));
    EXPECT_THAT(f.rows("VLX_bca"), ElementsAre("B1|8002", "|8003"));
    std::vector<std::string> movements = f.db->on("VLX_01C");
    EXPECT_THAT(movements, ElementsAre(" SELECT * FROM  VLX_01C  WHERE CODICE = \"A1\"",
                                       " SELECT * FROM  VLX_01C  WHERE CODICE = \"A2\"",
                                       " SELECT * FROM  VLX_01C  WHERE CODICE = \"A3\""));
    EXPECT_THAT(f.db->statements,
                testing::Contains(" SELECT * FROM  VLX_art  WHERE CODICEPRO = \"P1\" ORDER BY CODICE "));
    // The producer row is deleted last, after all its articles.
    EXPECT_EQ(f.db->statements.back(), " SELECT * FROM  VLX_pro  WHERE CODICE = \"P1\"");
    EXPECT_TRUE(f.session.comandiVisible);
    EXPECT_TRUE(f.session.cmdCercaEnabled);
    EXPECT_EQ(f.session.focus, "CMDcerca");
    f.expectSound();
}

// Articles without a code delete nothing but their own row: the rows with an empty key belong to no article.
TEST(EliminaProduttore, ArticlesWithoutCodeDeleteOnlyThemselves) {
    // P4's two articles have an empty and a Null code: both rows go, but no cascade statement is
    // issued, so the rows keyed "" in VLX_01C and VLX_bca stay.
    Fixture f(producerTables(), producerRows());
    f.op.pick("P4").answer(Answer::Yes).answer(Answer::Yes);
    EXPECT_EQ(f.press("canprod").outcome, ops::Outcome::Completed);
    EXPECT_EQ(f.op.messages().back(), "Elaborazione conclusa");
    EXPECT_EQ(f.rows("VLX_ART").size(), 4u);
    EXPECT_THAT(f.rows("VLX_01C"), testing::Contains("|m"));
    EXPECT_THAT(f.rows("VLX_bca"), testing::Contains("|8003"));
    EXPECT_THAT(f.db->on("VLX_01C"), IsEmpty());
    f.expectSound();
}

TEST(EliminaProduttore, EmptyProducersUnknownChoiceAndFailure) {
    {
        // With no producers the list is never shown and the operator only gets the message.
        Fixture f(producerTables(), {});
        EXPECT_EQ(f.press("canprod").outcome, ops::Outcome::Completed);
        EXPECT_THAT(f.op.messages(), ElementsAre("Archivio produttori vuoto."));
        EXPECT_THAT(f.op.pickRequests(), IsEmpty());
        EXPECT_TRUE(f.session.cmdCercaEnabled);
    }
    {
        Fixture f(producerTables(), producerRows());
        // The scripted operator throws Unanswered for this pick and the exception leaves press,
        // yet busy is still cleared.
        f.op.pick("NOPE");
        EXPECT_THROW(f.press("canprod"), shell::Unanswered);
        EXPECT_FALSE(f.session.busy);
    }
    {
        Fixture f(producerTables(), producerRows());
        f.db->faults.failDelete = 4;  // two producers without code, A1's movements, then A1's barcode
        f.op.pick("P1").answer(Answer::Yes).answer(Answer::Yes);
        ops::PressResult r = f.press("canprod");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_THAT(f.op.messages().back(), testing::StartsWith("Errore di run-time '3260'"));
        // The failure hits A1's cascade, so no article row and no coded producer row is gone; the
        // 6 producers are those left once the codeless ones went.
        EXPECT_EQ(f.rows("VLX_ART").size(), 6u) << "no article row goes before its cascade has finished";
        EXPECT_EQ(f.rows("VLX_pro").size(), 6u);
        EXPECT_TRUE(f.session.comandiVisible);
        EXPECT_TRUE(f.session.cmdCercaEnabled);
    }
}

TEST(MasterDataOperations, RunOnJet3Archives) {
    // The producer deletion gives the same result on a Jet3 file.
    Fixture f(producerTables(), producerRows(), jet::JetVersion::Jet3);
    f.op.pick("P1").answer(Answer::Yes).answer(Answer::Yes);
    EXPECT_EQ(f.press("canprod").outcome, ops::Outcome::Completed);
    EXPECT_THAT(f.rows("VLX_ART"), ElementsAre("B1|Altro|P2", "|Vuoto|P4", "<null>|Nullo|P4"));
    f.expectSound();
}

}  // namespace
