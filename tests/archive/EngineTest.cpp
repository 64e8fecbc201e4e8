/*
 * Tests opening real files through the Engine singleton. openPath passes the path and password in
 * a connect string, and openError turns the DbError from a failed open into its number and text.
 * The tests check the engine's messages for a missing file, a missing folder, a file that is not a
 * database, bad names and wrong passwords. They also check drive-letter paths that PathResolver
 * maps to a scratch folder, and reading, filtering and ordering the 512 rows of a fixture file.
 * Every test first calls VORLIX_NEEDS_FIXTURES and works only on scratch folders or copies of
 * fixtures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "archive/Archive.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using archive::DbError;
using archive::Engine;

namespace {

// The first three arguments are left empty and false; only the connect string carries the path and
// password.
std::shared_ptr<archive::Database> openPath(const std::string& path, const std::string& pwd = "") {
    return Engine::instance().openDatabase("", false, false, ";DATABASE=" + path + ";PWD=" + pwd);
}

// Gives {0, ""} when the open succeeds, so one comparison covers both outcomes.
std::pair<int, std::string> openError(const std::string& path, const std::string& pwd = "") {
    try {
        openPath(path, pwd);
    } catch (const DbError& e) {
        return {e.number(), e.description()};
    }
    return {0, ""};
}

}  // namespace

TEST(EngineTest, OpenFailuresCarryTheEnginesNumberAndText) {
    VORLIX_NEEDS_FIXTURES();
    fs::path dir = testpaths::scratch("open");
    // Text long enough to be read but in no database format, for the 3343 case.
    std::ofstream(dir / "notes.mdb") << "this is not a database, only some text that is long enough to be read";
    const std::string missing = (dir / "ARK.MDB").string();
    const std::string noFolder = (dir / "NOFOLDER" / "ARK.MDB").string();
    const std::string notJet = (dir / "notes.mdb").string();

    // Each message quotes the path exactly as it was passed in.
    EXPECT_EQ(openError(missing), std::make_pair(3024, "Could not find file '" + missing + "'."));
    EXPECT_EQ(openError(noFolder),
              std::make_pair(3044, "'" + noFolder +
                                       "' is not a valid path. Make sure that the path name is spelled correctly and "
                                       "that you are connected to the server on which the file resides."));
    EXPECT_EQ(openError(notJet), std::make_pair(3343, "Unrecognized database format '" + notJet + "'."));
    // The empty name and names with ? or | all give 3055.
    for (const std::string& bad : {std::string(""), (dir / "a?b.mdb").string(), (dir / "a|b.mdb").string()})
        EXPECT_EQ(openError(bad), std::make_pair(3055, std::string("Not a valid file name."))) << bad;

    auto locked = testpaths::copyFixture("jet4_password_v2000.mdb").string();
    // A wrong password and no password both give 3031; only "password" opens the copy.
    EXPECT_EQ(openError(locked, "ZUPE"), std::make_pair(3031, std::string("Not a valid password.")));
    EXPECT_EQ(openError(locked, ""), std::make_pair(3031, std::string("Not a valid password.")));
    auto db = openPath(locked, "password");
    auto rs = db->openRecordset(" SELECT * FROM Table1");
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 3);
}

TEST(EngineTest, WindowsPathsOpenThroughTheDriveRoot) {
    VORLIX_NEEDS_FIXTURES();
    fs::path root = testpaths::scratch("drive");
    // The folders are created in mixed case while the path below is all upper case, so the open
    // also shows that names are matched whatever their case.
    fs::create_directories(root / "Dizuvevaz" / "Dati");
    fs::copy_file(testpaths::fixture("jet4_index_desc_v2000.mdb"), root / "Dizuvevaz" / "Dati" / "Archivio.mdb");
    auto& resolver = archive::PathResolver::instance();
    resolver.setDriveRoot(root);
    auto db = openPath("C:\\DIZUVEVAZ\\DATI\\ARCHIVIO.MDB");
    // path() keeps the spelling that was asked for, not the one on disk.
    EXPECT_EQ(db->path(), "C:\\DIZUVEVAZ\\DATI\\ARCHIVIO.MDB");
    EXPECT_EQ(openError("C:\\DIZUVEVAZ\\DATI\\ALTRO.MDB").first, 3024);
    // The first 28 characters are the quoted path: 26 of path plus 2 quotes.
    EXPECT_EQ(openError("C:\\DIZUVEVAZ\\ALTRO\\ARK.MDB").second.substr(0, 28), "'C:\\DIZUVEVAZ\\ALTRO\\ARK.MDB'");
    // The resolver is a singleton shared by every test, so its root is cleared again.
    resolver.setDriveRoot({});
}

// Table1 of this file: 512 rows of (CD_AGENTE Long with a descending index, RS_AGENTE, DC_AGENTE); a few
// CD_AGENTE are Null.
TEST(EngineTest, RecordSetsReadARealFile) {
    // A freshly opened set stands on its first row, so the loop reads without moveFirst; once all
    // rows are read, recordCount is 512.
    VORLIX_NEEDS_FIXTURES();
    auto db = openPath(testpaths::copyFixture("jet4_index_desc_v2000.mdb").string());
    auto all = db->openRecordset(" SELECT * FROM  table1 ");
    std::vector<jet::Value> natural;
    while (!all->eof()) {
        natural.push_back(all->field("cd_agente"));
        all->moveNext();
    }
    ASSERT_EQ(natural.size(), 512u);
    EXPECT_EQ(all->recordCount(), 512);

    // Row 200 must hold a number for the probe. Equality on it finds exactly one row, and moving
    // on reaches eof.
    ASSERT_TRUE(natural[200].isInt());
    const int64_t probe = natural[200].asInt();
    auto one = db->openRecordset(" SELECT * FROM Table1 where CD_AGENTE = " + std::to_string(probe));
    ASSERT_FALSE(one->eof());
    EXPECT_EQ(one->field("CD_AGENTE").asInt(), probe);
    EXPECT_EQ(one->fieldText("rs_agente"), "abc");
    one->moveNext();
    EXPECT_TRUE(one->eof());

    auto desc = db->openRecordset(" SELECT * FROM Table1 WHERE CD_AGENTE > 100 ORDER BY CD_AGENTE DESC");
    std::vector<int64_t> got;
    while (!desc->eof()) {
        got.push_back(desc->field("CD_AGENTE").asInt());
        desc->moveNext();
    }
    // The expected rows come from the natural read: numbers over 100, sorted from highest to
    // lowest.
    std::vector<int64_t> want;
    for (const jet::Value& v : natural)
        if (v.isInt() && v.asInt() > 100) want.push_back(v.asInt());
    std::sort(want.rbegin(), want.rend());
    EXPECT_EQ(got, want);

    // Nulls come first in ascending order, last in descending order.
    auto asc = db->openRecordset(" SELECT * FROM Table1 ORDER BY CD_AGENTE");
    // The first ascending row is Null, and the last holds the highest number, which is
    // want.front().
    EXPECT_TRUE(asc->field("CD_AGENTE").isNull());
    asc->moveLast();
    EXPECT_EQ(asc->field("CD_AGENTE").asInt(), want.front());
    auto nulls = db->openRecordset(" SELECT * FROM Table1 WHERE CD_AGENTE IS NULL");
    nulls->moveLast();
    // The IS NULL set must count exactly the Nulls of the natural read, and there must be at least
    // one.
    long nullCount = std::count_if(natural.begin(), natural.end(), [](const jet::Value& v) { return v.isNull(); });
    EXPECT_GT(nullCount, 0);
    EXPECT_EQ(nulls->recordCount(), nullCount);
}
