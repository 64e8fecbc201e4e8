// The archive selection and the barcode check on generated installations, through the operator interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/Commands.h"
#include "shell/ArchiveSelection.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
namespace bca = archive::tables::bca;
using archive::Value;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The only message a completed archive selection shows; the selection test expects exactly this
// one.
const std::string kReminder =
    "PRIMA DI PROCEDERE CON LE ELABORAZIONI E' OPPORTUNO EFFETTUARE UNA COPIA DEGLIA ARCHIVI.";
// The closing message of a completed barcode check. The generated-data test counts every message
// before it as one reported repeat.
const std::string kDone = "ELABORAZIONE CONCLUSA.";

// Builds a new installation in a scratch directory with `articles` generated articles (none by
// default); a failed build is reported with its status text.
sample::SampleManifest install(long articles = 0) {
    sample::SampleOptions o;
    o.articles = articles;
    auto m = sample::makeInstallation(testpaths::scratch("inst"), o);
    EXPECT_TRUE(m.isOk()) << m.status().toString();
    return *m;
}

// Opens the shop archive through the engine with the shop password in the connect string, so these
// helpers read and write the same tables the operations use.
std::shared_ptr<archive::Database> openShop(const fs::path& p) {
    return archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(p.string(), archive::tables::kShopPassword));
}

using Fields = std::vector<std::pair<std::string, Value>>;

// Appends each row with addNew, setField and update on a recordset over the whole table; only the
// named fields are set, and the recordset is closed before its database.
void addRows(const fs::path& shop, const std::string& table, const std::vector<Fields>& rows) {
    auto db = openShop(shop);
    auto rs = db->openRecordset(" SELECT * FROM " + table);
    for (const Fields& row : rows) {
        rs->addNew();
        for (const auto& [name, value] : row) rs->setField(name, value);
        rs->update();
    }
    rs->close();
    db->close();
}

// Live rows' values of one field, in the engine's order ("<null>" for Null).
std::vector<std::string> column(const fs::path& shop, const std::string& table, const std::string& field) {
    auto db = openShop(shop);
    auto rs = db->openRecordset(" SELECT * FROM " + table);
    std::vector<std::string> out;
    // Walks to end of file; a Null becomes "<null>" so it stays distinct from an empty text.
    for (; !rs->eof(); rs->moveNext()) {
        Value v = rs->field(field);
        out.push_back(v.isNull() ? "<null>" : archive::textOf(v));
    }
    db->close();
    return out;
}

// Selects the archive through "Cerca archivio" as the operator would.
shell::ScriptedOperator select(shell::Session& s, const fs::path& archive) {
    // Only the file name is scripted. The operator is returned so a caller can check what the
    // selection showed.
    shell::ScriptedOperator op;
    op.file(archive.string());
    EXPECT_EQ(ops::press(s, op, "CMDcerca").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
    return op;
}

// Each of the two layouts is checked: the shop archive with its system database, and the export
// archive with its own.
TEST(ArchiveSelectionOnInstallation, OpensArchiveAndSystemDatabaseOfEitherLayout) {
    sample::SampleManifest m = install();
    const struct {
        fs::path archive, system;
    } cases[] = {{m.shopArchive, m.systemDatabase}, {m.exportArchive, m.exportSystemDatabase}};
    for (const auto& c : cases) {
        shell::Session s;
        shell::ScriptedOperator op = select(s, c.archive);
        EXPECT_THAT(op.messages(), ElementsAre(kReminder));
        EXPECT_TRUE(s.comandiEnabled);
        EXPECT_EQ(s.STRINGA_ARK, c.archive.string());
        EXPECT_EQ(s.caption, "Utility Vorlix: Archivio " + c.archive.string());
        ASSERT_TRUE(s.ARKSISTEMA && s.RS_SISTEMA);
        // The session's path is resolved first and compared with fs::equivalent, so two spellings
        // of the same file still match.
        EXPECT_TRUE(fs::equivalent(archive::PathResolver::instance().resolve(s.ARKSISTEMA->path()), c.system))
            << s.ARKSISTEMA->path();
    }
}

TEST(ArchiveSelectionOnInstallation, SecondSelectionAndCancelledDialogReopen) {
    sample::SampleManifest m = install();
    shell::Session s;
    select(s, m.shopArchive);
    select(s, m.previousYearArchive);  // shares the system database with the first
    EXPECT_EQ(s.STRINGA_ARK, m.previousYearArchive.string());
    EXPECT_TRUE(s.comandiEnabled);

    shell::ScriptedOperator op;
    op.file("");  // the dialog keeps its last name: the same archive opens again
    EXPECT_EQ(ops::press(s, op, "CMDcerca").outcome, ops::Outcome::Completed);
    EXPECT_EQ(s.STRINGA_ARK, m.previousYearArchive.string());
    // The empty answer still shows the dialog, preset with the last chosen name.
    EXPECT_EQ(op.fileRequests().at(0).fileName, m.previousYearArchive.string());
    EXPECT_TRUE(s.archiveOpen());
}

TEST(ArchiveSelectionOnInstallation, MissingSystemDatabaseLeavesNoArchive) {
    sample::SampleManifest m = install();
    fs::remove(m.systemDatabase);
    // Without its system database the installation cannot be found from the archive: the drive root is given.
    archive::PathResolver::instance().setDriveRoot(m.root);
    shell::Session s;
    shell::ScriptedOperator op;
    op.file(m.shopArchive.string());
    ops::PressResult r = ops::press(s, op, "CMDcerca");
    // The drive root is cleared again before the checks run, so later tests resolve paths as
    // usual.
    archive::PathResolver::instance().setDriveRoot({});
    EXPECT_EQ(r.outcome, ops::Outcome::Failed);
    EXPECT_EQ(r.errorNumber, 3024);
    EXPECT_THAT(op.messages().back(), testing::StartsWith("Errore di run-time '3024':"));
    EXPECT_FALSE(s.comandiEnabled);
    EXPECT_FALSE(s.archiveOpen());
    // With no archive open, the barcode check cannot run at all.
    EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Unavailable);
}

