// The catalogue update, the supplier code from the catalogue and the supplier-specific codes from a multi-code
// archive, driven through the operator interface on generated installations of both file versions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "jet/ExternalReaders.h"
#include "jet/Jet.h"
#include "ops/Commands.h"
#include "ops/catalogue/AggiornaCatalogo.h"
#include "shell/ArchiveSelection.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
namespace t = archive::tables;
using archive::Value;
using shell::Answer;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Compared as whole strings, including the two trailing spaces.
const std::string kQuestion = "Confermare l'aggiornamento  ";
const std::string kDone = "ELABORAZIONE CONCLUSA";
// Separator between the parts of the status lines checked below.
const std::string kBlanks(20, ' ');
// A default Value is Null.
const Value kNull;

using Fields = std::vector<std::pair<std::string, Value>>;

std::shared_ptr<archive::Database> openFile(const fs::path& p, const std::string& password) {
    // The database name is left empty; the connect string carries both the path and the password.
    return archive::Engine::instance().openDatabase("", false, false, shell::connectString(p.string(), password));
}

// One addNew/update per row. Fields a row does not name keep whatever the table gives them.
void addRows(const fs::path& file, const std::string& password, const std::string& table,
             const std::vector<Fields>& rows) {
    auto db = openFile(file, password);
    auto rs = db->openRecordset(" SELECT * FROM " + table);
    for (const Fields& row : rows) {
        rs->addNew();
        for (const auto& [name, value] : row) rs->setField(name, value);
        rs->update();
    }
    rs->close();
    db->close();
}

void emptyTable(const fs::path& file, const std::string& password, const std::string& table) {
    auto db = openFile(file, password);
    // Clears every row, so the test controls the table's whole content.
    db->execute("DELETE * FROM " + table);
    db->close();
}

// Each live row as its fields' texts joined by '|' ("<null>" for Null), in the engine's order or sorted.
std::vector<std::string> rows(const fs::path& file, const std::string& password, const std::string& sql,
                              const std::vector<std::string>& fields) {
    // With an empty field list each row yields an empty string; callers use this only to count
    // rows.
    auto db = openFile(file, password);
    auto rs = db->openRecordset(sql);
    std::vector<std::string> out;
    for (; !rs->eof(); rs->moveNext()) {
        std::string line;
        for (const std::string& f : fields) {
            Value v = rs->field(f);
            line += (line.empty() ? "" : "|") + (v.isNull() ? std::string("<null>") : archive::textOf(v));
        }
        out.push_back(line);
    }
    db->close();
    return out;
}

// Sorted by code and supplier so that comparisons do not depend on the engine's order. CODBASE
// comes last, which the tests read as the number or code written.
std::vector<std::string> orders(const fs::path& shop) {
    auto r =
        rows(shop, t::kShopPassword, " SELECT * FROM VLX_ORD ORDER BY CODICE, FORNIT",
             {t::ord::kCodice, t::ord::kFornit, t::ord::kQuantita, t::ord::kQuant, t::ord::kMaga, t::ord::kCodBase});
    return r;
}

// The file passes the engine's integrity check and mdbtools exports every row of each named table.
void expectSound(const fs::path& file, const std::string& password, const std::vector<std::string>& tables) {
    SCOPED_TRACE(file.string());
    {
        jet::OpenOptions options;
        options.password = password;
        auto db = jet::Database::open(file.string(), options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto report = db.value()->check();
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        for (const auto& problem : report.value().problems) ADD_FAILURE() << problem;
    }
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        // mdb-export prints a header line and then one line per row, so its newline count minus
        // one must equal the engine's row count.
        const long count = static_cast<long>(rows(file, password, " SELECT * FROM " + table, {}).size());
        auto exported = external::mdbExport(file, table);
        ASSERT_EQ(exported.exitCode, 0);
        EXPECT_EQ(std::count(exported.text.begin(), exported.text.end(), '\n') - 1, count);
    }
}

// A generated installation in its own scratch folder, removed when the test ends.
class CatalogueTest : public ::testing::Test {
protected:
    // The session is reset first so the files are released before their folders are removed;
    // errors from remove_all are swallowed through ec.
    void TearDown() override {
        session = shell::Session{};
        for (const fs::path& dir : m_dirs) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }

    // Each installation gets its own scratch folder, remembered for TearDown.
    sample::SampleManifest install(long articles, jet::JetVersion version = jet::JetVersion::Jet4) {
        sample::SampleOptions o;
        o.articles = articles;
        o.version = version;
        m_dirs.push_back(testpaths::scratch("inst"));
        auto m = sample::makeInstallation(m_dirs.back(), o);
        EXPECT_TRUE(m.isOk()) << m.status().toString();
        return *m;
    }

    // "Cerca archivio" on the shop archive, as the operator does it.
    void select(const sample::SampleManifest& m) {
        shell::ScriptedOperator op;
        op.file(m.shopArchive.string());
        ASSERT_EQ(ops::press(session, op, "CMDcerca").outcome, ops::Outcome::Completed);
    }

