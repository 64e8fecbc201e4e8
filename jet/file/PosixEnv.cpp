// The operating system's files, through POSIX calls. Whole-file locks are flock() locks, byte locks are
// open-file-description locks: both belong to the open file, so another open of the same file (in this process or
// another) sees them, and closing an unrelated descriptor does not drop them.
#ifndef _WIN32  // WindowsEnv.cpp there

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jet/file/Env.h"

namespace jet::file {

namespace {

// ENOSPC and EDQUOT get kDiskFull, and every other errno gets kDiskError, so callers can tell a
// full disk from other failures. The system's text for the error ends the message.
Status failure(const std::string& what, const std::string& path, int error) {
    const bool full = error == ENOSPC || error == EDQUOT;
    return Status(StatusCode::IoError, "Cannot " + what + " '" + path + "': " + std::strerror(error),
                  full ? kDiskFull : kDiskError);
}

Status missing(const std::string& path) { return Status::notFound("Could not find file '" + path + "'.", 3024); }

// These errors mean permission, not absence. Only they let an open that allows it fall back to
// read-only.
bool denied(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// Owns the descriptor and closes it when destroyed. Reads and writes use pread and pwrite at
// explicit offsets, so no shared file position is involved.
class PosixFile final : public File {
public:
    PosixFile(std::string path, int fd, bool writable) : File(std::move(path), writable), m_fd(fd) {}
    ~PosixFile() override { ::close(m_fd); }

    // Returns fewer than `length` bytes only when the file ends. EINTR retries the same piece, and
    // any other error fails the whole read.
    Result<size_t> read(uint64_t offset, uint8_t* out, size_t length) override {
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pread(m_fd, out + done, length - done, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return failure("read at offset " + std::to_string(offset + done) + " of", path(), errno);
            }
            if (n == 0) break;
            done += size_t(n);
        }
        return done;
    }

    // Either writes every byte or fails. A write that makes no progress is reported as ENOSPC, so
    // it is classified as disk full.
    Status write(uint64_t offset, const uint8_t* data, size_t length) override {
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pwrite(m_fd, data + done, length - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failure("write at offset " + std::to_string(offset + done) + " of", path(), errno);
            if (n == 0) return failure("write at offset " + std::to_string(offset + done) + " of", path(), ENOSPC);
            done += size_t(n);
        }
        return Status::ok();
    }

    Status sync() override {
        // fdatasync flushes the data and the metadata needed to read it back, and it is retried
        // while interrupted.
        while (::fdatasync(m_fd) != 0)
            if (errno != EINTR) return failure("flush", path(), errno);
        return Status::ok();
    }

    Status truncate(uint64_t size) override {
        while (::ftruncate(m_fd, off_t(size)) != 0)
            if (errno != EINTR) return failure("set the size of", path(), errno);
        return Status::ok();
    }

    Result<uint64_t> size() override {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) return failure("examine", path(), errno);
        return uint64_t(st.st_size);
    }

    // Takes an exclusive flock, non-blocking unless `wait` is set. EWOULDBLOCK means another open
    // file holds the lock and is reported as Locked 3045.
    Status lockWhole(bool wait) override {
        while (::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno == EWOULDBLOCK)
                return Status::locked("Could not use '" + path() + "'; file already in use.", 3045);
            return failure("lock", path(), errno);
        }
        return Status::ok();
    }

    // Returns true when the one-byte lock is taken, changed or, for Unlocked, released. Returns
    // false when another open file holds a conflicting lock (EAGAIN or EACCES). Any other error
    // fails.
    Result<bool> lockByte(uint64_t offset, LockType type) override {
        struct flock fl = request(offset, type);
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EAGAIN || errno == EACCES) return false;
        return failure("lock", path(), errno);
    }

    // F_OFD_GETLK reports a lock that would block the requested one. When nothing blocks, l_type
    // comes back as F_UNLCK, which gives Unlocked. Locks held through this same open file do not
    // conflict, so they are not reported.
    LockType lockedElsewhere(uint64_t offset, LockType type) override {
        struct flock fl = request(offset, type);
        if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0) return LockType::Unlocked;
        return fl.l_type == F_RDLCK   ? LockType::Shared
               : fl.l_type == F_WRLCK ? LockType::Exclusive
                                      : LockType::Unlocked;
    }

    // True only when the path still names the same file, with the same device and inode, as the
    // open descriptor. A removed or replaced file gives false.
    bool stillLinked() override {
        struct stat mine {
        }, named{};
        return ::fstat(m_fd, &mine) == 0 && ::stat(path().c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
               mine.st_ino == named.st_ino;
    }

private:
    // Builds a lock on exactly one byte at an absolute offset; Unlocked becomes F_UNLCK.
    static struct flock request(uint64_t offset, LockType type) {
        struct flock fl {};
        fl.l_type = type == LockType::Shared ? F_RDLCK : type == LockType::Exclusive ? F_WRLCK : F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = 1;
        return fl;
    }

    int m_fd;
};

