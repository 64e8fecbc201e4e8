#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "jet/file/Env.h"
#include "jet/file/Journal.h"
#include "support/TestPaths.h"

namespace {

constexpr uint32_t kPage = 2048;

jet::file::Env& env() { return jet::file::Env::system(); }

// The database file as recovery gets it: open for writing through the file layer.
std::unique_ptr<jet::file::File> openForWriting(const std::filesystem::path& p) {
    auto f = env().open(p.string(), jet::file::OpenMode::ReadWrite);
    EXPECT_TRUE(f.isOk());
    return f ? std::move(*f) : nullptr;
}

std::vector<uint8_t> pageOf(uint8_t fill) { return std::vector<uint8_t>(kPage, fill); }

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A four-page file whose page n is filled with byte n + 1.
std::filesystem::path makeFile() {
    auto path = testpaths::scratch("journal") / "db.mdb";
    std::ofstream out(path, std::ios::binary);
    for (uint8_t n = 0; n < 4; ++n) {
        auto p = pageOf(uint8_t(n + 1));
        out.write(reinterpret_cast<const char*>(p.data()), p.size());
    }
    return path;
}

void writePage(int fd, uint32_t n, uint8_t fill) {
    auto p = pageOf(fill);
    ASSERT_EQ(::pwrite(fd, p.data(), p.size(), off_t(n) * kPage), ssize_t(kPage));
}

// Changes pages 1 and 2 and grows the file by two pages, journaling as the page writer does, then "crashes"
// (the journal is left behind without finish()).
void interruptedChange(const std::filesystem::path& path, int fd) {
    jet::Journal j(path.string(), kPage);
    ASSERT_TRUE(j.start(4 * kPage).isOk());
    for (uint32_t n : {1u, 2u}) {
        auto original = pageOf(uint8_t(n + 1));
        ASSERT_TRUE(j.needs(n));
        ASSERT_TRUE(j.save(n, original.data()).isOk());
        EXPECT_FALSE(j.needs(n));
    }
    EXPECT_FALSE(j.needs(4));  // past the original end: cut off on rollback, never saved
    for (auto [n, fill] : {std::pair{1u, 0xAA}, {2u, 0xBB}, {4u, 0xCC}, {5u, 0xDD}})
        j.intend(n, pageOf(uint8_t(fill)).data());
    j.intendEnd(6 * kPage);
    ASSERT_TRUE(j.sync().isOk());
    writePage(fd, 1, 0xAA);
    // Page 2 is torn: only its first sectors reached the disk.
    auto torn = pageOf(0xBB);
    ASSERT_EQ(::pwrite(fd, torn.data(), 1024, off_t(2) * kPage), 1024);
    writePage(fd, 4, 0xCC);
    writePage(fd, 5, 0xDD);
}

TEST(JournalTest, InterruptedChangeIsRolledBackOnRecovery) {
    auto path = makeFile();
    auto before = readFile(path);
    int fd = ::open(path.c_str(), O_RDWR);
    interruptedChange(path, fd);
    ASSERT_TRUE(std::filesystem::exists(jet::Journal::pathFor(path.string())));
    ASSERT_NE(readFile(path), before);

    auto r = jet::Journal::recover(env(), path.string(), *openForWriting(path));
    ::close(fd);
    ASSERT_TRUE(r.isOk()) << r.status().toString();
    EXPECT_TRUE(*r);
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(jet::Journal::pathFor(path.string())));
}

TEST(JournalTest, FinishedChangeStaysAndLeavesNoJournal) {
    auto path = makeFile();
    int fd = ::open(path.c_str(), O_RDWR);
    {
        jet::Journal j(path.string(), kPage);
        ASSERT_TRUE(j.start(4 * kPage).isOk());
        auto original = pageOf(2);
        ASSERT_TRUE(j.save(1, original.data()).isOk());
        ASSERT_TRUE(j.sync().isOk());
        writePage(fd, 1, 0xAA);
        ASSERT_TRUE(j.finish().isOk());
    }
    auto after = readFile(path);
    auto r = jet::Journal::recover(env(), path.string(), *openForWriting(path));
    ::close(fd);
    ASSERT_TRUE(r.isOk());
    EXPECT_FALSE(*r);
    EXPECT_EQ(readFile(path), after);
    EXPECT_EQ(after[kPage], 0xAA);
}

TEST(JournalTest, TornTailAndDeadHeaderAreHandled) {
    // A record cut short by the crash is ignored; the records before it are restored.
    {
        auto path = makeFile();
        auto before = readFile(path);
        int fd = ::open(path.c_str(), O_RDWR);
        interruptedChange(path, fd);
        auto jpath = jet::Journal::pathFor(path.string());
        // The intent record comes last; cutting into the page records behind it, as only a file written without
        // its journal flushed could leave them, is read without the check against the file.
        std::filesystem::resize_file(jpath, std::filesystem::file_size(jpath) - 100 - (8 + 16 + 2 * (4 + 4 * 4)));
        ASSERT_TRUE(jet::Journal::recover(env(), path.string(), *openForWriting(path), false).isOk());
        ::close(fd);
        auto after = readFile(path);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(after.begin() + kPage, after.begin() + 2 * kPage, before.begin() + kPage));
        EXPECT_EQ(after[2 * kPage], 0xBB);  // its record was torn, so the change was never covered
    }
    // A journal whose header never became valid means the file was not touched: it is only removed.
    {
        auto path = makeFile();
        auto before = readFile(path);
        auto jpath = jet::Journal::pathFor(path.string());
        std::ofstream(jpath, std::ios::binary) << "VLXJ";
        int fd = ::open(path.c_str(), O_RDWR);
        auto r = jet::Journal::recover(env(), path.string(), *openForWriting(path));
        ::close(fd);
        ASSERT_TRUE(r.isOk());
        EXPECT_FALSE(*r);
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(std::filesystem::exists(jpath));
    }
}

}  // namespace