    // Presses a button with the operator given; the statuses written are kept in `statuses`.
    ops::PressResult press(shell::ScriptedOperator& op, const std::string& control) {
        // Statuses are cleared on each press. A status is recorded only when it differs from the
        // last one kept, so repeated DoEvents calls do not duplicate entries.
        statuses.clear();
        op.onDoEvents([&] {
            if (statuses.empty() || statuses.back() != op.status()) statuses.push_back(op.status());
        });
        return ops::press(session, op, control);
    }

    // Lets go of every file the session holds, so the test can read them.
    void release() { session = shell::Session{}; }

    // Assigning a fresh Session here (release) drops every file it holds.
    shell::Session session;
    std::vector<std::string> statuses;

private:
    std::vector<fs::path> m_dirs;
};

const std::vector<std::string> kShopTables{t::art::kTable, t::ord::kTable};
const std::vector<std::string> kCatalogueTables{t::cat::kTable};

// ---- Catalogue update from a publisher's title list ----

std::string publisherForm(const std::string& title) {
    // The title in the form the publisher list stores it, produced by criptapwd with the key
    // kCifraChiaveTitolo.
    return shell::criptapwd(title, std::to_string(ops::kCifraChiaveTitolo), true);
}

Fields title(const Value& code, const std::string& readable, const std::string& author = "AUTORE",
             const Value& price = Value(12.5), const std::string& publisher = "EDITRICE") {
    // One ARCHIVIO row: code, stored title, author, price and publisher, with defaults for the
    // last three.
    return {{t::archivio::kCodInt, code},
            {t::archivio::kTitOpe, Value(publisherForm(readable))},
            {t::archivio::kAut001, Value(author)},
            {t::archivio::kPreVen, price},
            {t::archivio::kDesEdi, Value(publisher)}};
}

// The order of these fields is the order of the parts in the expected catalogue lines.
const std::vector<std::string> kCatalogueFields{t::cat::kCodiceCasa, t::cat::kBc,     t::cat::kCodiceFornitore,
                                                t::cat::kProg,       t::cat::kPrezzo, t::cat::kTitolo,
                                                t::cat::kAutore,     t::cat::kEditore};