TEST(BarcodeCheckOnInstallation, RemovesRepeatsAndKeepsTheRest) {
    sample::SampleManifest m = install();
    const Value null;
    // L001 and L005 share a barcode, L002 has a Null description, and one article has an empty
    // code.
    addRows(m.shopArchive, art::kTable,
            {{{art::kCodice, "L001"}, {art::kDescriz, "Grammatica latina"}, {art::kBc, "9788808123456"}},
             {{art::kCodice, "L002"}, {art::kDescriz, null}, {art::kBc, "9788808999999"}},
             {{art::kCodice, "L003"}, {art::kDescriz, "Quaderno"}, {art::kBc, "QUAD-01"}},
             {{art::kCodice, ""}, {art::kDescriz, "Senza codice"}, {art::kBc, "8001"}},
             {{art::kCodice, "L005"}, {art::kDescriz, "Atlante"}, {art::kBc, "9788808123456"}}});
    // Alternative barcodes: X1 repeats the main barcode of L001 and L005, and X3 matches no
    // article.
    addRows(m.shopArchive, bca::kTable,
            {{{bca::kCodice, "L001"}, {bca::kBc, "9788808123456"}},
             {{bca::kCodice, "X1"}, {bca::kBc, "9788808123456"}},
             {{bca::kCodice, "L002"}, {bca::kBc, "9788808999999"}},
             {{bca::kCodice, "L003"}, {bca::kBc, "QUAD-01"}},
             {{bca::kCodice, "X2"}, {bca::kBc, "8001"}},
             {{bca::kCodice, "X3"}, {bca::kBc, "1234"}}});
    {
        shell::Session s;
        select(s, m.shopArchive);
        shell::ScriptedOperator op;
        EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Completed);
        // A report joins code and description with two spaces; with a Null description only the
        // code is shown.
        EXPECT_THAT(op.messages(), ElementsAre("Barcode doppio :L001  Grammatica latina", "Barcode doppio :L002",
                                               "Barcode doppio :L005  Atlante", kDone));
        // The status line is left on the last article reported.
        EXPECT_EQ(op.status(), "L005  Atlante");
    }
    // Three reports, three rows gone: L001, X1 and L002 are removed from the alternatives, while
    // the remaining rows are kept in the engine's order.
    EXPECT_THAT(column(m.shopArchive, bca::kTable, bca::kCodice), ElementsAre("L003", "X2", "X3"));
    // The articles themselves are never deleted.
    EXPECT_EQ(column(m.shopArchive, art::kTable, art::kCodice).size(), 5u);
}

TEST(BarcodeCheckOnInstallation, EmptyArticlesTableOnlyWarns) {
    sample::SampleManifest m = install();
    addRows(m.shopArchive, bca::kTable, {{{bca::kCodice, "X"}, {bca::kBc, "8001"}}});
    shell::Session s;
    select(s, m.shopArchive);
    shell::ScriptedOperator op;
    // The outcome is not checked here; only the warning matters.
    ops::press(s, op, "CMDverbc");
    EXPECT_THAT(op.messages(), ElementsAre("Attenzione: archivio articoli vuoto."));
}

TEST(BarcodeCheckOnInstallation, PlantedRepeatsAreAllFoundOnGeneratedData) {
    sample::SampleManifest m = install(300);
    long before = static_cast<long>(column(m.shopArchive, bca::kTable, bca::kBc).size());
    shell::Session s;
    select(s, m.shopArchive);
    shell::ScriptedOperator op;
    EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Completed);
    // Every message except the closing one is one reported repeat.
    long reported = static_cast<long>(op.messages().size()) - 1;
    s = shell::Session{};
    long after = static_cast<long>(column(m.shopArchive, bca::kTable, bca::kBc).size());
    // The generator's count of planted main barcodes among the alternatives must equal the
    // reports, and there must be at least one.
    EXPECT_EQ(reported, m.situation("barcodes.mainInAlternatives"));
    EXPECT_GT(reported, 0);
    // Each report must remove exactly one alternative-barcode row.
    EXPECT_EQ(before - after, reported) << "one row deleted per report";
}

}  // namespace
