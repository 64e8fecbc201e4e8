#include "jet/LockFile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

namespace {

constexpr off_t kExclusiveByte = 0x10000000;
constexpr int kMaxUsers = 255;
constexpr size_t kEntrySize = 64;
constexpr size_t kNameSize = 32;

// Open-file-description locks: they belong to this open file, so another open of the same file (in this
// process or another) sees them, and closing an unrelated descriptor does not drop them.
// 0 locked; EAGAIN/EACCES held by another; other errno failure.
int lockByte(int fd, off_t at, short type, bool wait = false) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    return errno;
}

// Whether another process holds a lock that conflicts with `type` on the byte.
bool heldElsewhere(int fd, off_t at, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

std::string databaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

LockFile::~LockFile() {
    if (m_fd < 0) return;
    // Clear our entry and release the locks; the last user removes the file, as the engine does.
    uint8_t zero[kEntrySize] = {};
    if (m_slot > 0) (void)::pwrite(m_fd, zero, kEntrySize, off_t(m_slot - 1) * off_t(kEntrySize));
    bool others = false;
    for (int n = 1; n <= kMaxUsers && !others; ++n)
        if (n != m_slot && heldElsewhere(m_fd, kExclusiveByte + n, F_WRLCK)) others = true;
    if (!others) ::unlink(m_path.c_str());
    ::close(m_fd);  // drops the locks
}

std::string LockFile::pathFor(const std::string& databasePath) {
    auto slash = databasePath.find_last_of('/');
    auto dot = databasePath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return databasePath + ".ldb";
    return databasePath.substr(0, dot) + ".ldb";
}

Result<std::unique_ptr<LockFile>> LockFile::acquire(const std::string& databasePath) {
    std::unique_ptr<LockFile> lock(new LockFile());
    lock->m_path = pathFor(databasePath);
    const std::string name = databaseName(databasePath);
    lock->m_fd = ::open(lock->m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock->m_fd < 0)
        return Status::locked("Could not lock file. (" + lock->m_path + ": " + std::strerror(errno) + ")", 3050);
    const int fd = lock->m_fd;

    int rc = lockByte(fd, kExclusiveByte, F_WRLCK);
    if (rc == EAGAIN || rc == EACCES) {
        lock->m_path.clear();  // not ours to remove
        return Status::locked("The database engine cannot open the file '" + name +
                                  "'.  It is already opened exclusively by another user, or you need permission "
                                  "to view its data.",
                              3051);
    }
    if (rc != 0) return Status::locked("Could not lock file. (" + lock->m_path + ": " + std::strerror(rc) + ")", 3050);

    // A shared user of the database holds a slot lock: the file is in use.
    for (int n = 1; n <= kMaxUsers; ++n) {
        if (heldElsewhere(fd, kExclusiveByte + n, F_WRLCK)) {
            lockByte(fd, kExclusiveByte, F_UNLCK);
            lock->m_path.clear();
            return Status::locked("Could not use '" + name + "'; file already in use.", 3045);
        }
    }
    for (int n = 1; n <= kMaxUsers; ++n) {
        if (lockByte(fd, kExclusiveByte + n, F_WRLCK) == 0) {
            lock->m_slot = n;
            break;
        }
    }
    if (lock->m_slot == 0) return Status::locked("Could not lock file. (" + lock->m_path + ": no free user slot)", 3050);

    uint8_t entry[kEntrySize] = {};
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
    std::memcpy(entry, host, std::min(std::strlen(host), kNameSize - 1));
    std::memcpy(entry + kNameSize, "Admin", 5);
    if (::pwrite(fd, entry, kEntrySize, off_t(lock->m_slot - 1) * off_t(kEntrySize)) != ssize_t(kEntrySize))
        return Status::locked("Could not lock file. (" + lock->m_path + ": " + std::strerror(errno) + ")", 3050);
    return lock;
}

}  // namespace jet