TEST_F(CatalogueTest, CatalogueUpdateAddsAndRefreshesTitlesAndNumbersTheirOrderRows) {
    const std::string longTitle(70, 'T');
    const std::string longName = "NOME LUNGO OLTRE I VENTICINQUE CARATTERI";
    // The same scenario runs on both file versions, each with a new installation.
    for (jet::JetVersion version : {jet::JetVersion::Jet4, jet::JetVersion::Jet3}) {
        SCOPED_TRACE(version == jet::JetVersion::Jet4 ? "Jet 4" : "Jet 3");
        sample::SampleManifest m = install(0, version);
        // A1 matches by publisher code and A2 by barcode. A3 has no supplier. A4 and A5 share code
        // ...80 through different fields.
        addRows(
            m.shopArchive, t::kShopPassword, t::art::kTable,
            {{{t::art::kCodice, Value("A1")},
              {t::art::kCodiceCasa, Value("9788800000011")},
              {t::art::kCodiceFo, Value("F1")}},
             {{t::art::kCodice, Value("A2")}, {t::art::kBc, Value("9788800000028")}, {t::art::kCodiceFo, Value("F2")}},
             {{t::art::kCodice, Value("A3")}, {t::art::kCodiceCasa, Value("9788800000035")}},
             // One code, two articles: the one first in the engine's order is served, whichever field matched.
             {{t::art::kCodice, Value("A4")}, {t::art::kBc, Value("9788800000080")}, {t::art::kCodiceFo, Value("F4")}},
             {{t::art::kCodice, Value("A5")},
              {t::art::kCodiceCasa, Value("9788800000080")},
              {t::art::kCodiceFo, Value("F5")}}});
        // An existing order row for A2, so the test can see that its quantities, warehouse and
        // supplier are kept and only CODBASE changes.
        addRows(m.shopArchive, t::kShopPassword, t::ord::kTable,
                {{{t::ord::kCodice, Value("A2")},
                  {t::ord::kFornit, Value("F2")},
                  {t::ord::kQuantita, Value(5)},
                  {t::ord::kQuant, Value(2)},
                  {t::ord::kMaga, Value("NE")},
                  {t::ord::kCodBase, Value("OLD")}}});
        // VECCHIO matches TITOLO NOTO only by barcode and holds the highest number, 70000. MARCATO
        // has a lower number and PROG 2007.
        addRows(m.catalogue, t::kCataloguePassword, t::cat::kTable,
                {{{t::cat::kTitolo, Value("VECCHIO")},
                  {t::cat::kPrezzo, Value(9)},
                  {t::cat::kCodiceCasa, Value("X")},
                  {t::cat::kBc, Value("9788800000028")},
                  {t::cat::kCodiceFornitore, Value(int64_t{70000})},
                  {t::cat::kProg, Value(0)}},
                 {{t::cat::kTitolo, Value("MARCATO")},
                  {t::cat::kCodiceCasa, Value("Y")},
                  {t::cat::kBc, Value("9788800000042")},
                  {t::cat::kCodiceFornitore, Value(int64_t{100})},
                  {t::cat::kProg, Value(2007)}}});
        // Nine titles. One has a Null code and one an empty code, and neither reaches the
        // catalogue. One code has surrounding blanks and a Null price. One code has 12 characters,
        // with title and names longer than their fields. The rest match rows already planted.
        addRows(m.publisherList, t::kShopPassword, t::archivio::kTable,
                {title(Value("9788800000011"), "PRIMO TITOLO"),
                 title(Value("9788800000028"), "TITOLO NOTO", "A", Value(99.0)), title(kNull, "SENZA CODICE"),
                 title(Value(""), "CODICE VUOTO"), title(Value(" 9788800000059 "), "CON SPAZI", "B", kNull),
                 title(Value("978880000006"), longTitle, longName, Value(1.0), longName),
                 title(Value("9788800000035"), "SENZA FORNITORE"), title(Value("9788800000042"), "GIA MARCATO"),
                 title(Value("9788800000080"), "CONTESO")});

        select(m);
        shell::ScriptedOperator op;
        op.file(m.publisherList.string()).answer(Answer::Yes);
        ASSERT_EQ(press(op, "catalogorcs").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
        const shell::Message& question = op.messageBoxes().at(0);
        EXPECT_EQ(question.buttons, shell::Buttons::YesNo);
        EXPECT_EQ(question.icon, shell::Icon::Information);
        EXPECT_EQ(question.defaultButton, 1);
        const shell::FileRequest& dialog = op.fileRequests().at(0);
        EXPECT_EQ(dialog.title, "Selezionare l'archivio RCS");
        EXPECT_EQ(dialog.filter, "File dati (rcs.mdb)|rcs.mdb|");
        EXPECT_EQ(dialog.defaultExtension, "mdb");
        EXPECT_EQ(dialog.fileName, "rcs");
        EXPECT_EQ(op.status(), "");
        // One status per title; the first three are checked.
        ASSERT_GE(statuses.size(), 8u);
        // The running number shows the highest number given so far; the title as the publisher stores it.
        EXPECT_EQ(statuses[0], "9788800000011" + kBlanks + "70000" + kBlanks + publisherForm("PRIMO TITOLO"));
        // The Null-code title is the third status: no code in front, and 70001 as the highest
        // number so far.
        EXPECT_EQ(statuses[2], kBlanks + "70001" + kBlanks + publisherForm("SENZA CODICE"));
        EXPECT_EQ(session.STRINGA_ARK, m.publisherList.string());
        // After a completed update, the session still holds the title list.
        EXPECT_TRUE(session.ARKDATIimpo) << "the title list stays open";
        release();

        // New numbers continue above the highest in the catalogue; each order row gets its own title's number.
        const std::string cut55 = longTitle.substr(0, 55), cut25 = longName.substr(0, 25);
        // The existing rows are refreshed by code and barcode: VECCHIO keeps its title and price 9
        // although TITOLO NOTO says 99, its PROG goes from 0 to 2008, and MARCATO keeps 2007. New
        // rows take 70001 onward. The bladed code is stored as it stands, a Null price becomes 0,
        // and the 12-character code leaves the barcode Null. The title is cut to 55 characters and
        // the names to 25.
        EXPECT_THAT(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", kCatalogueFields),
                    ElementsAre("9788800000028|9788800000028|70000|2008|9|VECCHIO|<null>|<null>",
                                "9788800000042|9788800000042|100|2007|<null>|MARCATO|<null>|<null>",
                                "9788800000011|9788800000011|70001|2008|12.5|PRIMO TITOLO|AUTORE|EDITRICE",
                                " 9788800000059 | 9788800000059 |70002|2008|0|CON SPAZI|B|EDITRICE",
                                "978880000006|<null>|70003|2008|1|" + cut55 + "|" + cut25 + "|" + cut25,
                                "9788800000035|9788800000035|70004|2008|12.5|SENZA FORNITORE|AUTORE|EDITRICE",
                                "9788800000080|9788800000080|70005|2008|12.5|CONTESO|AUTORE|EDITRICE"));
        // A1 gains a new order row with defaults 0, 0, DP. A2's existing row takes VECCHIO's 70000
        // and keeps 5, 2, NE. A3 has no supplier. Of A4 and A5 only A4, first in engine order,
        // gets 70005.
        EXPECT_THAT(orders(m.shopArchive),
                    ElementsAre("A1|F1|0|0|DP|70001", "A2|F2|5|2|NE|70000", "A4|F4|0|0|DP|70005"));
        expectSound(m.shopArchive, t::kShopPassword, kShopTables);
        expectSound(m.catalogue, t::kCataloguePassword, kCatalogueTables);

        // A second run finds the titles by barcode, except the one without: it is added again, with a new number.
        select(m);
        shell::ScriptedOperator again;
        again.file(m.publisherList.string()).answer(Answer::Yes);
        ASSERT_EQ(press(again, "catalogorcs").outcome, ops::Outcome::Completed);
        release();
        auto numbers = rows(m.catalogue, t::kCataloguePassword,
                            " SELECT * FROM VLX_CAT WHERE CODICECASA = \"978880000006\"", {t::cat::kCodiceFornitore});
        // Only the 12-character code is added a second time, because its barcode is Null and the
        // barcode lookup misses it. It takes 70006, the next above the highest.
        EXPECT_THAT(numbers, ElementsAre("70003", "70006"));
        // Seven rows after the first run plus the one re-added row.
        EXPECT_EQ(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {}).size(), 8u);
        EXPECT_THAT(orders(m.shopArchive),
                    ElementsAre("A1|F1|0|0|DP|70001", "A2|F2|5|2|NE|70000", "A4|F4|0|0|DP|70005"));
        expectSound(m.catalogue, t::kCataloguePassword, kCatalogueTables);
    }
}

