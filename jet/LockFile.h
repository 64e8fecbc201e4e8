// The engine's locking information file (the `.ldb` beside the database) and the byte-range locks placed on it
// (docs/format.md, "Lock file"). The file is an array of 64-byte user entries: computer name, then account name,
// 32 bytes each. A user holds a one-byte lock at 0x10000000 + n (n from 1) and writes entry n - 1; opening the
// database exclusively locks the byte 0x10000000 as well. The locks lie past the end of the file and lock no data.
#pragma once

#include <memory>
#include <string>

#include "jet/Status.h"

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
    static Result<std::unique_ptr<LockFile>> acquire(const std::string& databasePath);

    const std::string& path() const { return m_path; }
    int slot() const { return m_slot; }

private:
    LockFile() = default;
    std::string m_path;
    int m_fd = -1;
    int m_slot = 0;
};

}  // namespace jet