class PosixEnv final : public Env {
public:
    // Read opens with O_RDONLY. Create and CreateOrRead add O_CREAT, and Truncate adds O_CREAT and
    // O_TRUNC. ReadWrite and ReadWriteOrRead keep O_RDWR alone, so a missing file is not created.
    Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override {
        int flags = O_RDWR;
        switch (mode) {
            case OpenMode::Read: flags = O_RDONLY; break;
            case OpenMode::ReadWrite:
            case OpenMode::ReadWriteOrRead: break;
            case OpenMode::Create:
            case OpenMode::CreateOrRead: flags |= O_CREAT; break;
            case OpenMode::Truncate: flags |= O_CREAT | O_TRUNC; break;
        }
        bool writable = flags != O_RDONLY;
        int fd = openRetrying(path, flags);
        // The read-only retry drops O_CREAT. For example, CreateOrRead for a missing file in an
        // unwritable folder fails with EACCES, the retry then fails with ENOENT, and the result is
        // NotFound.
        if (fd < 0 && denied(errno) && (mode == OpenMode::ReadWriteOrRead || mode == OpenMode::CreateOrRead)) {
            writable = false;
            fd = openRetrying(path, O_RDONLY);
        }
        if (fd < 0) {
            // ENOENT, EISDIR and ENOTDIR are all reported as a missing file.
            if (errno == ENOENT || errno == EISDIR || errno == ENOTDIR) return missing(path);
            return failure(writable ? "open for writing" : "open", path, errno);
        }
        struct stat st {};
        // A folder can be opened read-only under POSIX, so a successful open of one is closed and
        // reported as missing.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return missing(path);
        }
        return std::unique_ptr<File>(new PosixFile(path, fd, writable));
    }

    bool exists(const std::string& path) override {
        struct stat st {};
        // Folders count as absent, matching open().
        return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    bool writeProtected(const std::string& path) override {
        struct stat st {};
        // Write-protected means no write permission bit for anyone; a file that cannot be examined
        // is not write-protected.
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }

    bool folderWritable(const std::string& path) override {
        const std::string folder = folderOf(path);
        struct stat st {};
        // The folder counts as writable only when access() allows writing and at least one write
        // permission bit is set.
        return ::access(folder.c_str(), W_OK) == 0 && ::stat(folder.c_str(), &st) == 0 &&
               (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }

    Status remove(const std::string& path) override {
        // Removing a file that is already gone succeeds.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure("remove", path, errno);
        return Status::ok();
    }

    Status rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return failure("rename to '" + to + "' the file", from, errno);
        return Status::ok();
    }

    Status link(const std::string& from, const std::string& to) override {
        if (::link(from.c_str(), to.c_str()) == 0) return Status::ok();
        // An existing target gives InvalidArgument rather than an I/O error.
        if (errno == EEXIST) return Status::invalidArgument("'" + to + "' exists already.");
        return failure("create", to, errno);
    }

    Status syncFolder(const std::string& path) override {
        int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The folder is flushed so that created, renamed or removed names last. This returns ok
        // whether or not the folder opens or the flush succeeds.
        if (fd < 0) return Status::ok();  // some file systems refuse to open folders
        (void)::fsync(fd);
        ::close(fd);
        return Status::ok();
    }

    std::string hostName() override {
        char host[256] = {};
        // One byte is kept back so the name stays NUL-terminated even when cut short. Failure
        // gives "localhost".
        if (::gethostname(host, sizeof host - 1) != 0) return "localhost";
        return host;
    }

private:
    static int openRetrying(const std::string& path, int flags) {
        for (;;) {
            // O_CLOEXEC keeps the descriptor from child processes, and created files get mode 0644
            // before the umask. Only EINTR retries.
            int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
            if (fd >= 0 || errno != EINTR) return fd;
        }
    }
};

}  // namespace

// A single PosixEnv serves the whole process, built on first use.
Env& Env::system() {
    static PosixEnv env;
    return env;
}

}  // namespace jet::file

#endif