TEST_F(CatalogueTest, CatalogueUpdateNumbersNewTitlesFromTheFirstNumberOfAnEmptyCatalogue) {
    sample::SampleManifest m = install(0);
    addRows(m.shopArchive, t::kShopPassword, t::art::kTable,
            {{{t::art::kCodice, Value("A1")},
              {t::art::kCodiceCasa, Value("9788800000011")},
              {t::art::kCodiceFo, Value("F1")}}});
    addRows(m.publisherList, t::kShopPassword, t::archivio::kTable,
            {title(Value("9788800000011"), "UNO"), title(Value("9788800000028"), "DUE")});
    select(m);
    shell::ScriptedOperator op;
    op.file(m.publisherList.string()).answer(Answer::Yes);
    ASSERT_EQ(press(op, "catalogorcs").outcome, ops::Outcome::Completed);
    release();
    // With no catalogue rows, numbering starts at 64392 and goes up by one per new title.
    EXPECT_THAT(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {t::cat::kCodiceFornitore}),
                ElementsAre("64392", "64393"));
    EXPECT_THAT(orders(m.shopArchive), ElementsAre("A1|F1|0|0|DP|64392"));
}

TEST_F(CatalogueTest, CatalogueUpdateCancelledOrDeclinedChangesNothing) {
    sample::SampleManifest m = install(40);
    const auto catalogueBefore = rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", kCatalogueFields);
    const auto ordersBefore = orders(m.shopArchive);
    select(m);
    {
        shell::ScriptedOperator op;
        op.file("");
        // The focus is moved elsewhere so the test can see the cancel put it back on the pressed
        // button.
        session.focus = "CMDcerca";
        EXPECT_EQ(press(op, "catalogorcs").outcome, ops::Outcome::Completed);
        // A cancelled dialog ends the press with no message, an emptied path and no source file
        // held.
        EXPECT_TRUE(op.messages().empty());
        EXPECT_EQ(session.focus, "catalogorcs");
        EXPECT_EQ(session.STRINGA_ARK, "");
        EXPECT_FALSE(session.ARKDATIimpo);
        // The guard of the supplier-code button now answers by the emptied path.
        shell::ScriptedOperator guarded;
        // The supplier-code button checks the path that the cancel emptied, so it is refused
        // without asking.
        EXPECT_EQ(press(guarded, "codicedacatalogo").outcome, ops::Outcome::Refused);
    }
    {
        shell::ScriptedOperator op;
        op.file(m.publisherList.string()).answer(Answer::No);
        EXPECT_EQ(press(op, "catalogorcs").outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion));
        // When the question is declined, the title list opened for it is closed again.
        EXPECT_FALSE(session.ARKDATIimpo) << "the title list is closed again";
        EXPECT_TRUE(op.allAnswersUsed());
    }
    release();
    // Neither the cancel nor the No changed the catalogue or the order rows.
    EXPECT_EQ(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", kCatalogueFields), catalogueBefore);
    EXPECT_EQ(orders(m.shopArchive), ordersBefore);
}

