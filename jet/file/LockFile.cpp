#include "jet/file/LockFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace jet {

namespace {

using file::LockType;

constexpr uint64_t kExclusiveByte = 0x10000000;
constexpr int kMaxUsers = 255;
constexpr size_t kEntrySize = 64;
constexpr size_t kNameSize = 32;
// How often a reader looks again while an exclusive holder keeps it out.
constexpr auto kRetryEvery = std::chrono::milliseconds(20);

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

std::string databaseName(const std::string& path) {
    auto slash = path.find_last_of(kSeparators);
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
    if (!m_file) return;
    // Clear our entry and release the locks; the last user removes the file, as the engine does.
    uint8_t zero[kEntrySize] = {};
    if (m_slot > 0) (void)m_file->write(uint64_t(m_slot - 1) * kEntrySize, zero, kEntrySize);
    // Holding the exclusive byte for writing while it looks keeps newcomers from locking the file about to go;
    // one that opened it meanwhile finds it unlinked and makes a new one.
    bool others = m_path.empty();
    if (!others) {
        auto mine = m_file->lockByte(kExclusiveByte, LockType::Exclusive);
        others = !mine || !*mine;
    }
    for (int n = 1; n <= kMaxUsers && !others; ++n)
        if (n != m_slot && m_file->lockedElsewhere(kExclusiveByte + n, LockType::Exclusive) != LockType::Unlocked)
            others = true;
    if (!others && stillLinked()) (void)m_env.remove(m_path);
    m_file.reset();  // drops the locks
}

std::string LockFile::pathFor(const std::string& databasePath) {
    auto slash = databasePath.find_last_of(kSeparators);
    auto dot = databasePath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return databasePath + ".ldb";
    return databasePath.substr(0, dot) + ".ldb";
}

Status LockFile::openFile() {
    auto opened = m_env.open(m_path, file::OpenMode::CreateOrRead);
    if (!opened) return cannotLock(m_path, opened.status().message());
    m_file = std::move(*opened);
    return Status::ok();
}

Status LockFile::takeSlot() {
    for (int n = 1; n <= kMaxUsers; ++n) {
        auto taken = m_file->lockByte(kExclusiveByte + uint64_t(n), LockType::Exclusive);
        if (!taken) return cannotLock(m_path, taken.status().message());
        if (*taken) {
            m_slot = n;
            break;
        }
    }
    if (m_slot == 0) return cannotLock(m_path, "no free user slot");
    uint8_t entry[kEntrySize] = {};
    const std::string host = m_env.hostName();
    std::memcpy(entry, host.data(), std::min(host.size(), kNameSize - 1));
    std::memcpy(entry + kNameSize, "Admin", 5);
    Status written = m_file->write(uint64_t(m_slot - 1) * kEntrySize, entry, kEntrySize);
    if (!written) return cannotLock(m_path, written.message());
    return Status::ok();
}

Result<std::unique_ptr<LockFile>> LockFile::acquire(const std::string& databasePath, file::Env& env) {
    const std::string name = databaseName(databasePath);
    for (;;) {
        std::unique_ptr<LockFile> lock(new LockFile(env));
        lock->m_path = pathFor(databasePath);
        JET_TRY(lock->openFile());
        file::File& f = *lock->m_file;
        if (!f.writable()) return cannotLock(lock->m_path, "Permission denied");
        auto mine = f.lockByte(kExclusiveByte, LockType::Exclusive);
        if (!mine) return cannotLock(lock->m_path, mine.status().message());
        if (!*mine) {
            if (!lock->stillLinked()) continue;
            const LockType held = f.lockedElsewhere(kExclusiveByte, LockType::Exclusive);
            lock->m_path.clear();  // not ours to remove
            // Readers hold the byte shared; another exclusive user holds it for writing.
            return held == LockType::Shared ? inUse(name) : heldExclusively(name);
        }
        if (!lock->stillLinked()) continue;  // removed by its last user meanwhile: use the new one

        // A shared user of the database holds a slot lock: the file is in use.
        for (int n = 1; n <= kMaxUsers; ++n) {
            if (f.lockedElsewhere(kExclusiveByte + uint64_t(n), LockType::Exclusive) != LockType::Unlocked) {
                (void)f.lockByte(kExclusiveByte, LockType::Unlocked);
                lock->m_path.clear();
                return inUse(name);
            }
        }
        JET_TRY(lock->takeSlot());
        return lock;
    }
}

Result<std::unique_ptr<LockFile>> LockFile::acquireShared(const std::string& databasePath, int waitMs, file::Env& env) {
    const std::string name = databaseName(databasePath);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        std::unique_ptr<LockFile> lock(new LockFile(env));
        lock->m_path = pathFor(databasePath);
        // Where no lock file exists and none may be made (a folder without write permission, a read-only medium) a
        // reader makes none and reads without locks: a writer cannot open the file there either, unless an
        // administrator overrides the folder's permissions.
        if (!env.exists(lock->m_path) && !env.folderWritable(lock->m_path)) {
            lock->m_path.clear();
            return lock;
        }
        JET_TRY(lock->openFile());
        auto shared = lock->m_file->lockByte(kExclusiveByte, LockType::Shared);
        if (!shared) return cannotLock(lock->m_path, shared.status().message());
        if (!*shared) {
            lock->m_path.clear();
            if (std::chrono::steady_clock::now() >= deadline) return heldExclusively(name);
            lock.reset();
            std::this_thread::sleep_for(kRetryEvery);
            continue;
        }
        if (!lock->stillLinked()) continue;
        if (lock->m_file->writable()) JET_TRY(lock->takeSlot());
        return lock;
    }
}

}  // namespace jet
