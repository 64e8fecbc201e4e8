// A table emptied and filled again with the same rows takes the room it had: new pages come from the pages the
// delete freed (data and index pages alike, wherever they lie in the file) before the file grows. The figures are
// printed: the file after the first fill, after the refill, and a fresh file of the same rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMetadata.h"
#include "jet/space/UsageMap.h"
#include "support/TestPaths.h"

using namespace jet;

namespace {

struct Refill {
    int rows;
    size_t cachePages;  // small: the transactions spill changed pages early, as large ones do
};

std::vector<NewRow> rowsOf(int count) {
    std::mt19937 random(7);
    std::vector<NewRow> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // A unique key in random order and a name shared by a hundred rows.
        std::string key = std::to_string(random()) + "-" + std::to_string(i);
        std::string name = "Cliente " + std::to_string(random() % 1000);
        rows.push_back(NewRow{Value(key), Value(name), Value(int64_t(i)), Value()});
    }
    return rows;
}

std::unique_ptr<Database> openFor(const std::filesystem::path& path, size_t cachePages) {
    OpenOptions o;
    o.cachePages = cachePages;
    auto db = Database::open(path.string(), o);
    EXPECT_TRUE(db) << db.status().toString();
    return db ? std::move(*db) : nullptr;
}

void fill(Database& db, const std::vector<NewRow>& rows) {
    auto t = db.table("VLX_cli");
    ASSERT_TRUE(t) << t.status().toString();
    ASSERT_TRUE(db.begin());
    for (const NewRow& r : rows) {
        auto id = (*t)->insert(r);
        ASSERT_TRUE(id) << id.status().toString();
    }
    ASSERT_TRUE(db.commit());
}

void create(const std::filesystem::path& path) {
    auto db = Database::create(path.string());
    ASSERT_TRUE(db) << db.status().toString();
    TableSpec spec;
    spec.name = "VLX_cli";
    spec.columns = {{"CHIAVE", ColumnType::Text, 40},
                    {"NOME", ColumnType::Text, 40},
                    {"QTA", ColumnType::Long},
                    {"ZONA", ColumnType::Text, 10}};
    // ZONA is Null in every row: its index orders the entries by row address alone.
    spec.indexes = {
        {"CHIAVE", {{"CHIAVE", true}}, false, true}, {"NOME", {{"NOME", true}}}, {"ZONA", {{"ZONA", true}}}};
    ASSERT_TRUE((*db)->createTable(spec));
}

// Pages inside the file that the global map marks free.
size_t freePages(const std::filesystem::path& path) {
    OpenOptions o;
    o.readOnly = true;
    auto db = DatabaseImpl::openFile(path.string(), o);
    EXPECT_TRUE(db) << db.status().toString();
    if (!db) return 0;
    auto free = readUsageMap((*db)->pager(), (*db)->format(), RowPointer{1, 0});
    EXPECT_TRUE(free) << free.status().toString();
    return free ? free->size() : 0;
}

}  // namespace

class FreePageReuse : public ::testing::TestWithParam<Refill> {};

TEST_P(FreePageReuse, RefilledTableTakesTheFreedPagesFirst) {
    const Refill param = GetParam();
    auto dir = testpaths::scratch("refill");
    const auto path = dir / "refill.mdb", fresh = dir / "fresh.mdb";
    const std::vector<NewRow> rows = rowsOf(param.rows);
    create(path);
    create(fresh);
    {
        auto db = openFor(fresh, param.cachePages);
        ASSERT_TRUE(db);
        fill(*db, rows);
    }
    {
        auto db = openFor(path, param.cachePages);
        ASSERT_TRUE(db);
        fill(*db, rows);
    }
    const auto filled = std::filesystem::file_size(path);
    {
        // Deleted row by row, committed now and then as a statement's delete is.
        auto db = openFor(path, param.cachePages);
        ASSERT_TRUE(db);
        auto t = db->table("VLX_cli");
        ASSERT_TRUE(t);
        std::vector<RowId> ids;
        auto c = (*t)->scan();
        ASSERT_TRUE(c);
        while (*(*c)->next()) ids.push_back((*c)->rowId());
        for (size_t i = 0; i < ids.size(); ++i) {
            ASSERT_TRUE((*t)->remove(ids[i]));
            if (i % 5000 == 4999) {
                ASSERT_TRUE(db->flush());
            }
        }
        ASSERT_TRUE(db->flush());
    }
    const size_t freedByDelete = freePages(path);
    {
        auto db = openFor(path, param.cachePages);
        ASSERT_TRUE(db);
        fill(*db, rows);
        auto report = db->check();
        ASSERT_TRUE(report);
        for (const std::string& p : report->problems) ADD_FAILURE() << p;
        auto t = db->table("VLX_cli");
        EXPECT_EQ((*t)->def().rowCount, uint32_t(param.rows));
        // The indexes' counts of distinct keys are those of the rows now in the table, not of every row ever added.
        std::set<std::string> names;
        for (const NewRow& r : rows) names.insert((*r[1]).asText());
        auto& impl = dynamic_cast<DatabaseImpl&>(*db);
        for (const IndexDef& ix : (*t)->def().indexes) {
            auto count = storedKeyCount(impl, (*t)->def().definitionPage, ix.realIndex);
            ASSERT_TRUE(count) << count.status().toString();
            const uint32_t expected = ix.name == "CHIAVE" ? uint32_t(param.rows)
                                      : ix.name == "NOME" ? uint32_t(names.size())
                                                          : 1;
            EXPECT_EQ(*count, expected) << ix.name;
        }
    }
    const auto refilled = std::filesystem::file_size(path), freshSize = std::filesystem::file_size(fresh);
    const size_t leftFree = freePages(path);
    std::cout << param.rows << " rows: file after the first fill " << filled << " bytes, " << freedByDelete
              << " pages free after the delete; after the refill " << refilled << " bytes with " << leftFree
              << " pages free; a fresh file of the same rows " << freshSize << " bytes\n";
    // The refill fits in the pages the first fill took, give or take a few: the rows come back in page order, so the
    // index of ZONA fills its pages as densely as the first time.
    EXPECT_LE(refilled, filled + filled / 50 + 4 * 4096) << "the refill grew the file";
    EXPECT_LE(leftFree, freedByDelete / 20 + 8) << "freed pages left unused after the refill";
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreePageReuse, ::testing::Values(Refill{4000, 4096}, Refill{20000, 64}),
                         [](const auto& info) {
                             return std::to_string(info.param.rows) + "RowsCache" +
                                    std::to_string(info.param.cachePages);
                         });
