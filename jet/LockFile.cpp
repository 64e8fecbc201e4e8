#include "jet/LockFile.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jet {

namespace {

constexpr off_t kExclusiveByte = 0x10000000;
constexpr int kMaxUsers = 255;
constexpr size_t kEntrySize = 64;
constexpr size_t kNameSize = 32;
// How often a reader looks again while an exclusive holder keeps it out.
constexpr auto kRetryEvery = std::chrono::milliseconds(20);

// Open-file-description locks: they belong to this open file, so another open of the same file (in this
// process or another) sees them, and closing an unrelated descriptor does not drop them.
// 0 locked; EAGAIN/EACCES held by another; other errno failure.
int lockByte(int fd, off_t at, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    return errno;
}

// The type of a lock held elsewhere that conflicts with `type` on the byte (F_RDLCK or F_WRLCK), F_UNLCK when none.
short heldElsewhere(int fd, off_t at, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return F_UNLCK;
    return fl.l_type;
}

bool busy(int rc) { return rc == EAGAIN || rc == EACCES; }

std::string databaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status cannotLock(const std::string& path, const std::string& why) {
    return Status::locked("Could not lock file. (" + path + ": " + why + ")", 3050);
}

Status inUse(const std::string& name) {
    return Status::locked("Could not use '" + name + "'; file already in use.", 3045);
}

Status heldExclusively(const std::string& name) {
    return Status::locked("The database engine cannot open the file '" + name +
                              "'.  It is already opened exclusively by another user, or you need permission to view "
                              "its data.",
                          3051);
}

}  // namespace

LockFile::~LockFile() {
    if (m_fd < 0) return;
    // Clear our entry and release the locks; the last user removes the file, as the engine does.
    uint8_t zero[kEntrySize] = {};
    if (m_slot > 0) (void)::pwrite(m_fd, zero, kEntrySize, off_t(m_slot - 1) * off_t(kEntrySize));
    // Holding the exclusive byte for writing while it looks keeps newcomers from locking the file about to go;
    // one that opened it meanwhile finds it unlinked and makes a new one.
    bool others = m_path.empty() || lockByte(m_fd, kExclusiveByte, F_WRLCK) != 0;
    for (int n = 1; n <= kMaxUsers && !others; ++n)
        if (n != m_slot && heldElsewhere(m_fd, kExclusiveByte + n, F_WRLCK) != F_UNLCK) others = true;
    if (!others && stillLinked()) ::unlink(m_path.c_str());
    ::close(m_fd);  // drops the locks
}

std::string LockFile::pathFor(const std::string& databasePath) {
    auto slash = databasePath.find_last_of('/');
    auto dot = databasePath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return databasePath + ".ldb";
    return databasePath.substr(0, dot) + ".ldb";
}

std::string LockFile::dirOf() const {
    auto slash = m_path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : m_path.substr(0, slash));
}

bool LockFile::stillLinked() const {
    struct stat mine {}, named {};
    return ::fstat(m_fd, &mine) == 0 && ::stat(m_path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

Status LockFile::openFile(bool& writable) {
    writable = true;
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A lock file we may only read still takes shared locks.
        writable = false;
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (m_fd < 0) return cannotLock(m_path, std::strerror(errno));
    return Status::ok();
}

Status LockFile::takeSlot() {
    for (int n = 1; n <= kMaxUsers; ++n) {
        if (lockByte(m_fd, kExclusiveByte + n, F_WRLCK) == 0) {
            m_slot = n;
            break;
        }
    }
    if (m_slot == 0) return cannotLock(m_path, "no free user slot");
    uint8_t entry[kEntrySize] = {};
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
    std::memcpy(entry, host, std::min(std::strlen(host), kNameSize - 1));
    std::memcpy(entry + kNameSize, "Admin", 5);
    if (::pwrite(m_fd, entry, kEntrySize, off_t(m_slot - 1) * off_t(kEntrySize)) != ssize_t(kEntrySize))
        return cannotLock(m_path, std::strerror(errno));
    return Status::ok();
}

Result<std::unique_ptr<LockFile>> LockFile::acquire(const std::string& databasePath) {
    const std::string name = databaseName(databasePath);
    for (;;) {
        std::unique_ptr<LockFile> lock(new LockFile());
        lock->m_path = pathFor(databasePath);
        bool writable = false;
        JET_TRY(lock->openFile(writable));
        if (!writable) return cannotLock(lock->m_path, std::strerror(EACCES));
        const int fd = lock->m_fd;
        int rc = lockByte(fd, kExclusiveByte, F_WRLCK);
        if (busy(rc)) {
            if (!lock->stillLinked()) continue;
            const short held = heldElsewhere(fd, kExclusiveByte, F_WRLCK);
            lock->m_path.clear();  // not ours to remove
            // Readers hold the byte shared; another exclusive user holds it for writing.
            return held == F_RDLCK ? inUse(name) : heldExclusively(name);
        }
        if (rc != 0) return cannotLock(lock->m_path, std::strerror(rc));
        if (!lock->stillLinked()) continue;  // removed by its last user meanwhile: use the new one

        // A shared user of the database holds a slot lock: the file is in use.
        for (int n = 1; n <= kMaxUsers; ++n) {
            if (heldElsewhere(fd, kExclusiveByte + n, F_WRLCK) != F_UNLCK) {
                lockByte(fd, kExclusiveByte, F_UNLCK);
                lock->m_path.clear();
                return inUse(name);
            }
        }
        JET_TRY(lock->takeSlot());
        return lock;
    }
}

Result<std::unique_ptr<LockFile>> LockFile::acquireShared(const std::string& databasePath, int waitMs) {
    const std::string name = databaseName(databasePath);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        std::unique_ptr<LockFile> lock(new LockFile());
        lock->m_path = pathFor(databasePath);
        // Where no lock file exists and none may be made (a folder without write permission, a read-only medium) a
        // reader makes none and reads without locks: a writer cannot open the file there either, unless an
        // administrator overrides the folder's permissions.
        struct stat dir {};
        if (::access(lock->m_path.c_str(), F_OK) != 0 &&
            (::access(lock->dirOf().c_str(), W_OK) != 0 ||
             (::stat(lock->dirOf().c_str(), &dir) == 0 && (dir.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))) {
            lock->m_path.clear();
            return lock;
        }
        bool writable = false;
        JET_TRY(lock->openFile(writable));
        int rc = lockByte(lock->m_fd, kExclusiveByte, F_RDLCK);
        if (busy(rc)) {
            lock->m_path.clear();
            if (std::chrono::steady_clock::now() >= deadline) return heldExclusively(name);
            lock.reset();
            std::this_thread::sleep_for(kRetryEvery);
            continue;
        }
        if (rc != 0) return cannotLock(lock->m_path, std::strerror(rc));
        if (!lock->stillLinked()) continue;
        if (writable) JET_TRY(lock->takeSlot());
        return lock;
    }
}

}  // namespace jet
