// The page maps of long-value columns: every long-value page belongs to one column and is listed in its map, as
// the engine keeps them; the integrity check holds the files to it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "WriteSupport.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

using jet::ColumnType;
using jet::JetVersion;
using jet::Value;

jet::Bytes blob(size_t n, uint8_t seed) {
    jet::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

std::string memo(size_t n, char c) { return std::string(n, c); }

class LongValueMaps : public ::testing::TestWithParam<JetVersion> {};

// Values of every storage form in two long-value columns, updated and deleted, over two sessions: the check finds
// every value on a page of its own column's map, and the second session reuses the page with room.
TEST_P(LongValueMaps, WritesKeepEachColumnsPagesInItsMap) {
    const auto path = testpaths::scratch("lvmaps") / "new.mdb";
    jet::CreateOptions o;
    o.version = GetParam();
    const size_t sizes[] = {20, 300, 900, 1500, 6000, 20000};  // inline, one page, a chain
    std::vector<std::pair<std::string, jet::Bytes>> expected;
    {
        auto db = jet::Database::create(path.string(), o);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        jet::TableSpec spec{
            "VLX_art", {{"ID", ColumnType::Long}, {"NOTE", ColumnType::Memo}, {"FOTO", ColumnType::LongBinary}}, {}};
        auto t = (*db)->createTable(spec);
        ASSERT_TRUE(t.isOk()) << t.status().toString();
        std::mt19937 rng(7);
        std::vector<jet::RowId> ids;
        for (int i = 0; i < 120; ++i) {
            std::string note = memo(sizes[rng() % 6], char('a' + i % 26));
            jet::Bytes foto = blob(sizes[rng() % 6], uint8_t(i));
            auto id = (*t)->insert(jet::NewRow{Value(int64_t(i)), Value(note), Value(foto)});
            ASSERT_TRUE(id.isOk()) << id.status().toString();
            ids.push_back(*id);
            expected.emplace_back(note, foto);
        }
        for (int i = 0; i < 120; i += 5) {  // grow, shrink, remove
            if (i % 15 == 0) {
                ASSERT_TRUE((*t)->remove(ids[size_t(i)]).isOk());
                expected[size_t(i)].first.clear();
                continue;
            }
            std::string note = memo(sizes[(i / 5) % 6], 'z');
            jet::Bytes foto = blob(sizes[(i / 5 + 3) % 6], 9);
            ASSERT_TRUE((*t)->update(ids[size_t(i)], jet::Row{Value(int64_t(i)), Value(note), Value(foto)}).isOk());
            expected[size_t(i)] = {note, foto};
        }
        ASSERT_TRUE((*db)->flush().isOk());
        EXPECT_EQ(writetest::problemsOf(**db, "VLX_art"), std::vector<std::string>{});
    }
    const auto sizeBefore = std::filesystem::file_size(path);
    {
        auto db = writetest::openDb(path);
        ASSERT_TRUE(db);
        jet::Table* t = writetest::tableOf(*db, "VLX_art");
        ASSERT_TRUE(t->insert(jet::NewRow{Value(int64_t(500)), Value(memo(300, 'q')), Value()}).isOk());
        expected.emplace_back(memo(300, 'q'), jet::Bytes{});
        ASSERT_TRUE(db->flush().isOk());
        EXPECT_EQ(writetest::problemsOf(*db, "VLX_art"), std::vector<std::string>{});
        // Rows by ID: the new row may take room freed on any page of the table, so scan order is not insert order.
        std::map<int64_t, jet::Row> rows;
        for (auto& r : writetest::readAll(*t)) rows[r[0].asInt()] = r;
        size_t k = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& e = expected[i];
            if (e.first.empty()) continue;
            const int64_t id = i < 120 ? int64_t(i) : 500;
            ASSERT_TRUE(rows.count(id)) << id;
            EXPECT_EQ(rows[id][1].asText(), e.first) << id;
            if (!e.second.empty()) {
                EXPECT_EQ(rows[id][2].asBytes(), e.second) << id;
            }
            ++k;
        }
        EXPECT_EQ(k, rows.size());
    }
    EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);  // the small value went to a page with room
}

INSTANTIATE_TEST_SUITE_P(Versions, LongValueMaps, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) { return info.param == JetVersion::Jet4 ? "Jet4" : "Jet3"; });

// Into the engine's own tables: the new values join the engine's maps, and a map that loses a page is reported.
TEST(LongValueMapsFixture, EngineMapsStayExactAndDamageIsFound) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* file;
        uint32_t mapPage;  // the usage-map page holding Employees' map of column 14 (Photo), row 2
    };
    for (const Case& c : {Case{"jet4_sample_many_rows_ole.mdb", 59}, Case{"jet3_sample_many_rows.mdb", 95}}) {
        SCOPED_TRACE(c.file);
        const auto path = testpaths::copyFixture(c.file);
        {
            auto db = writetest::openDb(path);
            ASSERT_TRUE(db);
            jet::Table* t = writetest::tableOf(*db, "Employees");
            const auto& def = t->def();
            auto rows = writetest::readAll(*t);
            ASSERT_FALSE(rows.empty());
            jet::Row row = rows[0];
            const int photo = def.findColumn("Photo"), notes = def.findColumn("Notes");
            ASSERT_GE(photo, 0);
            ASSERT_GE(notes, 0);
            row[size_t(def.findColumn("EmployeeID"))] = Value();
            row[size_t(photo)] = Value(blob(7000, 3));
            row[size_t(notes)] = Value(memo(700, 'n'));
            for (int i = 0; i < 5; ++i) ASSERT_TRUE(t->insert(jet::NewRow(row.begin(), row.end())).isOk());
            ASSERT_TRUE(db->flush().isOk());
            EXPECT_EQ(writetest::problemsOf(*db, "Employees"), std::vector<std::string>{});
        }
        // Clear the bitmap of the Photo column's map in the engine's file: its values' pages are no longer listed.
        const auto damaged = testpaths::copyFixture(c.file);
        {
            std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
            const bool jet4 = std::string(c.file).rfind("jet4", 0) == 0;
            const size_t ps = jet4 ? 4096 : 2048, countAt = jet4 ? 12 : 8;
            std::vector<char> page(ps);
            f.seekg(std::streamoff(c.mapPage * ps));
            f.read(page.data(), std::streamsize(ps));
            auto word = [&](size_t at) { return uint16_t(uint8_t(page[at]) | uint8_t(page[at + 1]) << 8); };
            const size_t start = word(countAt + 2 + 2 * 2) & 0x1FFF, end = word(countAt + 2 + 2 * 1) & 0x1FFF;
            ASSERT_EQ(page[start], 0);  // an inline map: type, start page, bitmap
            std::memset(page.data() + start + 5, 0, end - start - 5);
            f.seekp(std::streamoff(c.mapPage * ps));
            f.write(page.data(), std::streamsize(ps));
        }
        auto db = writetest::openDb(damaged, true);
        ASSERT_TRUE(db);
        auto problems = writetest::problemsOf(*db, "Employees");
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems[0].find("column 'Photo': a value lies on page"), std::string::npos) << problems[0];
    }
}

}  // namespace
