// A stale autonumber seed (below the column's highest value, as files the real engine left behind can hold) never
// makes a generated number collide: the writer moves the seed past the highest value first, through an index on
// the column or by a scan, and the integrity check reports such a seed as a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "jet/db/DatabaseImpl.h"
#include "support/TestPaths.h"

using namespace jet;

namespace {

struct Made {
    uint32_t seedAt = 0;  // file offset of the stored seed
};

// A table VLX_ord (ID autonumber, NOME text) with rows 1..50, its seed then set back to `seed` in the file.
Made makeStale(const std::filesystem::path& path, JetVersion version, bool indexed, uint32_t seed) {
    Made made;
    {
        CreateOptions options;
        options.version = version;
        auto db = Database::create(path.string(), options);
        EXPECT_TRUE(db) << db.status().toString();
        if (!db) return made;
        TableSpec spec;
        spec.name = "VLX_ord";
        ColumnSpec id{"ID", ColumnType::Long};
        id.autoNumber = true;
        spec.columns = {id, {"NOME", ColumnType::Text, 30}};
        if (indexed) spec.indexes = {{"PrimaryKey", {{"ID", true}}, true, true}};
        auto t = (*db)->createTable(spec);
        EXPECT_TRUE(t) << t.status().toString();
        if (!t) return made;
        EXPECT_TRUE((*db)->begin());
        for (int i = 0; i < 50; ++i) EXPECT_TRUE((*t)->insert({std::nullopt, Value("n" + std::to_string(i))}));
        EXPECT_TRUE((*db)->commit());
        EXPECT_EQ((*t)->def().nextAutoNumber, 50u);
        auto& impl = dynamic_cast<DatabaseImpl&>(**db);
        made.seedAt = (*t)->def().definitionPage * impl.format().pageSize + impl.format().tdefAutoNumber;
    }
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(made.seedAt);
    f.write(reinterpret_cast<const char*>(&seed), 4);
    return made;
}

std::vector<int64_t> idsOf(Table& t) {
    std::vector<int64_t> out;
    auto c = t.scan();
    EXPECT_TRUE(c);
    while (c) {
        auto more = (*c)->next();
        if (!more || !*more) break;
        out.push_back((*c)->row()[0].asInt());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

class StaleAutoNumberSeed : public ::testing::TestWithParam<std::tuple<JetVersion, bool>> {};

TEST_P(StaleAutoNumberSeed, GeneratedNumbersGoPastTheHighestValue) {
    const auto [version, indexed] = GetParam();
    auto dir = testpaths::scratch("stale-seed");
    const auto path = dir / "seed.mdb";
    makeStale(path, version, indexed, 10);

    {
        OpenOptions ro;
        ro.readOnly = true;
        auto db = Database::open(path.string(), ro);
        ASSERT_TRUE(db) << db.status().toString();
        auto report = (*db)->check();
        ASSERT_TRUE(report) << report.status().toString();
        EXPECT_TRUE(report->ok()) << report->problems.front();
        ASSERT_EQ(report->warnings.size(), 1u);
        EXPECT_EQ(report->warnings[0],
                  "table 'VLX_ord': autonumber seed 10 lies below the highest ID (50); the next insert moves it on");
    }
    auto db = Database::open(path.string());
    ASSERT_TRUE(db) << db.status().toString();
    auto t = (*db)->table("VLX_ord");
    ASSERT_TRUE(t);
    // Inserts go on: the numbers follow the highest one, inside a transaction and out of it.
    ASSERT_TRUE((*db)->begin());
    auto first = (*t)->insert({std::nullopt, Value("new")});
    ASSERT_TRUE(first) << first.status().toString();
    ASSERT_TRUE((*db)->commit());
    auto second = (*t)->insert({std::nullopt, Value("newer")});
    ASSERT_TRUE(second) << second.status().toString();
    EXPECT_EQ((*(*t)->read(*first))[0].asInt(), 51);
    EXPECT_EQ((*(*t)->read(*second))[0].asInt(), 52);
    ASSERT_TRUE((*db)->flush());
    std::vector<int64_t> expected;
    for (int64_t i = 1; i <= 52; ++i) expected.push_back(i);
    EXPECT_EQ(idsOf(**t), expected);
    auto report = (*db)->check();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->ok()) << report->problems.front();
    EXPECT_TRUE(report->warnings.empty());
    EXPECT_EQ((*t)->def().nextAutoNumber, 52u);
    db->reset();
    std::filesystem::remove_all(dir);
}

// A rollback puts the stale seed back into the file; the next generated number still goes past the highest value.
TEST(StaleAutoNumberSeedRollback, SeedIsSettledAgainAfterARollback) {
    auto dir = testpaths::scratch("stale-seed-rollback");
    const auto path = dir / "seed.mdb";
    makeStale(path, JetVersion::Jet4, true, 3);
    auto db = Database::open(path.string());
    ASSERT_TRUE(db) << db.status().toString();
    auto t = (*db)->table("VLX_ord");
    ASSERT_TRUE(t);
    ASSERT_TRUE((*db)->begin());
    ASSERT_TRUE((*t)->insert({std::nullopt, Value("undone")}));
    ASSERT_TRUE((*db)->rollback());
    EXPECT_EQ((*t)->def().nextAutoNumber, 3u);
    auto id = (*t)->insert({std::nullopt, Value("kept")});
    ASSERT_TRUE(id) << id.status().toString();
    EXPECT_EQ((*(*t)->read(*id))[0].asInt(), 51);
    db->reset();
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Tables, StaleAutoNumberSeed,
                         ::testing::Combine(::testing::Values(JetVersion::Jet3, JetVersion::Jet4), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == JetVersion::Jet3 ? "Jet3" : "Jet4") +
                                    (std::get<1>(info.param) ? "Indexed" : "Scanned");
                         });