TEST_F(CatalogueTest, CatalogueUpdateStopsWithTheEnginesErrorOnBadFiles) {
    sample::SampleManifest m = install(0);
    const fs::path other = m.root / "altro";
    fs::create_directories(other / "wrongpassword");
    fs::create_directories(other / "notable");
    // Copied under the title list's file name so the dialog filter accepts it; it needs the
    // catalogue password, which the update does not use for this file.
    fs::copy_file(m.catalogue, other / "wrongpassword" / "rcs.mdb");  // saved with the catalogue's password
    fs::copy_file(m.multiCodes, other / "notable" / "rcs.mdb");       // no ARCHIVIO
    addRows(m.publisherList, t::kShopPassword, t::archivio::kTable,
            {title(Value("9788800000011"), "BUONO"),
             {{t::archivio::kCodInt, Value("9788800000028")}, {t::archivio::kTitOpe, Value("RIGA\x01")}}});
    struct Case {
        fs::path file;
        int error;
        std::vector<std::string> messagesBefore;
    };
    const std::vector<Case> cases{
        {other / "wrongpassword" / "rcs.mdb", 3031, {}},
        {other / "notable" / "rcs.mdb", 3078, {kQuestion}},
        // A title character the shift takes below code 0 ends the update there; the row before stays written.
        {m.publisherList, 5, {kQuestion}},
    };
    select(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        shell::ScriptedOperator op;
        op.file(c.file.string()).answer(Answer::Yes);
        ops::PressResult r = press(op, "catalogorcs");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, c.error);
        std::vector<std::string> expected = c.messagesBefore;
        // A failure appends the error text built from the engine's number and text as the last
        // message.
        expected.push_back(ops::errorMessage(r.errorNumber, r.errorText));
        EXPECT_EQ(op.messages(), expected);
        // After a failure the session keeps its commands enabled and its archive open, so the next
        // case can press again.
        EXPECT_TRUE(session.comandiEnabled && session.archiveOpen());
    }
    release();
    // Only BUONO from the failing list is written; the two other files failed before any row.
    EXPECT_THAT(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {t::cat::kTitolo}),
                ElementsAre("BUONO"));
    expectSound(m.catalogue, t::kCataloguePassword, kCatalogueTables);

    // Without the catalogue at its fixed place the update stops after the question.
    fs::remove(m.catalogue);
    select(m);
    shell::ScriptedOperator op;
    op.file(m.publisherList.string()).answer(Answer::Yes);
    ops::PressResult r = press(op, "catalogorcs");
    EXPECT_EQ(r.errorNumber, 3024);
    EXPECT_THAT(op.messages().front(), kQuestion);
}

TEST_F(CatalogueTest, CatalogueUpdateOfAnEmptyTitleListOnlyWarns) {
    sample::SampleManifest m = install(0);
    select(m);
    shell::ScriptedOperator op;
    op.file(m.publisherList.string()).answer(Answer::Yes);
    EXPECT_EQ(press(op, "catalogorcs").outcome, ops::Outcome::Completed);
    // An empty title list warns after the question and adds nothing.
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, "Attenzione: archivio articoli vuoto."));
}

// ---- Supplier article code from the catalogue ----

TEST_F(CatalogueTest, SupplierCodeFromCatalogueWritesNumbersAndFillsBarcodes) {
    // Runs on both file versions, each with a fresh installation.
    for (jet::JetVersion version : {jet::JetVersion::Jet4, jet::JetVersion::Jet3}) {
        SCOPED_TRACE(version == jet::JetVersion::Jet4 ? "Jet 4" : "Jet 3");
        sample::SampleManifest m = install(0, version);
        auto article = [](const char* code, const char* fo, const char* casa, const Value& bc) {
            return Fields{{t::art::kCodice, Value(code)},
                          {t::art::kCodiceFo, Value(fo)},
                          {t::art::kCodiceCasa, Value(casa)},
                          {t::art::kBc, bc}};
        };
        addRows(m.shopArchive, t::kShopPassword, t::art::kTable,
                {article("B7", "F3", "9788800000066", kNull),      // two catalogue rows: the first counts
                 article("B1", "F1", "9788800000011", Value("")),  // looked up by publisher code, barcode filled
                 article("B2", "F1", "9788800000028", Value("9788800000035")),  // looked up by barcode
                 article("B3", "", "9788800000042", kNull),                     // no supplier: not selected
                 article("B4", "F2", "9788800000059", kNull),        // unknown to the catalogue, barcode filled
                 article("B5", "F2", "97888000000AB", kNull),        // not numeric: no barcode
                 article("B6", "F3", "9788800000073", kNull),        // catalogue number Null
                 article("B8", "F1", "97888000", Value("12345"))});  // neither code has 13 characters
        addRows(m.shopArchive, t::kShopPassword, t::ord::kTable,
                {{{t::ord::kCodice, Value("B2")},
                  {t::ord::kFornit, Value("F1")},
                  {t::ord::kQuantita, Value(5)},
                  {t::ord::kQuant, Value(1)},
                  {t::ord::kMaga, Value("NE")},
                  {t::ord::kCodBase, Value("OLD")}}});
        auto entry = [](const char* casa, const Value& number) {
            return Fields{
                {t::cat::kTitolo, Value("T")}, {t::cat::kCodiceCasa, Value(casa)}, {t::cat::kCodiceFornitore, number}};
        };
        // Two catalogue rows for ...66 (601 and 602) and a Null number for ...73; ...28 has 999,
        // which B2's barcode lookup passes over.
        addRows(m.catalogue, t::kCataloguePassword, t::cat::kTable,
                {entry("9788800000011", Value(int64_t{501})), entry("9788800000028", Value(int64_t{999})),
                 entry("9788800000035", Value(int64_t{502})), entry("9788800000042", Value(int64_t{503})),
                 entry("9788800000073", kNull), entry("9788800000066", Value(int64_t{601})),
                 entry("9788800000066", Value(int64_t{602}))});

        select(m);
        shell::ScriptedOperator op;
        op.answer(Answer::Yes);
        ASSERT_EQ(press(op, "codicedacatalogo").outcome, ops::Outcome::Completed)
            << testing::PrintToString(op.messages());
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
        EXPECT_EQ(op.messageBoxes().at(0).defaultButton, 1);
        EXPECT_EQ(op.status(), "");
        // Six articles qualify: B3 lacks a supplier and B8 has no code of 13 characters. B7 was
        // inserted first but shows 5/6, so the walk does not follow insertion order.
        EXPECT_THAT(statuses, testing::Contains("9788800000011" + kBlanks + "B1" + kBlanks + "0/6"));
        EXPECT_THAT(statuses, testing::Contains("9788800000066" + kBlanks + "B7" + kBlanks + "5/6"));
        release();

        // B1 gets 501 through its publisher code and B2 gets 502 through its barcode, with its
        // existing 5, 1, NE kept. B6's Null number leaves CODBASE empty. B7 takes 601. B4 and B5
        // find no catalogue row and get no order row.
        EXPECT_THAT(orders(m.shopArchive),
                    ElementsAre("B1|F1|0|0|DP|501", "B2|F1|5|1|NE|502", "B6|F3|0|0|DP|", "B7|F3|0|0|DP|601"));
        // Empty or Null barcodes take a 13-digit publisher code, even one unknown to the catalogue
        // (B4). B5's letters and B8's short codes leave their barcodes as they were.
        EXPECT_THAT(rows(m.shopArchive, t::kShopPassword, " SELECT * FROM VLX_art ORDER BY CODICE",
                         {t::art::kCodice, t::art::kBc}),
                    ElementsAre("B1|9788800000011", "B2|9788800000035", "B3|<null>", "B4|9788800000059", "B5|<null>",
                                "B6|9788800000073", "B7|9788800000066", "B8|12345"));
        expectSound(m.shopArchive, t::kShopPassword, kShopTables);
    }
}

