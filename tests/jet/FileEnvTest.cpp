// The file layer: the system's files and the in-memory ones behave alike (the in-memory ones stand in for the disk
// in the fault tests, so a difference would hide faults), and the failing layer fails exactly where it is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jet/file/Env.h"
#include "jet/file/FaultyEnv.h"
#include "jet/file/MemoryEnv.h"
#include "support/TestPaths.h"

namespace {

using jet::StatusCode;
using jet::file::Env;
using jet::file::FaultyEnv;
using jet::file::File;
using jet::file::LockType;
using jet::file::MemoryEnv;
using jet::file::OpenMode;

// Each test runs against both implementations: a folder of its own on disk, and memory.
class FileEnvTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            m_env = &Env::system();
            m_dir = testpaths::scratch("fileenv").string() + "/";
        } else {
            m_memory = std::make_unique<MemoryEnv>();
            m_env = m_memory.get();
            m_dir = "/mem/";
        }
    }
    std::unique_ptr<File> open(const std::string& name, OpenMode mode) {
        auto f = m_env->open(m_dir + name, mode);
        EXPECT_TRUE(f.isOk()) << f.status().toString();
        return f ? std::move(*f) : nullptr;
    }
    std::string contents(const std::string& name) {
        auto f = open(name, OpenMode::Read);
        if (!f) return "?";
        std::string s(size_t(*f->size()), '\0');
        auto n = f->read(0, reinterpret_cast<uint8_t*>(s.data()), s.size());
        EXPECT_TRUE(n.isOk() && *n == s.size());
        return s;
    }
    void put(const std::string& name, const std::string& text) {
        auto f = open(name, OpenMode::Truncate);
        ASSERT_TRUE(f && f->write(0, reinterpret_cast<const uint8_t*>(text.data()), text.size()).isOk());
    }

    Env* m_env = nullptr;
    std::unique_ptr<MemoryEnv> m_memory;
    std::string m_dir;
};

TEST_P(FileEnvTest, ReadsWritesAndSizes) {
    auto f = open("a.bin", OpenMode::Create);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->writable());
    const std::string text = "pagina";
    // Writing past the end fills the gap with zeros.
    ASSERT_TRUE(f->write(4, reinterpret_cast<const uint8_t*>(text.data()), text.size()).isOk());
    EXPECT_EQ(*f->size(), 10u);
    uint8_t buf[16] = {0xFF, 0xFF, 0xFF, 0xFF};
    auto n = f->read(0, buf, sizeof buf);  // a read across the end returns what there is
    ASSERT_TRUE(n.isOk());
    EXPECT_EQ(*n, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), std::string(4, '\0') + text);
    EXPECT_EQ(*f->read(50, buf, 4), 0u);
    ASSERT_TRUE(f->truncate(6).isOk());
    ASSERT_TRUE(f->sync().isOk());
    EXPECT_EQ(contents("a.bin"), std::string(4, '\0') + "pa");
    // The exact reader calls a file that ends early damaged.
    EXPECT_EQ(jet::file::readExactly(*f, 2, buf, 8).code(), StatusCode::Corruption);

    // Create keeps what is there; Truncate empties it.
    EXPECT_EQ(*open("a.bin", OpenMode::Create)->size(), 6u);
    EXPECT_EQ(*open("a.bin", OpenMode::Truncate)->size(), 0u);
}

TEST_P(FileEnvTest, NamesAndMissingFiles) {
    EXPECT_EQ(m_env->open(m_dir + "none", OpenMode::Read).status().code(), StatusCode::NotFound);
    EXPECT_EQ(m_env->open(m_dir + "none", OpenMode::ReadWriteOrRead).status().code(), StatusCode::NotFound);
    EXPECT_FALSE(m_env->exists(m_dir + "none"));
    EXPECT_TRUE(m_env->remove(m_dir + "none").isOk());  // gone already: no error

    put("a", "uno");
    put("b", "due");
    // link() never replaces; rename() does.
    EXPECT_EQ(m_env->link(m_dir + "a", m_dir + "b").code(), StatusCode::InvalidArgument);
    EXPECT_EQ(contents("b"), "due");
    ASSERT_TRUE(m_env->link(m_dir + "a", m_dir + "c").isOk());
    EXPECT_EQ(contents("c"), "uno");
    ASSERT_TRUE(m_env->rename(m_dir + "c", m_dir + "b").isOk());
    EXPECT_EQ(contents("b"), "uno");
    EXPECT_FALSE(m_env->exists(m_dir + "c"));
    ASSERT_TRUE(m_env->remove(m_dir + "a").isOk());
    EXPECT_FALSE(m_env->exists(m_dir + "a"));
    EXPECT_TRUE(m_env->syncFolder(m_dir + "b").isOk());
}

TEST_P(FileEnvTest, StillLinkedFollowsTheName) {
    put("l", "x");
    auto f = open("l", OpenMode::ReadWrite);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->stillLinked());
    ASSERT_TRUE(m_env->remove(m_dir + "l").isOk());
    EXPECT_FALSE(f->stillLinked());
    put("l", "y");  // a new file of the same name is another file
    EXPECT_FALSE(f->stillLinked());
}

TEST_P(FileEnvTest, LocksKeepOtherOpenFilesOut) {
    put("db", "");
    auto first = open("db", OpenMode::ReadWrite);
    auto second = open("db", OpenMode::ReadWrite);
    ASSERT_TRUE(first && second);

    ASSERT_TRUE(first->lockWhole(false).isOk());
    EXPECT_EQ(second->lockWhole(false).code(), StatusCode::Locked);

    // Byte locks lie past the end of the file: shared ones coexist, an exclusive one excludes.
    const uint64_t at = 0x10000000;
    EXPECT_TRUE(*first->lockByte(at, LockType::Shared));
    EXPECT_TRUE(*second->lockByte(at, LockType::Shared));
    EXPECT_TRUE(*second->lockByte(at + 1, LockType::Exclusive));
    EXPECT_EQ(first->lockedElsewhere(at, LockType::Exclusive), LockType::Shared);
    EXPECT_EQ(first->lockedElsewhere(at, LockType::Shared), LockType::Unlocked);
    EXPECT_FALSE(*first->lockByte(at, LockType::Exclusive));
    ASSERT_TRUE(*second->lockByte(at, LockType::Unlocked));
    EXPECT_TRUE(*first->lockByte(at, LockType::Exclusive));
    EXPECT_EQ(second->lockedElsewhere(at, LockType::Shared), LockType::Exclusive);

    // Closing a file drops its locks.
    first.reset();
    EXPECT_TRUE(second->lockWhole(false).isOk());
    EXPECT_TRUE(*second->lockByte(at, LockType::Exclusive));
}

INSTANTIATE_TEST_SUITE_P(Both, FileEnvTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "System" : "Memory"; });

TEST(MemoryEnvTest, WriteProtectedFilesOpenForReading) {
    MemoryEnv env;
    env.setContents("/p/ro.mdb", {1, 2, 3});
    env.setWriteProtected("/p/ro.mdb", true);
    EXPECT_TRUE(env.writeProtected("/p/ro.mdb"));
    auto f = env.open("/p/ro.mdb", OpenMode::ReadWriteOrRead);
    ASSERT_TRUE(f.isOk());
    EXPECT_FALSE((*f)->writable());
    const uint8_t b = 9;
    EXPECT_EQ((*f)->write(0, &b, 1).code(), StatusCode::IoError);
    EXPECT_EQ(env.open("/p/ro.mdb", OpenMode::ReadWrite).status().code(), StatusCode::IoError);
}

TEST(FaultyEnvTest, FailsTheCountedCallAsTold) {
    const std::vector<uint8_t> data(100, 0xAB);
    struct Case {
        FaultyEnv::Fault fault;
        bool persistent;
        size_t written;  // bytes of the failing write that reach the file
        int engineError;
    };
    for (const Case& c :
         {Case{FaultyEnv::Fault::Error, false, 0, 3043}, Case{FaultyEnv::Fault::ShortWrite, true, 50, 3043},
          Case{FaultyEnv::Fault::DiskFull, false, 50, 3026}}) {
        MemoryEnv memory;
        FaultyEnv env(memory);
        env.failAt(3, c.fault, c.persistent);
        auto f = env.open("/f", OpenMode::Create);  // call 1
        ASSERT_TRUE(f.isOk());
        ASSERT_TRUE((*f)->write(0, data.data(), 10).isOk());  // call 2
        EXPECT_FALSE(env.fired());
        jet::Status s = (*f)->write(0, data.data(), data.size());  // call 3
        EXPECT_TRUE(env.fired());
        EXPECT_EQ(s.code(), StatusCode::IoError);
        EXPECT_EQ(s.engineError(), c.engineError);
        EXPECT_NE(s.message().find("/f"), std::string::npos) << s.message();
        EXPECT_EQ(memory.contents("/f")->size(), std::max<size_t>(10, c.written));
        // A passing fault lets the next call through; a lasting one fails it too.
        EXPECT_EQ((*f)->sync().isOk(), !c.persistent);
        EXPECT_EQ(env.calls(), 4u);
    }
    MemoryEnv memory;
    FaultyEnv env(memory);
    env.failAt(1, FaultyEnv::Fault::DiskFull);
    EXPECT_EQ(env.open("/g", OpenMode::Create).status().engineError(), 3026);
    EXPECT_FALSE(memory.exists("/g"));
    env.heal();
    EXPECT_TRUE(env.open("/g", OpenMode::Create).isOk());
}

}  // namespace
