// A journal left by a crash is rolled back only into the file it was written for. Restored from an older copy, the
// file is left as it is, the journal set aside under another name, and the open says why.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "jet/file/Journal.h"
#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::JetVersion;
using jet::Value;
namespace fs = std::filesystem;

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void insertRows(jet::Table& t, int from, int count) {
    for (int i = from; i < from + count; ++i)
        ASSERT_TRUE(t.insert({std::nullopt, Value("titolo " + std::to_string(i)), Value(std::string(60, 'x'))}).isOk());
}

// Another process begins a transaction large enough to write pages early and dies without committing.
void crashMidTransaction(const fs::path& path, int from) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        jet::OpenOptions o;
        o.cachePages = 16;
        auto db = jet::Database::open(path.string(), o);
        if (!db || !(*db)->begin()) ::_exit(10);
        auto t = (*db)->table("VLX_lib");
        if (!t) ::_exit(11);
        for (int i = from; i < from + 2000; ++i)
            if (!(*t)->insert({std::nullopt, Value("dopo " + std::to_string(i)), Value(std::string(60, 'y'))}))
                ::_exit(12);
        ::_exit(0);  // no commit, no clean-up: as a kill would leave it
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(fs::exists(jet::Journal::pathFor(path.string())));
}

size_t rowsAndCheck(const fs::path& path) {
    auto db = openDb(path, true);
    if (!db) return 0;
    auto report = db->check();
    EXPECT_TRUE(report.isOk() && report->ok()) << (report.isOk() && !report->ok() ? report->problems[0] : "");
    return readAll(*tableOf(*db, "VLX_lib")).size();
}

class StaleJournal : public ::testing::TestWithParam<JetVersion> {};

TEST_P(StaleJournal, IsAppliedOnlyToTheFileItWasWrittenFor) {
    const fs::path dir = testpaths::scratch("stale");
    const fs::path path = dir / "VORLIX.MDB";
    {
        jet::CreateOptions o;
        o.version = GetParam();
        auto db = jet::Database::create(path.string(), o);
        ASSERT_TRUE(db.isOk());
        auto t = (*db)->createTable({"VLX_lib",
                                     {{"ID", jet::ColumnType::Long, 0, true},
                                      {"TITOLO", jet::ColumnType::Text, 40},
                                      {"NOTE", jet::ColumnType::Text, 80}},
                                     {{"PrimaryKey", {{"ID", true}}, true}, {"TITOLO", {{"TITOLO", true}}}}});
        ASSERT_TRUE(t.isOk());
        insertRows(**t, 0, 300);
    }
    // Copies the operator was told to make: one before any work, one before the last piece of work.
    const std::string older = fileBytes(path);
    {
        auto db = openDb(path);
        insertRows(*tableOf(*db, "VLX_lib"), 300, 700);
    }
    const std::string recent = fileBytes(path);
    {
        // Work that rewrites rows in place, committed after the recent copy.
        auto db = openDb(path);
        auto* t = tableOf(*db, "VLX_lib");
        std::vector<std::pair<jet::RowId, jet::Row>> rows;
        auto c = t->scan();
        while (*(*c)->next()) rows.emplace_back((*c)->rowId(), (*c)->row());
        for (auto& [id, row] : rows) {
            row[2] = Value(std::string(60, 'z'));
            ASSERT_TRUE(t->update(id, row).isOk());
        }
    }
    ASSERT_EQ(fileBytes(path).size(), recent.size());
    crashMidTransaction(path, 1000);

    // The file with its own journal, even moved elsewhere together: rolled back to the last commit.
    const fs::path moved = testpaths::scratch("stale-moved") / "VORLIX.MDB";
    fs::copy_file(path, moved);
    fs::copy_file(jet::Journal::pathFor(path.string()), jet::Journal::pathFor(moved.string()));
    EXPECT_EQ(rowsAndCheck(moved), 1000u);
    EXPECT_FALSE(fs::exists(jet::Journal::pathFor(moved.string())));

    // A copy put back in the file's place: the journal does not belong to it. The file is left as it is, the
    // journal set aside, and the open says why; the next open finds the copy as it was.
    struct Case {
        const std::string* copy;  // null: the file as it is
        const char* why;
        std::string appended;
        size_t rows;
    };
    const std::vector<Case> cases{
        {&recent, "holds neither the bytes saved in the journal nor those the change was writing", "", 1000},
        {&older, "fewer than the", "", 300},
        // The file as the crash left it, with pages added by someone else.
        {nullptr, "more than the change ever gave it", std::string(4096 * 3, '\0'), 0},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.why);
        if (k > 0) crashMidTransaction(path, 3000);
        const std::string putBack = (c.copy ? *c.copy : fileBytes(path)) + c.appended;
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << putBack; }
        auto refused = jet::Database::open(path.string());
        ASSERT_FALSE(refused.isOk());
        EXPECT_EQ(refused.status().engineError(), 3049);
        const std::string why = refused.status().message();
        EXPECT_NE(why.find("was not written for this file as it is now"), std::string::npos) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        const std::string aside = path.string() + "-journal.stale" + (k == 0 ? "" : "-" + std::to_string(k + 1));
        EXPECT_NE(why.find("renamed to '" + aside + "'"), std::string::npos) << why;
        EXPECT_TRUE(fs::exists(aside));
        EXPECT_FALSE(fs::exists(jet::Journal::pathFor(path.string())));
        EXPECT_EQ(fileBytes(path), putBack);
        if (c.appended.empty()) {
            EXPECT_EQ(rowsAndCheck(path), c.rows);
            EXPECT_EQ(fileBytes(path), putBack);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, StaleJournal, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) { return info.param == JetVersion::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