TEST_F(CatalogueTest, SupplierCodeFromCatalogueAsksFirstAndNeedsTheCatalogue) {
    sample::SampleManifest m = install(40);
    const auto ordersBefore = orders(m.shopArchive);
    // Without the catalogue file, the question is still asked; only a yes reaches the failing
    // open.
    fs::remove(m.catalogue);
    select(m);
    {
        shell::ScriptedOperator op;
        op.answer(Answer::No);
        EXPECT_EQ(press(op, "codicedacatalogo").outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion));
    }
    {
        shell::ScriptedOperator op;
        op.answer(Answer::Yes);
        ops::PressResult r = press(op, "codicedacatalogo");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, 3024);
    }
    release();
    // Neither the No nor the failure touched the order rows.
    EXPECT_EQ(orders(m.shopArchive), ordersBefore);
}

TEST_F(CatalogueTest, SupplierCodeFromCatalogueWithNothingToDoEndsWithItsMessage) {
    sample::SampleManifest m = install(0);
    select(m);
    shell::ScriptedOperator op;
    op.answer(Answer::Yes);
    EXPECT_EQ(press(op, "codicedacatalogo").outcome, ops::Outcome::Completed);
    // With no articles, the run still ends with the closing message rather than a warning.
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
}

// ---- Supplier-specific codes from a multi-code archive ----

