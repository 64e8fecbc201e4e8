// Every index of every fixture, as the real engine wrote it: the key bytes we compute for each row equal the stored
// entry, every index holds exactly the table's rows, and look-ups through each index find each row.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/index/PagerIndexIo.h"
#include "support/TestPaths.h"

using namespace jet;

// Runs once per fixture file name; the name both selects the file to open and, through the name
// generator below, names the test instance.
class IndexFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(IndexFixture, EveryEntryMatchesItsRowAndEveryRowIsFound) {
    VORLIX_NEEDS_FIXTURES();
    OpenOptions options;
    options.readOnly = true;
    options.password = testpaths::fixturePassword(GetParam());
    auto db = Database::open(testpaths::fixture(GetParam()).string(), options);
    ASSERT_TRUE(db) << db.status().toString();
    // The cast reaches the concrete database so its pager can back the PagerIndexIo that
    // IndexMaintenance reads index pages through.
    auto* impl = dynamic_cast<DatabaseImpl*>(db->get());
    ASSERT_NE(impl, nullptr);
    PagerIndexIo io(impl->pager());
    auto names = (*db)->tableNames(true);
    ASSERT_TRUE(names);
    size_t indexesSeen = 0;
    for (const std::string& name : *names) {
        SCOPED_TRACE(name);
        auto table = (*db)->table(name);
        ASSERT_TRUE(table) << table.status().toString();
        const TableDef& def = (*table)->def();
        // A table with no index has nothing to compare, so it is skipped before its rows are read.
        if (def.indexes.empty()) continue;
        // Every row is collected with its row id first, because the check compares each index
        // against the table's full set of rows.
        std::vector<std::pair<RowId, Row>> rows;
        auto cursor = (*table)->scan();
        ASSERT_TRUE(cursor);
        for (;;) {
            auto more = (*cursor)->next();
            ASSERT_TRUE(more) << more.status().toString();
            if (!*more) break;
            rows.emplace_back((*cursor)->rowId(), (*cursor)->row());
        }
        index::IndexMaintenance indexes(def, (*db)->info(), io);
        std::vector<std::string> problems;
        // The status only says whether the check could run; each mismatch it finds lands in
        // problems and becomes its own failure, so one run shows them all.
        ASSERT_TRUE(indexes.check(rows, problems));
        for (const std::string& p : problems) ADD_FAILURE() << GetParam() << ": " << p;

        // Each row is found through each index by its own values.
        for (const IndexDef& index : def.indexes) {
            ++indexesSeen;
            // A step of 1 + rows/50 samples about fifty rows per index: 512 rows give a step of 11
            // (rows 0, 11, …, 506, 47 seeks), and under 50 rows the step is 1, so every row is
            // tried.
            for (size_t r = 0; r < rows.size(); r += 1 + rows.size() / 50) {
                std::vector<Value> key;
                bool skip = false;
                for (const IndexColumnDef& c : index.columns) {
                    // An index column names a column by number, not by position, so the row
                    // position is found by matching numbers; the assert fails if no column has
                    // that number.
                    int pos = -1;
                    for (size_t i = 0; i < def.columns.size(); ++i)
                        if (def.columns[i].number == c.columnNumber) pos = static_cast<int>(i);
                    ASSERT_GE(pos, 0);
                    key.push_back(rows[r].second[static_cast<size_t>(pos)]);
                    skip = skip || key.back().isNull();
                }
                // A key with any Null part is skipped only for an index that ignores Nulls, since
                // such a row has no entry there; elsewhere the Null key must still find it.
                if (skip && index.ignoreNulls) continue;
                auto found = indexes.seekEqual(index.number, key);
                ASSERT_TRUE(found) << found.status().toString();
                // A non-unique key can return many rows; the test asks only that this row's id be
                // among them.
                EXPECT_NE(std::find(found->begin(), found->end(), rows[r].first), found->end())
                    << "index " << index.name << " does not find row " << r;
            }
        }
    }
    // Keeps the suite from passing with nothing checked when no fixture has an index.
    EXPECT_GT(indexesSeen, 0u);
}

// The instance name is the file name minus its four-character extension, with anything not a
// letter or digit turned into '_', since test names allow only those: "jet4_index_desc_v2000.mdb"
// becomes "jet4_index_desc_v2000".
INSTANTIATE_TEST_SUITE_P(Files, IndexFixture, ::testing::ValuesIn(testpaths::fixtureFiles()), [](const auto& info) {
    std::string n = info.param.substr(0, info.param.size() - 4);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(IndexCheck, DamagedIndexPagesAreReported) {
    VORLIX_NEEDS_FIXTURES();
    // jet4_index_desc_v2000.mdb: index CD_AGENTE (descending Long) on 512 rows, root page 29, leaves 32 and 33;
    // leaf entries start at offset 480 and share a 3-byte prefix.
    struct Damage {
        const char* what;
        size_t offset;  // in the file
        uint8_t value;
        const char* expected;  // text of the problem reported
    };
    // Leaf page 32 at 4096 bytes a page starts at file offset 131072; the cases below add offsets
    // within that leaf.
    const size_t leaf = 32 * 4096;
    const std::vector<Damage> cases = {
        {"row pointer of an entry", leaf + 480 + 8, 0xEE, "not a row of the table"},
        {"key byte of an entry", leaf + 480 + 4, 0x00, "other key bytes"},
        {"leaf link", leaf + 16, 0x00, "leaf links"},
        {"page type", leaf, 0x01, "not an index page"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Each case damages a fresh copy, so only one byte differs from the fixture at a time.
        auto path = testpaths::copyFixture("jet4_index_desc_v2000.mdb");
        {
            // The inner scope closes the stream, so the changed byte is on disk before the
            // database opens the file.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(d.offset));
            f.put(static_cast<char>(d.value));
        }
        OpenOptions options;
        options.readOnly = true;
        auto db = Database::open(path.string(), options);
        ASSERT_TRUE(db) << db.status().toString();
        auto* impl = dynamic_cast<DatabaseImpl*>(db->get());
        PagerIndexIo io(impl->pager());
        auto table = (*db)->table("Table1");
        ASSERT_TRUE(table);
        std::vector<std::pair<RowId, Row>> rows;
        auto cursor = (*table)->scan();
        ASSERT_TRUE(cursor);
        while (*(*cursor)->next()) rows.emplace_back((*cursor)->rowId(), (*cursor)->row());
        // All 512 rows must still scan, so what the check reports comes from the damaged index
        // page and not from lost rows.
        ASSERT_EQ(rows.size(), 512u);
        index::IndexMaintenance indexes((*table)->def(), (*db)->info(), io);
        std::vector<std::string> problems;
        ASSERT_TRUE(indexes.check(rows, problems));
        bool named = false;
        // Any reported problem that contains the expected text passes the case; other problems may
        // be reported beside it.
        for (const std::string& p : problems) named = named || p.find(d.expected) != std::string::npos;
        EXPECT_TRUE(named) << (problems.empty() ? std::string("no problem reported") : problems.front());
    }
}
