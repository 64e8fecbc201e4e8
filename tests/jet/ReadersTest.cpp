// Readers share a file with each other and never with a writer: a writer is refused while readers hold the file
// (3045) and a reader while a writer does (3051, after a short wait for the writer to finish). Readers racing a
// writer that commits again and again see the rows of some commit, never part of one.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::Value;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 300;

fs::path newFile(const std::string& tag, int rows) {
    auto path = testpaths::scratch(tag) / "VORLIX.MDB";
    auto db = jet::Database::create(path.string());
    EXPECT_TRUE(db.isOk());
    auto t = (*db)->createTable({"VLX_mov",
                                 {{"ID", jet::ColumnType::Long, 0, true},
                                  {"CODICE", jet::ColumnType::Text, 20},
                                  {"NOTE", jet::ColumnType::Memo}},
                                 {{"PrimaryKey", {{"ID", true}}, true}, {"CODICE", {{"CODICE", true}}}}});
    EXPECT_TRUE(t.isOk());
    for (int i = 0; i < rows; ++i)
        EXPECT_TRUE((*t)->insert({std::nullopt, Value("c" + std::to_string(i)), Value(std::string(50, 'n'))}).isOk());
    return path;
}

jet::Result<std::unique_ptr<jet::Database>> open(const fs::path& p, bool readOnly, int waitMs = 2000) {
    jet::OpenOptions o;
    o.readOnly = readOnly;
    o.lockWaitMs = waitMs;
    return jet::Database::open(p.string(), o);
}

TEST(Readers, ShareTheFileAndKeepAWriterOutAndTheReverse) {
    auto path = newFile("readers", 10);
    {
        auto first = open(path, true), second = open(path, true);
        ASSERT_TRUE(first.isOk()) << first.status().toString();
        ASSERT_TRUE(second.isOk()) << second.status().toString();
        auto writer = open(path, false);
        ASSERT_FALSE(writer.isOk());
        EXPECT_EQ(writer.status().engineError(), 3045);
        EXPECT_EQ(writer.status().message(), "Could not use 'VORLIX.MDB'; file already in use.");
        EXPECT_EQ(readAll(*tableOf(**first, "VLX_mov")).size(), 10u);
    }
    auto writer = open(path, false);
    ASSERT_TRUE(writer.isOk()) << writer.status().toString();
    // A reader waits a little for the writer, then says why it cannot read.
    auto started = Clock::now();
    auto refused = open(path, true, 150);
    ASSERT_FALSE(refused.isOk());
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(150));
    EXPECT_EQ(refused.status().engineError(), 3051);
    EXPECT_NE(refused.status().message().find("already opened exclusively by another user"), std::string::npos);
    // A writer that finishes while the reader waits lets it in, with the writer's last commit.
    ASSERT_TRUE((*tableOf(**writer, "VLX_mov")).insert({std::nullopt, Value("last"), Value()}).isOk());
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer->reset();
    });
    auto waited = open(path, true, 5000);
    finisher.join();
    ASSERT_TRUE(waited.isOk()) << waited.status().toString();
    EXPECT_EQ(readAll(*tableOf(**waited, "VLX_mov")).size(), 11u);
}

struct ReaderTally {
    int reads = 0, refused = 0, torn = 0, failed = 0;
};

// Child: reads the table again and again until `stop` reports the end, then writes its tally to `out`.
[[noreturn]] void readUntilStopped(const fs::path& path, int base, int stop, int out, unsigned seed) {
    ReaderTally tally;
    std::mt19937 rng(seed);
    for (;;) {
        struct pollfd p {
            stop, POLLIN, 0
        };
        if (::poll(&p, 1, 0) > 0) break;
        auto db = open(path, true, 500);
        if (!db) {
            ++(db.status().code() == jet::StatusCode::Locked ? tally.refused : tally.failed);
            continue;
        }
        auto t = (*db)->table("VLX_mov");
        if (!t) {
            ++tally.failed;
            continue;
        }
        size_t rows = 0;
        bool readable = true;
        auto c = (*t)->scan();
        if (!c) readable = false;
        while (readable) {
            auto more = (*c)->next();
            if (!more)
                readable = false;
            else if (!*more)
                break;
            else
                ++rows;
        }
        // Every few reads the whole integrity check, indexes included.
        if (readable && tally.reads % 8 == 0) {
            auto report = (*db)->check();
            if (!report || !report->ok()) readable = false;
        }
        if (!readable)
            ++tally.failed;
        else if (rows != (*t)->def().rowCount || (rows - size_t(base)) % kBatch != 0)
            ++tally.torn;
        ++tally.reads;
        db->reset();
        // A pause between reads, so that the writer finds moments when no reader holds the file.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + rng() % 12000));
    }
    (void)!::write(out, &tally, sizeof tally);
    ::_exit(0);
}

// Child: commits `commits` batches, opening the file afresh for each, and leaves.
[[noreturn]] void commitBatches(const fs::path& path, int commits) {
    for (int batch = 0; batch < commits; ++batch) {
        jet::OpenOptions o;
        o.cachePages = 16;  // pages are written before the commit too
        auto deadline = Clock::now() + std::chrono::seconds(60);
        auto db = jet::Database::open(path.string(), o);
        while (!db && db.status().code() == jet::StatusCode::Locked && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            db = jet::Database::open(path.string(), o);
        }
        if (!db) ::_exit(10);
        auto t = (*db)->table("VLX_mov");
        if (!t || !(*db)->begin()) ::_exit(11);
        for (int i = 0; i < kBatch; ++i)
            if (!(*t)->insert({std::nullopt, Value("b" + std::to_string(batch) + "-" + std::to_string(i)),
                               Value(std::string(size_t(40 + i), 'm'))}))
                ::_exit(12);
        if (!(*db)->commit()) ::_exit(13);
        db->reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // readers come in between
    }
    ::_exit(0);
}

TEST(Readers, RacingACommittingWriterSeeOneCommitOrTheNext) {
    constexpr int kReaders = 3, kCommits = 30, kBase = 200;
    auto path = newFile("race", kBase);
    int stop[2], tallies[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(tallies), 0);
    std::vector<pid_t> readers;
    for (int r = 0; r < kReaders; ++r) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(stop[1]);
            readUntilStopped(path, kBase, stop[0], tallies[1], unsigned(r + 1));
        }
        readers.push_back(pid);
    }
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) commitBatches(path, kCommits);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer ended with " << status;
    ::close(stop[1]);
    ReaderTally all;
    for (pid_t pid : readers) {
        ReaderTally t;
        EXPECT_EQ(::read(tallies[0], &t, sizeof t), ssize_t(sizeof t));
        all.reads += t.reads, all.refused += t.refused, all.torn += t.torn, all.failed += t.failed;
        ::waitpid(pid, &status, 0);
    }
    std::printf("[ race ] %d commits; %d reads, %d refused while the writer held the file\n", kCommits, all.reads,
                all.refused);
    EXPECT_EQ(all.torn, 0);
    EXPECT_EQ(all.failed, 0);
    EXPECT_GT(all.reads, kReaders);
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    EXPECT_EQ(readAll(*tableOf(*db, "VLX_mov")).size(), size_t(kBase + kCommits * kBatch));
}

}  // namespace