TEST_F(CatalogueTest, SpecificCodesGoToTheOrderRowOfTheArticleWithThatPublisherCode) {
    // Runs on both file versions, each with a fresh installation.
    for (jet::JetVersion version : {jet::JetVersion::Jet4, jet::JetVersion::Jet3}) {
        SCOPED_TRACE(version == jet::JetVersion::Jet4 ? "Jet 4" : "Jet 3");
        sample::SampleManifest m = install(0, version);
        auto article = [](const char* code, const char* fo, const char* casa, const char* bc) {
            return Fields{{t::art::kCodice, Value(code)},
                          {t::art::kCodiceFo, Value(fo)},
                          {t::art::kCodiceCasa, Value(casa)},
                          {t::art::kBc, Value(bc)}};
        };
        // C2's publisher code is not numeric and only its barcode is listed in the multi-code
        // file. C5 has no supplier, and C3 already has an order row.
        addRows(m.shopArchive, t::kShopPassword, t::art::kTable,
                {article("C1", "F1", "9788800000011", ""), article("C2", "F1", "X", "9788800000028"),
                 article("C3", "F2", "9788800000035", ""), article("C4", "F2", "9788800000042", ""),
                 article("C5", "", "9788800000059", "")});
        addRows(m.shopArchive, t::kShopPassword, t::ord::kTable,
                {{{t::ord::kCodice, Value("C3")},
                  {t::ord::kFornit, Value("F2")},
                  {t::ord::kQuantita, Value(7)},
                  {t::ord::kQuant, Value(3)},
                  {t::ord::kMaga, Value("NE")},
                  {t::ord::kCodBase, Value("OLD")}}});
        // The generated multi-code rows are removed so that only the rows below count.
        emptyTable(m.multiCodes, t::kShopPassword, t::multi::kTable);
        auto code = [](const Value& id, const char* barcode) {
            return Fields{{t::multi::kId, id}, {t::multi::kBarcode, Value(barcode)}};
        };
        // T1 and T2 share C4's publisher code. S3 has an empty barcode, the Null id matches C3, S5
        // matches an article without a supplier, and S6 matches no article.
        addRows(m.multiCodes, t::kShopPassword, t::multi::kTable,
                {code(Value("T1"), "9788800000042"), code(Value("S1"), "9788800000011"),
                 code(Value("S2"), "9788800000028"),  // only an article's barcode: not found
                 code(Value("S3"), ""), code(kNull, "9788800000035"), code(Value("T2"), "9788800000042"),
                 code(Value("S5"), "9788800000059"), code(Value("S6"), "9788800000066")});

        select(m);
        // The second run picks the same file again and must end in the same state.
        for (int run = 0; run < 2; ++run) {  // the same file can be chosen again
            shell::ScriptedOperator op;
            op.file(m.multiCodes.string());
            ASSERT_EQ(press(op, "aggcodice").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
            EXPECT_THAT(op.messages(), ElementsAre(kDone));
            const shell::FileRequest& dialog = op.fileRequests().at(0);
            EXPECT_EQ(dialog.title, "Selezionare l'archivio per l'aggiornamento dei codice specifici");
            EXPECT_EQ(dialog.filter, "File dati multi.mdb)|multi.mdb|");
            EXPECT_EQ(dialog.fileName, "mdb");
            // The path stays set to the chosen multi-code file after each run.
            EXPECT_EQ(session.STRINGA_ARK, m.multiCodes.string());
            EXPECT_THAT(statuses, testing::Contains("9788800000011" + kBlanks + "9788800000011" + kBlanks));
        }
        release();
        // In barcode order the later of two rows with one barcode stays; a Null code writes the empty text.
        EXPECT_THAT(orders(m.shopArchive), ElementsAre("C1|F1|0|0|DP|S1", "C3|F2|7|3|NE|", "C4|F2|0|0|DP|T2"));
        expectSound(m.shopArchive, t::kShopPassword, kShopTables);
    }
}

TEST_F(CatalogueTest, SpecificCodesCancelledOrFromABadFile) {
    sample::SampleManifest m = install(0);
    const fs::path other = m.root / "altro";
    fs::create_directories(other / "wrongpassword");
    fs::create_directories(other / "notable");
    fs::create_directories(other / "empty");
    fs::copy_file(m.catalogue, other / "wrongpassword" / "multi.mdb");
    // Holds the shop password but has no multi table, so the open passes and the table lookup
    // fails with 3078.
    fs::copy_file(m.publisherList, other / "notable" / "multi.mdb");  // no table multi
    fs::copy_file(m.multiCodes, other / "empty" / "multi.mdb");       // no rows at all
    select(m);
    {
        shell::ScriptedOperator op;
        op.file("");
        EXPECT_EQ(press(op, "aggcodice").outcome, ops::Outcome::Completed);
        // Like the catalogue update, a cancelled dialog gives no message, moves focus to the
        // button and empties the path.
        EXPECT_TRUE(op.messages().empty());
        EXPECT_EQ(session.focus, "aggcodice");
        EXPECT_EQ(session.STRINGA_ARK, "");
    }
    const std::pair<fs::path, int> failures[] = {{other / "wrongpassword" / "multi.mdb", 3031},
                                                 {other / "notable" / "multi.mdb", 3078}};
    for (const auto& [file, error] : failures) {
        shell::ScriptedOperator op;
        op.file(file.string());
        ops::PressResult r = press(op, "aggcodice");
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, error);
    }
    shell::ScriptedOperator op;
    op.file((other / "empty" / "multi.mdb").string());
    EXPECT_EQ(press(op, "aggcodice").outcome, ops::Outcome::Completed);
    // A file with no rows at all still completes with the closing message.
    EXPECT_THAT(op.messages(), ElementsAre(kDone));
}

// ---- The three on generated data, and headless ----

