/*
 * Checks shell::backUp: it copies the archive and the system database into a new folder, including
 * a row written but not yet committed, and refuses to copy when a name in the target folder is
 * already taken or when the session has no databases. The helpers create small Jet databases
 * through the engine and read files whole, so the copies can be compared byte for byte and opened
 * again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/Archive.h"
#include "jet/Jet.h"
#include "shell/Backup.h"
#include "shell/Session.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so a byte comparison of two files is a string comparison.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates a database with one table T holding one Long column A and hands it to the engine;
// failures are reported by EXPECT, not thrown.
std::shared_ptr<archive::Database> created(const fs::path& file) {
    auto db = jet::Database::create(file.string());
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    jet::TableSpec spec{"T", {{"A", jet::ColumnType::Long}}, {}};
    EXPECT_TRUE((*db)->createTable(spec).isOk());
    return archive::Engine::instance().adopt(std::move(*db));
}

}  // namespace

// Both files are copied with what the engine still held in memory; a second copy into the same folder is refused
// before anything is copied, and a failed copy leaves nothing behind.
TEST(Backup, CopiesArchiveAndSystemDatabaseAndNeverOverwrites) {
    const fs::path dir = testpaths::scratch("backup");
    shell::Session s;
    s.ARKDATI = created(dir / "VORLIX.MDB");
    s.ARKSISTEMA = created(dir / "VORLIX_sys.mdb");
    auto rs = s.ARKDATI->openRecordset(" SELECT * FROM T");
    rs->addNew();
    rs->setField("A", jet::Value(int32_t(7)));
    rs->update();  // not committed yet: the backup commits it first

    const fs::path to = dir / "copie";
    // The returned paths come in order: the archive first, then the system database.
    auto made = shell::backUp(s, to);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], to / "VORLIX.MDB");
    EXPECT_EQ(bytesOf(made[0]), bytesOf(dir / "VORLIX.MDB"));
    EXPECT_EQ(bytesOf(made[1]), bytesOf(dir / "VORLIX_sys.mdb"));
    {
        // Reopening the copy through the engine proves the pending row (A = 7) was written before
        // the files were copied.
        auto copy =
            archive::Engine::instance().openDatabase("", false, true, ";DATABASE=" + made[0].string() + ";PWD=");
        auto rows = copy->openRecordset(" SELECT * FROM T");
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->fieldNumber("A"), 7);
        copy->close();
    }

    // Only the second copy is removed; the first still exists, so the next backup must stop on
    // that name and must not recreate the removed file.
    fs::remove(made[1]);
    try {
        shell::backUp(s, to);
        ADD_FAILURE() << "an existing copy was overwritten";
    } catch (const shell::BackupError& e) {
        EXPECT_TRUE(e.exists());
    }
    EXPECT_FALSE(fs::exists(made[1])) << "nothing is copied when one name is taken";

    shell::Session none;
    // A session with no databases open cannot be backed up.
    EXPECT_THROW(shell::backUp(none, to), shell::BackupError);
    // The recordset is released before its database is closed, and both are closed before the
    // folder is removed.
    rs.reset();
    s.ARKDATI->close();
    s.ARKSISTEMA->close();
    fs::remove_all(dir);
}
