// Relationships of the file: Table1.otherfk1 -> Table2.id (cascading deletes), Table1.otherfk2 -> Table3.id
// (cascading key updates).
#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::Value;

std::vector<int64_t> column(jet::Table& t, size_t c) {
    std::vector<int64_t> out;
    for (const auto& r : readAll(t)) out.push_back(r[c].isNull() ? -1 : r[c].asInt());
    std::sort(out.begin(), out.end());
    return out;
}

jet::RowId idOf(jet::Table& t, int64_t key) {
    auto c = t.scan();
    while (*(*c)->next())
        if ((*c)->row()[0] == Value(key)) return (*c)->rowId();
    ADD_FAILURE() << "no row " << key;
    return {};
}

TEST(RelationsTest, ReferencesAreEnforcedAndCascaded) {
    VORLIX_NEEDS_FIXTURES();
    for (const char* file : {"jet4_index_fk_v2000.mdb", "jet3_index_fk.mdb"}) {
        SCOPED_TRACE(file);
        auto path = testpaths::copyFixture(file);
        auto db = openDb(path);
        auto* t1 = tableOf(*db, "Table1");
        auto* t2 = tableOf(*db, "Table2");
        auto* t3 = tableOf(*db, "Table3");

        // A referencing row needs its keys in the referenced tables; a Null key needs nothing.
        auto missing = t1->insert(jet::NewRow{Value(7), Value(999), Value(10), Value("x"), Value(0)});
        ASSERT_FALSE(missing.isOk());
        EXPECT_EQ(missing.status().engineError(), 3201);
        EXPECT_NE(missing.status().message().find("Table2"), std::string::npos);
        ASSERT_TRUE(t1->insert(jet::NewRow{Value(7), Value(), Value(), Value("x"), Value(0)}).isOk());
        ASSERT_TRUE(t1->insert(jet::NewRow{Value(8), Value(2), Value(12), Value("y"), Value(0)}).isOk());
        auto moved = t1->read(idOf(*t1, 8));
        jet::Row bad = *moved;
        bad[2] = Value(99);
        EXPECT_EQ(t1->update(idOf(*t1, 8), bad).engineError(), 3201);

        // Table3 rows may change their key (the change reaches Table1) but not go while referenced.
        EXPECT_EQ(t3->remove(idOf(*t3, 11)).engineError(), 3200);
        EXPECT_EQ(t3->remove(idOf(*t3, 12)).engineError(), 3200);  // row 8 refers to it
        auto r11 = t3->read(idOf(*t3, 11));
        jet::Row renamed = *r11;
        renamed[0] = Value(21);
        auto cascaded = t3->update(idOf(*t3, 11), renamed);
        ASSERT_TRUE(cascaded.isOk()) << cascaded.toString();
        EXPECT_EQ(column(*t1, 2), (std::vector<int64_t>{-1, 10, 12, 13, 21, 21}));

        // Deleting a Table2 row takes its Table1 rows with it.
        ASSERT_TRUE(t2->remove(idOf(*t2, 1)).isOk());
        EXPECT_EQ(column(*t1, 0), (std::vector<int64_t>{0, 3, 7, 8}));
        EXPECT_EQ(t1->def().rowCount, 4u);
        db.reset();
        auto again = openDb(path, true);
        EXPECT_EQ(problemsOf(*again, "Table1"), std::vector<std::string>{});
        EXPECT_EQ(mdbExport(path, "Table1").size(), 4u);
    }
}

}  // namespace
