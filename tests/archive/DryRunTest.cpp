// The engine's dry run: changes held in one transaction that nothing commits, rolled back at the end, even when the
// transaction outgrew memory and its pages went to the file early; the change counts it keeps meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/Archive.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

long rowsOf(archive::Database& db) {
    auto rs = db.openRecordset(" SELECT * FROM Righe");
    if (!rs->eof()) rs->moveLast();
    return rs->recordCount();
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A table with a text index and a memo, and some rows.
void makeDatabase(const fs::path& file) {
    auto db = jet::Database::create(file.string());
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    jet::TableSpec spec{
        "Righe",
        {{"ID", jet::ColumnType::Long}, {"TXT", jet::ColumnType::Text, 200}, {"M", jet::ColumnType::Memo}},
        {{"TXT", {{"TXT", true}}}}};
    auto t = (*db)->createTable(spec);
    ASSERT_TRUE(t.isOk()) << t.status().toString();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(
            (*t)->insert({jet::Value(int32_t(i)), jet::Value("riga " + std::to_string(i)), jet::Value()}).isOk());
    ASSERT_TRUE((*db)->flush().isOk());
}

// Ends the dry run however the test ends, so that a failure does not leave the engine in one for the next test.
struct DryRunScope {
    DryRunScope() { archive::Engine::instance().beginDryRun(); }
    ~DryRunScope() {
        try {
            archive::Engine::instance().endDryRun();
        } catch (const archive::DbError&) {
        }
    }
};

}  // namespace

TEST(DryRun, RollsBackEvenWhatWentToTheFileBeforeTheEnd) {
    const fs::path dir = testpaths::scratch("dryrun-spill");
    const fs::path file = dir / "righe.mdb";
    makeDatabase(file);
    const std::string before = bytesOf(file);

    auto& engine = archive::Engine::instance();
    engine.resetChanges();
    {
        DryRunScope scope;
        jet::OpenOptions small;
        small.cachePages = 16;  // the transaction outgrows this many pages: they are written early, journaled
        auto opened = jet::Database::open(file.string(), small);
        ASSERT_TRUE(opened.isOk()) << opened.status().toString();
        auto db = engine.adopt(std::move(*opened));
        auto rs = db->openRecordset(" SELECT * FROM Righe");
        for (; !rs->eof(); rs->moveNext()) {
            rs->edit();
            rs->setField("TXT", jet::Value(std::string(150, 'e') + rs->fieldText("TXT")));
            rs->update();
        }
        for (int i = 0; i < 2000; ++i) {
            rs->addNew();
            rs->setField("ID", jet::Value(int32_t(1000 + i)));
            rs->setField("TXT", jet::Value(std::string(180, 'n') + std::to_string(i)));
            rs->setField("M", jet::Value(std::string(3000, 'm')));
            rs->update();
        }
        EXPECT_EQ(db->execute("DELETE * FROM Righe WHERE ID < 50"), 50);
        engine.flushAll();  // what the panel does before every message: nothing in a dry run
        EXPECT_NE(bytesOf(file), before) << "the transaction should have outgrown memory";

        const archive::TableChanges c = engine.changes().at(file.string()).at("Righe");
        EXPECT_EQ(c.added, 2000);
        EXPECT_EQ(c.changed, 200);
        EXPECT_EQ(c.deleted, 50);
        engine.endDryRun();
        EXPECT_EQ(bytesOf(file), before);
        // Still usable, and what it holds is the file as it was.
        EXPECT_EQ(rowsOf(*db), 200);
        db->close();
    }
    EXPECT_EQ(bytesOf(file), before);
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path(), file) << "left behind";
    fs::remove_all(dir);
}

// A database closed during the dry run undoes its own changes; one opened read-only is left alone.
TEST(DryRun, DatabaseClosedMeanwhileUndoesItsOwnChanges) {
    const fs::path dir = testpaths::scratch("dryrun-close");
    const fs::path file = dir / "righe.mdb";
    makeDatabase(file);
    const std::string before = bytesOf(file);
    auto& engine = archive::Engine::instance();
    {
        DryRunScope scope;
        auto db = engine.openDatabase("", false, false, ";DATABASE=" + file.string() + ";PWD=");
        EXPECT_EQ(db->execute("DELETE * FROM Righe"), 200);
        db->close();
        EXPECT_EQ(bytesOf(file), before);
    }
    auto again = engine.openDatabase("", false, true, ";DATABASE=" + file.string() + ";PWD=");
    EXPECT_EQ(rowsOf(*again), 200);
    again->close();
    fs::remove_all(dir);
}