TEST_F(CatalogueTest, GeneratedInstallationRunsAllThreeInTheirPlantedNumbers) {
    // The full chain of three commands on 300 generated articles, for each file version.
    for (jet::JetVersion version : {jet::JetVersion::Jet4, jet::JetVersion::Jet3}) {
        SCOPED_TRACE(version == jet::JetVersion::Jet4 ? "Jet 4" : "Jet 3");
        sample::SampleManifest m = install(300, version);
        const long catalogueBefore =
            static_cast<long>(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {}).size());
        const long ordersBefore = static_cast<long>(orders(m.shopArchive).size());
        select(m);
        shell::ScriptedOperator op;
        op.file(m.publisherList.string()).answer(Answer::Yes);
        ASSERT_EQ(press(op, "catalogorcs").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
        release();
        const long catalogueAfter =
            static_cast<long>(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {}).size());
        // The growth of the catalogue and of the order rows must match what the generator planted.
        EXPECT_EQ(catalogueAfter - catalogueBefore, m.situation("publisherList.newCatalogueRows"));
        EXPECT_EQ(static_cast<long>(orders(m.shopArchive).size()) - ordersBefore,
                  m.situation("publisherList.orderRowsCreated"));
        EXPECT_GT(m.situation("publisherList.orderRowsCreated"), 0);

        // Titles arrive readable: every title added for an article of the archive is its description.
        std::map<std::string, std::string> descriptions;
        for (const std::string& r :
             rows(m.shopArchive, t::kShopPassword, " SELECT * FROM VLX_art", {t::art::kCodiceCasa, t::art::kDescriz}))
            descriptions[r.substr(0, r.find('|'))] = r.substr(r.find('|') + 1);
        long compared = 0;
        std::set<std::string> numbers;
        for (const std::string& r : rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT",
                                         {t::cat::kCodiceCasa, t::cat::kCodiceFornitore, t::cat::kTitolo})) {
            const size_t a = r.find('|'), b = r.find('|', a + 1);
            const std::string casa = r.substr(0, a), number = r.substr(a + 1, b - a - 1), titolo = r.substr(b + 1);
            // Every catalogue number must be distinct, across old and new rows alike.
            EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " given twice";
            // Only rows numbered above kNumeroCatalogoBase whose publisher code belongs to an
            // article are compared. Their title must be the article's description cut to 55
            // characters, which shows the stored form was turned back into readable text.
            if (std::stol(number) > ops::kNumeroCatalogoBase && descriptions.count(casa)) {
                EXPECT_EQ(titolo, descriptions[casa].substr(0, 55));
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);

        select(m);
        shell::ScriptedOperator supplier;
        supplier.answer(Answer::Yes);
        ASSERT_EQ(press(supplier, "codicedacatalogo").outcome, ops::Outcome::Completed);
        shell::ScriptedOperator multi;
        multi.file(m.multiCodes.string());
        ASSERT_EQ(press(multi, "aggcodice").outcome, ops::Outcome::Completed);
        release();
        // Every code of the multi-code file whose article has a supplier ends up in that article's order row.
        const auto after = orders(m.shopArchive);
        // Counts order rows whose CODBASE starts with M, the first letter of the generated
        // multi-code ids.
        const long withMultiCode = std::count_if(after.begin(), after.end(), [](const std::string& r) {
            return r.substr(r.rfind('|') + 1).rfind('M', 0) == 0;
        });
        // Those rows must equal the multi-code rows created plus those updated.
        EXPECT_EQ(withMultiCode, m.situation("multi.orderRowsCreated") + m.situation("multi.orderRowsUpdated"));
        expectSound(m.shopArchive, t::kShopPassword, kShopTables);
        expectSound(m.catalogue, t::kCataloguePassword, kCatalogueTables);
        expectSound(m.publisherList, t::kShopPassword, {t::archivio::kTable});
        expectSound(m.multiCodes, t::kShopPassword, {t::multi::kTable});
    }
}

TEST_F(CatalogueTest, CommandLineRunsTheCatalogueUpdateHeadless) {
    sample::SampleManifest m = install(60);
    const fs::path cli = testpaths::binaryDir() / "cli" / "vorlix-cli";
    const long before =
        static_cast<long>(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {}).size());
    // The command-line tool takes the archive, the file for the dialog and the answer as options,
    // and writes the dialog, the question and each message as transcript lines.
    auto ran = external::run(external::quote(cli.string()) + " run catalogorcs --archive " +
                             external::quote(m.shopArchive.string()) + " --file " +
                             external::quote(m.publisherList.string()) + " --answer yes");
    EXPECT_EQ(ran.exitCode, 0) << ran.text;
    EXPECT_THAT(ran.text, testing::HasSubstr("FILE: Selezionare l'archivio RCS [File dati (rcs.mdb)|rcs.mdb|]"));
    EXPECT_THAT(ran.text, testing::HasSubstr(kQuestion + " [Yes/No] -> yes"));
    EXPECT_THAT(ran.text, testing::HasSubstr("MESSAGE: " + kDone + " [OK]"));
    const long after = static_cast<long>(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {}).size());
    EXPECT_EQ(after - before, m.situation("publisherList.newCatalogueRows"));

    // An unanswered question ends the run as a usage error, with nothing written.
    auto unanswered =
        external::run(external::quote(cli.string()) + " run catalogorcs --archive " +
                      external::quote(m.shopArchive.string()) + " --file " + external::quote(m.publisherList.string()));
    // Without --answer the question cannot be answered: the run exits with 2 and the catalogue
    // keeps its row count.
    EXPECT_EQ(unanswered.exitCode, 2);
    EXPECT_EQ(static_cast<long>(rows(m.catalogue, t::kCataloguePassword, " SELECT * FROM VLX_CAT", {}).size()), after);
}

}  // namespace
