// The system tables take rows only from the engine's own calls (tables and columns created); the integrity check
// holds the catalog against the file: rows without their table, tables without their row, parents that do not exist.
#include <gtest/gtest.h>

#include <functional>

#include "jet/db/DatabaseImpl.h"
#include "jet/schema/CatalogNames.h"
#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::JetVersion;
using jet::Value;

// Two columns and a primary key on ID; the first test reuses it to have the engine create a second
// table after the refused writes.
jet::TableSpec shelfSpec(const std::string& name) {
    return jet::TableSpec{name,
                          {{"ID", jet::ColumnType::Long, 0, true}, {"TITOLO", jet::ColumnType::Text, 40}},
                          {{"PrimaryKey", {{"ID", true}}, true}}};
}

// A new file with a table of a few hundred rows.
std::filesystem::path newShelf(JetVersion v) {
    auto path = testpaths::scratch("systables") / "shelf.mdb";
    jet::CreateOptions o;
    o.version = v;
    auto db = jet::Database::create(path.string(), o);
    // EXPECT_* is used here rather than ASSERT_* because gtest's ASSERT_* macros return from the
    // enclosing function, which only compiles in functions returning void, and this helper returns
    // the path.
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    auto t = (*db)->createTable(shelfSpec("VLX_lib"));
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE((*t)->insert({std::nullopt, Value("titolo " + std::to_string(i))}).isOk());
    return path;
}

// Pairs a row with its RowId, so the damage cases can update or remove the very row they read.
struct Located {
    jet::RowId id;
    jet::Row row;
};

// The catalog row named `name`.
Located catalogRow(jet::Database& db, const std::string& name) {
    auto t = db.table(jet::catalog::kObjects);
    EXPECT_TRUE(t.isOk());
    const int nameAt = (*t)->def().findColumn(jet::catalog::kName);
    auto c = (*t)->scan();
    EXPECT_TRUE(c.isOk());
    // The name column is compared only when it holds text, and the first match is returned, so the
    // cursor's position at that moment decides which row is found.
    while (*(*c)->next())
        if ((*c)->row()[size_t(nameAt)].isText() && (*c)->row()[size_t(nameAt)].asText() == name)
            return {(*c)->rowId(), (*c)->row()};
    // On a miss the test is marked failed and a value-initialized Located comes back, so callers
    // go on with an empty row instead of stopping.
    ADD_FAILURE() << "no catalog row " << name;
    return {};
}

class SystemTables : public ::testing::TestWithParam<JetVersion> {};

TEST_P(SystemTables, RowsAreRefusedWithTheNoPermissionErrorsAndNothingChanges) {
    auto path = newShelf(GetParam());
    auto db = openDb(path);
    ASSERT_TRUE(db);
    // The same three writes are tried on both catalog tables, each with an existing row's own
    // values as its argument.
    for (const char* name : {jet::catalog::kObjects, jet::catalog::kAces}) {
        SCOPED_TRACE(name);
        auto* t = tableOf(*db, name);
        ASSERT_TRUE(t);
        const auto before = readAll(*t);
        ASSERT_FALSE(before.empty());
        auto c = t->scan();
        ASSERT_TRUE(c.isOk() && *(*c)->next());
        const jet::RowId first = (*c)->rowId();
        const jet::Row row = (*c)->row();
        // Shared tail of all three messages: it quotes the table's name and ends with a period.
        const std::string on = " permission on '" + std::string(name) + "'.";

        auto added = t->insert(jet::NewRow(row.begin(), row.end()));
        ASSERT_FALSE(added.isOk());
        EXPECT_EQ(added.status().engineError(), 3107);
        EXPECT_EQ(added.status().message(), "Record(s) cannot be added; no insert data" + on);
        jet::Status edited = t->update(first, row);
        EXPECT_EQ(edited.engineError(), 3108);
        EXPECT_EQ(edited.message(), "Record(s) cannot be edited; no update data" + on);
        jet::Status deleted = t->remove(first);
        EXPECT_EQ(deleted.engineError(), 3109);
        EXPECT_EQ(deleted.message(), "Record(s) cannot be deleted; no delete data" + on);
        // A refused write must also leave the row count as it was.
        EXPECT_EQ(readAll(*t).size(), before.size());
    }
    // The engine's own calls still write them.
    ASSERT_TRUE(db->createTable(shelfSpec("VLX_sez")).isOk());
    // Adding a column also touches the catalog; it must go through even though direct writes were
    // just refused.
    ASSERT_TRUE((*db->table("VLX_lib"))->addColumn({"NOTE", jet::ColumnType::Text, 20}).isOk());
    db.reset();
    auto again = openDb(path, true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->table("VLX_sez").isOk());
    EXPECT_GE((*again->table("VLX_lib"))->def().findColumn("NOTE"), 0);
    // After reopening, the new table and column must be readable and the integrity check must
    // report no problem at all.
    auto report = again->check();
    ASSERT_TRUE(report.isOk());
    EXPECT_EQ(report->problems, std::vector<std::string>{});
}

