// Full scans and single-row reads: natural order with forwarded rows, deleted slots, rows written before
// columns were added, reads by address, and the bound on cached pages.
#include <gtest/gtest.h>

#include <set>

#include "jet/Jet.h"
#include "jet/db/DatabaseImpl.h"
#include "support/TestPaths.h"

namespace {

std::unique_ptr<jet::DatabaseImpl> openFixture(const std::string& name, size_t cachePages = 4096) {
    jet::OpenOptions o;
    o.readOnly = true;
    o.cachePages = cachePages;
    auto db = jet::DatabaseImpl::openFile(testpaths::fixture(name).string(), o);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    return db.isOk() ? std::move(*db) : nullptr;
}

std::vector<std::pair<jet::RowId, jet::Row>> scanAll(jet::Table& t) {
    std::vector<std::pair<jet::RowId, jet::Row>> rows;
    auto cur = t.scan();
    EXPECT_TRUE(cur.isOk());
    while ((*cur)->next().value()) rows.emplace_back((*cur)->rowId(), (*cur)->row());
    return rows;
}

// Two rows of this table were forwarded to other pages; the scan returns them at their original slot, so the
// rows come back in the order they were written, and each address reads back the same row.
TEST(Scan, ForwardedRowsKeepTheirPlaceAndAddress) {
    VORLIX_NEEDS_FIXTURES();
    auto db = openFixture("jet4_overflow_addcol_v2000.mdb");
    ASSERT_TRUE(db);
    jet::Table* t = db->table("Table1").value();
    auto rows = scanAll(*t);
    ASSERT_EQ(rows.size(), 7u);
    int data1 = t->def().findColumn("data1"), data3 = t->def().findColumn("data3");
    std::vector<std::string> firsts;
    for (const auto& [id, row] : rows) {
        // Each row holds "row<N>col..." in some column; take N from the first non-Null one.
        std::string any;
        for (const auto& v : row)
            if (v.isText()) {
                any = v.asText();
                break;
            }
        firsts.push_back(any.substr(0, 4));
        auto again = t->read(id);
        ASSERT_TRUE(again.isOk()) << again.status().toString();
        EXPECT_EQ(*again, row);
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
    // Rows written with 3 or 4 columns read the columns added later as Null.
    EXPECT_TRUE(rows[2].second[size_t(data1)].isNull());
    EXPECT_EQ(rows[2].second[size_t(data3)].asText(), "row3col3");
    for (size_t c = 0; c < rows[6].second.size(); ++c) {
        const std::string& n = t->def().columns[c].name;
        if (n != "data1" && n != "data7") {
            EXPECT_TRUE(rows[6].second[c].isNull()) << n;
        }
    }
}

TEST(Scan, DeletedSlotsAreSkippedAndNotFoundByAddress) {
    VORLIX_NEEDS_FIXTURES();
    auto db = openFixture("jet4_deleted_rows_v2000.mdb");
    ASSERT_TRUE(db);
    jet::Table* t = db->table("Table").value();
    auto rows = scanAll(*t);
    ASSERT_EQ(rows.size(), 2u);
    // The slots between and after the live rows are the deleted ones.
    std::set<uint16_t> live;
    for (const auto& r : rows) live.insert(r.first.slot);
    int deleted = 0;
    for (uint16_t s = 0; s < 4; ++s) {
        if (live.count(s)) continue;
        auto r = t->read(jet::RowId{rows[0].first.page, s});
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.status().code(), jet::StatusCode::NotFound);
        ++deleted;
    }
    EXPECT_GT(deleted, 0);
    EXPECT_FALSE(t->read(jet::RowId{0, 0}).isOk());
    EXPECT_FALSE(t->read(jet::RowId{999999, 0}).isOk());
}

// A small cache still reads everything, holds no more pages than allowed, and gives the same rows.
TEST(Scan, CacheStaysWithinItsBound) {
    VORLIX_NEEDS_FIXTURES();
    auto big = openFixture("jet3_sample_many_rows.mdb");
    auto small = openFixture("jet3_sample_many_rows.mdb", 8);
    ASSERT_TRUE(big && small);
    for (const char* name : {"Order Details", "Employees", "Categories"}) {
        auto a = scanAll(*big->table(name).value());
        auto b = scanAll(*small->table(name).value());
        EXPECT_EQ(a, b) << name;
        EXPECT_LE(small->pager().cachedPages(), 8u);
    }
    EXPECT_GT(big->pager().cachedPages(), 8u);
}

}  // namespace
