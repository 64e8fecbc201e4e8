/*
 * Tests the lock file kept beside a database. The first acquire writes an entry naming the
 * computer and the user "Admin". A second acquire fails with Locked and engine error 3051 and
 * leaves the file in place, and the file is deleted once the holder is gone. A byte locked by
 * another process makes acquire fail with 3045.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "jet/file/LockFile.h"
#include "support/TestPaths.h"

namespace {

std::string makeDb() {
    auto path = testpaths::scratch("lock") / "shop.mdb";
    std::ofstream(path) << "x";
    return path.string();
}

TEST(LockFileTest, ExclusiveHolderWritesItsEntryAndKeepsOthersOut) {
    std::string db = makeDb();
    // For "shop.mdb" this expects "shop.ldb": the last four characters are swapped for ".ldb".
    EXPECT_EQ(jet::LockFile::pathFor(db), db.substr(0, db.size() - 4) + ".ldb");
    {
        auto first = jet::LockFile::acquire(db);
        ASSERT_TRUE(first.isOk()) << first.status().toString();
        std::ifstream in((*first)->path(), std::ios::binary);
        std::string entry(64, '\0');
        in.read(entry.data(), 64);
        // The entry holds the user name from byte 32 and the computer name from byte 0.
        EXPECT_EQ(entry.substr(32, 5), "Admin");
        EXPECT_NE(entry[0], '\0');  // computer name

        auto second = jet::LockFile::acquire(db);
        ASSERT_FALSE(second.isOk());
        EXPECT_EQ(second.status().code(), jet::StatusCode::Locked);
        EXPECT_EQ(second.status().engineError(), 3051);
        EXPECT_TRUE(std::filesystem::exists(jet::LockFile::pathFor(db)));  // the refused one leaves it alone
    }
    EXPECT_FALSE(std::filesystem::exists(jet::LockFile::pathFor(db)));  // the last user removes it
    EXPECT_TRUE(jet::LockFile::acquire(db).isOk());
}

TEST(LockFileTest, SharedUserInAnotherProcessMakesTheFileInUse) {
    std::string db = makeDb();
    std::string ldb = jet::LockFile::pathFor(db);
    // ready carries the child's lock result to the parent; release keeps the child, and its lock,
    // alive until the parent has tried acquire.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program with the database open in shared mode: it holds only its user slot.
        int fd = ::open(ldb.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0x10000001;
        fl.l_len = 1;
        // fcntl locks belong to a process, so only a forked child counts as another user; F_SETLK
        // fails at once instead of waiting.
        char c = ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto lock = jet::LockFile::acquire(db);
    ASSERT_FALSE(lock.isOk());
    EXPECT_EQ(lock.status().engineError(), 3045);
    EXPECT_NE(lock.status().message().find("already in use"), std::string::npos);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's exit drops its fcntl lock, so acquire now succeeds.
    EXPECT_TRUE(jet::LockFile::acquire(db).isOk());
}

}  // namespace