// Each damage is done the way a statement could do it before system tables were protected.
TEST_P(SystemTables, CheckHoldsTheCatalogAgainstTheFile) {
    struct Case {
        const char* what;
        // Each damage gets the objects table, the VLX_lib catalog row and the file's page count,
        // and returns the write's status.
        std::function<jet::Status(jet::Table& objects, const Located& row, uint32_t pageCount)> damage;
        const char* expected;
    };
    // Written in hex, this is 251658410 in decimal, the number the expected message prints.
    const int32_t missingParent = 0x0F0000AA;
    const std::vector<Case> cases{
        {"catalog row deleted", [](jet::Table& objects, const Located& r, uint32_t) { return objects.remove(r.id); },
         "data page(s) name it) that no catalog row names"},
        {"row names a page past the end",
         [](jet::Table& objects, const Located& r, uint32_t pages) {
             jet::Row changed = r.row;
             // The Id is set 40 pages past the file's end: in a 100-page file it would name page
             // 140.
             changed[size_t(objects.def().findColumn(jet::catalog::kId))] = Value(int64_t(pages + 40));
             return objects.update(r.id, changed);
         },
         "holds no table definition (it lies outside the file)"},
        {"row names a data page",
         [](jet::Table& objects, const Located& r, uint32_t) {
             jet::Row changed = r.row;
             // The Id is set to the page that holds the catalog row itself, a data page rather
             // than a table definition.
             changed[size_t(objects.def().findColumn(jet::catalog::kId))] = Value(int64_t(r.id.page));
             return objects.update(r.id, changed);
         },
         "holds no table definition"},
        {"parent that does not exist",
         [&](jet::Table& objects, const Located& r, uint32_t) {
             jet::Row changed = r.row;
             changed[size_t(objects.def().findColumn(jet::catalog::kParentId))] = Value(int64_t(missingParent));
             return objects.update(r.id, changed);
         },
         "its parent Id 251658410 names no catalog row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = newShelf(GetParam());
        {
            auto db = openDb(path);
            ASSERT_TRUE(db);
            // EngineWrite needs the concrete DatabaseImpl, so the cast must succeed before the
            // guard can be built.
            auto* impl = dynamic_cast<jet::DatabaseImpl*>(db.get());
            ASSERT_TRUE(impl);
            Located row = catalogRow(*db, "VLX_lib");
            // While this object lives, the damaging write to the objects table must succeed, as
            // the assertion below requires, where the first test shows the same kinds of write
            // refused.
            jet::DatabaseImpl::EngineWrite engine(*impl);
            jet::Status s = c.damage(*tableOf(*db, jet::catalog::kObjects), row, db->info().pageCount);
            ASSERT_TRUE(s.isOk()) << s.toString();
        }
        // The block above has closed, so the guard and that database object are gone; the file is
        // opened again before it is checked.
        auto db = openDb(path, true);
        ASSERT_TRUE(db);
        auto report = db->check();
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        std::string all;
        // Problems are joined with newlines so one substring search covers every reported line.
        for (const auto& p : report->problems) all += p + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SystemTables, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) { return info.param == JetVersion::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
