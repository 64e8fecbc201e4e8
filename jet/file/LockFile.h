// The engine's locking information file (the `.ldb` beside the database) and the byte-range locks placed on it
// (docs/format.md, "Lock file"). The file is an array of 64-byte user entries: computer name, then account name,
// 32 bytes each. A user holds a one-byte lock at 0x10000000 + n (n from 1) and writes entry n - 1; opening the
// database exclusively locks the byte 0x10000000 as well; a reader holds a shared lock on that byte instead, so
// readers and an exclusive holder keep each other out. The locks lie past the end of the file and lock no data.
#pragma once

#include <memory>
#include <string>

#include "jet/Status.h"
#include "jet/file/Env.h"

namespace jet {

class LockFile {
public:
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // The lock file's name for a database file: its extension replaced by `.ldb`.
    static std::string pathFor(const std::string& databasePath);

    // Takes the database for exclusive use: creates the lock file when missing, locks the exclusive byte and a
    // user slot, writes this user's entry. Locked 3045 when another program has the database open, 3051 when
    // another holds it exclusively, 3050 when the lock file cannot be created or locked.
    static Result<std::unique_ptr<LockFile>> acquire(const std::string& databasePath,
                                                     file::Env& env = file::Env::system());

    // Takes the database for reading, shared with other readers: a shared lock on the exclusive byte, and a user slot
    // with this user's entry when the lock file can be written. While another program holds the database exclusively
    // (a writer, perhaps finishing its commit) it tries again for up to `waitMs` milliseconds, then fails with Locked
    // 3051. 3050 when the lock file cannot be opened or locked. Where no lock file can exist (a folder that cannot be
    // written, without one) nobody can write the database, and the reader goes on without locks.
    static Result<std::unique_ptr<LockFile>> acquireShared(const std::string& databasePath, int waitMs,
                                                           file::Env& env = file::Env::system());

    const std::string& path() const { return m_path; }
    int slot() const { return m_slot; }

private:
    explicit LockFile(file::Env& env) : m_env(env) {}
    // Opens (or creates) the lock file at m_path, for reading only where it may not be written.
    Status openFile();
    // Whether m_file is still the file at m_path (the last user of another generation may have removed it).
    bool stillLinked() const { return m_file->stillLinked(); }
    // Takes a free user slot and writes this user's entry.
    Status takeSlot();
    file::Env& m_env;
    std::string m_path;
    std::unique_ptr<file::File> m_file;
    int m_slot = 0;
};

}  // namespace jet
