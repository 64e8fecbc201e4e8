// A file that has lost its end (cut at 64 KB, at half, one page or one byte short) is damaged: reading a table whose
// pages are gone is an error with the engine's number for a file that needs to be repaired (3049), never a shorter
// answer; the integrity check reports the damage; and a file found damaged is not written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "jet/Jet.h"
#include "support/TestPaths.h"

using namespace jet;

namespace {

std::string bytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every row of the table, or the status that stopped the scan.
Result<size_t> countRows(Database& db, const std::string& name) {
    auto t = db.table(name);
    if (!t) return t.status();
    auto c = (*t)->scan();
    if (!c) return c.status();
    size_t n = 0;
    for (;;) {
        auto more = (*c)->next();
        if (!more) return more.status();
        if (!*more) return n;
        ++n;
    }
}

}  // namespace

class DamagedFile : public ::testing::TestWithParam<JetVersion> {};

TEST_P(DamagedFile, LostPagesAreAnErrorAndTheFileIsNotWritten) {
    auto dir = testpaths::scratch("damaged");
    const auto sound = dir / "sound.mdb";
    constexpr int kRows = 3000;
    {
        CreateOptions options;
        options.version = GetParam();
        auto db = Database::create(sound.string(), options);
        ASSERT_TRUE(db) << db.status().toString();
        TableSpec spec;
        spec.name = "VLX_cor";
        spec.columns = {{"CODICE", ColumnType::Text, 20}, {"DESCRIZ", ColumnType::Text, 120}};
        auto t = (*db)->createTable(spec);
        ASSERT_TRUE(t) << t.status().toString();
        ASSERT_TRUE((*db)->begin());
        for (int i = 0; i < kRows; ++i)
            ASSERT_TRUE((*t)->insert({Value("C" + std::to_string(i)),
                                      Value("Corso numero " + std::to_string(i) + " con una descrizione lunga")}));
        ASSERT_TRUE((*db)->commit());
    }
    const std::string full = bytesOf(sound);
    const uint32_t pageSize = GetParam() == JetVersion::Jet3 ? 2048 : 4096;
    ASSERT_GT(full.size(), 65536u + 4 * pageSize);
    const std::pair<const char*, size_t> cuts[] = {{"64 KB", 65536},
                                                   {"half", full.size() / 2},
                                                   {"one page short", full.size() - pageSize},
                                                   {"one byte short", full.size() - 1}};
    for (const auto& [what, size] : cuts) {
        SCOPED_TRACE(what);
        const auto path = dir / "cut.mdb";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << full.substr(0, size);
        {
            OpenOptions ro;
            ro.readOnly = true;
            auto db = Database::open(path.string(), ro);
            if (!db) {
                // The catalog lost pages too: the file does not open.
                EXPECT_EQ(db.status().engineError(), 3049) << db.status().toString();
                EXPECT_TRUE(bytesOf(path) == full.substr(0, size));
                continue;
            }
            auto rows = countRows(**db, "VLX_cor");
            ASSERT_FALSE(rows) << "read " << *rows << " of " << kRows << " rows without an error";
            EXPECT_EQ(rows.status().code(), StatusCode::Corruption);
            EXPECT_EQ(rows.status().engineError(), 3049);
            EXPECT_NE(rows.status().message().find("needs to be repaired"), std::string::npos)
                << rows.status().toString();
            auto report = (*db)->check();
            ASSERT_TRUE(report) << report.status().toString();
            EXPECT_FALSE(report->ok());
        }
        {
            // A writer that meets the damage changes nothing, inside a transaction or out of it.
            auto db = Database::open(path.string());
            ASSERT_TRUE(db) << db.status().toString();
            auto t = (*db)->table("VLX_cor");
            if (t) {
                auto id = (*t)->insert({Value("NEW"), Value("nuova")});
                ASSERT_FALSE(id);
                EXPECT_EQ(id.status().engineError(), 3049) << id.status().toString();
                auto again = (*t)->insert({Value("NEW2"), Value("ancora")});
                ASSERT_FALSE(again);
                EXPECT_EQ(again.status().engineError(), 3049) << again.status().toString();
                ASSERT_TRUE((*db)->begin());
                EXPECT_FALSE((*t)->insert({Value("NEW3"), Value("in una transazione")}));
                (void)(*db)->commit();
            } else {
                EXPECT_EQ(t.status().engineError(), 3049) << t.status().toString();
            }
        }
        EXPECT_EQ(bytesOf(path), full.substr(0, size)) << "the damaged file was written";
    }
    // A file one byte short whose lost last page the table does not use reads the table whole, but it is damaged
    // all the same: it is not written.
    {
        const auto path = dir / "short.mdb";
        std::string bytes = full;
        bytes.append(pageSize - 1, '\0');  // a page of nothing the table uses, then cut one byte short
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        {
            auto db = Database::open(path.string());
            ASSERT_TRUE(db) << db.status().toString();
            auto rows = countRows(**db, "VLX_cor");
            ASSERT_TRUE(rows) << rows.status().toString();
            EXPECT_EQ(*rows, size_t(kRows));
            auto t = (*db)->table("VLX_cor");
            ASSERT_TRUE(t);
            auto id = (*t)->insert({Value("NEW"), Value("nuova")});
            ASSERT_FALSE(id);
            EXPECT_EQ(id.status().engineError(), 3049);
            EXPECT_NE(id.status().message().find("bytes into a page"), std::string::npos) << id.status().toString();
        }
        EXPECT_TRUE(bytesOf(path) == bytes) << "the damaged file was written";
    }
    // The sound file reads whole.
    OpenOptions ro;
    ro.readOnly = true;
    auto db = Database::open(sound.string(), ro);
    ASSERT_TRUE(db);
    auto rows = countRows(**db, "VLX_cor");
    ASSERT_TRUE(rows) << rows.status().toString();
    EXPECT_EQ(*rows, size_t(kRows));
    db->reset();
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Versions, DamagedFile, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) {
                             return std::string(info.param == JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });
