// A writing process killed at random points leaves a file that opens, passes the check and holds exactly the rows
// of the last commit; a file held by another program, or without write permission, is not changed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::Value;

constexpr int kBatch = 150;

// Child: appends batches of rows to Table1, one transaction each, and reports on `fd` before ("S") and after
// ("C") each commit, followed by the batch number. Never returns.
[[noreturn]] void writeBatches(const std::string& path, int fd, int firstBatch, size_t cachePages) {
    jet::OpenOptions o;
    o.cachePages = cachePages;
    auto db = jet::Database::open(path, o);
    if (!db) ::_exit(10);
    auto t = (*db)->table("Table1");
    if (!t) ::_exit(11);
    for (int batch = firstBatch;; ++batch) {
        if (!(*db)->begin()) ::_exit(12);
        for (int i = 0; i < kBatch; ++i) {
            jet::NewRow r((*t)->def().columns.size());
            r[0] = Value("b" + std::to_string(batch) + "-" + std::to_string(i));
            r[1] = Value(std::string(size_t(1 + i % 90), 'x'));
            r[4] = Value(batch);
            if (auto id = (*t)->insert(r); !id) {
                std::fprintf(stderr, "insert: %s\n", id.status().toString().c_str());
                ::_exit(13);
            }
        }
        char msg[5] = {'S'};
        std::memcpy(msg + 1, &batch, 4);
        if (::write(fd, msg, 5) != 5) ::_exit(14);
        if (!(*db)->commit()) ::_exit(15);
        msg[0] = 'C';
        if (::write(fd, msg, 5) != 5) ::_exit(16);
    }
}

size_t countRows(const std::filesystem::path& path) {
    auto db = openDb(path, true);
    if (!db) return 0;
    auto* t = tableOf(*db, "Table1");
    EXPECT_EQ(problemsOf(*db, "Table1"), std::vector<std::string>{});
    return t ? readAll(*t).size() : 0;
}

TEST(CrashTest, KilledWriterLeavesTheLastCommit) {
    VORLIX_NEEDS_FIXTURES();
    // The Jet 3 writer holds few pages in memory, so its transactions also write pages before they commit.
    for (auto [file, cachePages] :
         {std::pair{"jet4_all_types_v2000.mdb", size_t(4096)}, {"jet3_all_types.mdb", size_t(16)}}) {
        SCOPED_TRACE(file);
        auto path = testpaths::copyFixture(file);
        const size_t base = countRows(path);
        std::mt19937 rng(42);
        int nextBatch = 0;
        for (int round = 0; round < 15; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            int pipefd[2];
            ASSERT_EQ(::pipe(pipefd), 0);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipefd[0]);
                writeBatches(path.string(), pipefd[1], nextBatch, cachePages);
            }
            ::close(pipefd[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 250));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with " << WEXITSTATUS(status);
            char last = 0;
            int lastBatch = -1;
            char msg[5];
            while (::read(pipefd[0], msg, 5) == 5) {
                last = msg[0];
                std::memcpy(&lastBatch, msg + 1, 4);
            }
            ::close(pipefd[0]);

            const size_t rows = countRows(path);  // opening rolls back what the kill left half-done
            ASSERT_FALSE(std::filesystem::exists(path.string() + "-journal"));
            const int committedBefore = last == 'C' ? lastBatch + 1 : (last == 'S' ? lastBatch : nextBatch);
            const size_t low = base + size_t(committedBefore) * kBatch;
            if (last == 'S') {
                // Killed inside commit: either the batch made it or it did not, nothing in between.
                EXPECT_TRUE(rows == low || rows == low + kBatch) << rows << " rows, " << low << " expected";
            } else {
                EXPECT_EQ(rows, low);
            }
            nextBatch = int((rows - base) / kBatch);
        }
        EXPECT_GT(nextBatch, 0) << "no commit finished in any round";
    }
}

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another program has the file open and is half-way through a transaction large enough to have written pages
// already: we can neither write, read, nor undo its work; once it is gone, its transaction is rolled back.
TEST(LockTest, FileHeldByAnotherProgramIsNotWritten) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture("jet4_deleted_rows_v2000.mdb");
    const std::string before = fileBytes(path);
    const std::string journal = path.string() + "-journal";
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        jet::OpenOptions o;
        o.cachePages = 16;
        auto db = jet::Database::open(path.string(), o);
        bool ok = db.isOk() && (*db)->begin().isOk();
        auto t = ok ? (*db)->table("Table") : jet::Result<jet::Table*>(jet::Status::notFound("no db"));
        for (int i = 0; ok && i < 3000; ++i) ok = (*t)->insert(jet::NewRow{Value("other"), Value()}).isOk();
        char c = ok ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);  // dies without committing
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ASSERT_TRUE(std::filesystem::exists(journal));

    auto db = jet::Database::open(path.string());
    ASSERT_FALSE(db.isOk());
    EXPECT_EQ(db.status().code(), jet::StatusCode::Locked);
    EXPECT_TRUE(db.status().engineError() == 3045 || db.status().engineError() == 3051) << db.status().toString();
    // A reader would see half a transaction: it waits a little, is refused, and leaves the journal alone.
    jet::OpenOptions ro;
    ro.readOnly = true;
    ro.lockWaitMs = 100;
    auto reader = jet::Database::open(path.string(), ro);
    ASSERT_FALSE(reader.isOk());
    EXPECT_EQ(reader.status().engineError(), 3051);
    EXPECT_TRUE(std::filesystem::exists(journal));

    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    auto again = openDb(path);  // released: writable again, the dead program's transaction undone
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->readOnly());
    EXPECT_EQ(readAll(*tableOf(*again, "Table")).size(), 2u);
    again.reset();
    EXPECT_EQ(fileBytes(path), before);
}

TEST(LockTest, FileWithoutWritePermissionOpensReadOnly) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture("jet4_deleted_rows_v2000.mdb");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const std::string before = fileBytes(path);
    auto db = openDb(path);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->readOnly());
    auto* t = tableOf(*db, "Table");
    EXPECT_EQ(readAll(*t).size(), 2u);
    auto r = t->insert(jet::NewRow{Value("x"), Value("y")});
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.status().engineError(), 3027);
    EXPECT_NE(r.status().message().find("read-only"), std::string::npos);
    db.reset();
    EXPECT_EQ(fileBytes(path), before);
}

}  // namespace
