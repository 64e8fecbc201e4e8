// The engine's only door to the operating system: files opened by path, read and written at offsets, flushed, cut,
// locked; names removed, renamed, linked. Everything else in jet/ goes through an Env, so a test can hand the
// engine an in-memory file system (MemoryEnv) or one that fails on purpose (FaultyEnv).
//
// Errors: a missing file is NotFound; every other failure is IoError with the engine's number 3043 ("Disk or
// network error"), or 3026 when the disk is full. The message names the file and the system's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jet/Status.h"

namespace jet::file {

// The engine's number for a full disk.
constexpr int kDiskFull = 3026;
// The engine's number for any other failure to read or write a file.
constexpr int kDiskError = 3043;

enum class LockType { Unlocked, Shared, Exclusive };

enum class OpenMode {
    Read,             // an existing file, for reading
    ReadWrite,        // an existing file, for reading and writing
    ReadWriteOrRead,  // an existing file, for writing when the file and its medium allow it, else for reading
    Create,           // for reading and writing, made empty when missing, kept as it is otherwise
    CreateOrRead,     // Create, or an existing file for reading when it may not be written
    Truncate,         // for reading and writing, made empty (created when missing)
};

// An open file. Closing it (destroying the object) drops the locks it holds.
class File {
public:
    virtual ~File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::string& path() const { return m_path; }
    // Whether the file was opened for writing (OpenMode::ReadWriteOrRead and CreateOrRead may fall back to reading).
    bool writable() const { return m_writable; }

    // Reads up to `length` bytes at `offset`: fewer only where the file ends. Returns the number read.
    virtual Result<size_t> read(uint64_t offset, uint8_t* out, size_t length) = 0;
    // Writes all `length` bytes at `offset`, growing the file when needed, or fails; after a failure any part of
    // the bytes may have been written.
    virtual Status write(uint64_t offset, const uint8_t* data, size_t length) = 0;
    // The bytes written so far are on the disk.
    virtual Status sync() = 0;
    // Cuts (or extends with zeros) the file to `size` bytes.
    virtual Status truncate(uint64_t size) = 0;
    virtual Result<uint64_t> size() = 0;

    // The whole file for this open file alone, against every other open of it (in this process or another).
    // With `wait` the call waits for other holders to let go; without it Locked when another holds it.
    virtual Status lockWhole(bool wait) = 0;
    // A lock on the one byte at `offset` (which may lie past the end of the file), held by this open file:
    // Shared locks coexist, an Exclusive one excludes every other; Unlocked releases this file's lock. Returns false
    // when another open file holds a conflicting lock.
    virtual Result<bool> lockByte(uint64_t offset, LockType type) = 0;
    // The type of a lock held by another open file that conflicts with `type` on the byte; Unlocked when none does.
    virtual LockType lockedElsewhere(uint64_t offset, LockType type) = 0;
    // Whether the path still names this open file (it was not removed or replaced meanwhile).
    virtual bool stillLinked() = 0;

protected:
    File(std::string path, bool writable) : m_path(std::move(path)), m_writable(writable) {}

private:
    std::string m_path;
    bool m_writable;
};

class Env {
public:
    virtual ~Env() = default;

    // The operating system's files (PosixEnv.cpp; the Windows build brings its own).
    static Env& system();
    // The default for a database: system() unless `env` is given.
    static Env& orDefault(Env* env) { return env ? *env : system(); }

    // NotFound when the file is missing (for the modes that do not create it) or the path names a folder.
    virtual Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) = 0;
    // Whether a file (not a folder) of that name exists.
    virtual bool exists(const std::string& path) = 0;
    // Whether the file exists and nobody has the permission to write it (its owner may lift that; the engine does
    // not).
    virtual bool writeProtected(const std::string& path) = 0;
    // Whether new files may be made in the folder of `path`.
    virtual bool folderWritable(const std::string& path) = 0;
    // Removes the name; a name already gone is no error.
    virtual Status remove(const std::string& path) = 0;
    // Renames `from` to `to`, replacing a file of that name.
    virtual Status rename(const std::string& from, const std::string& to) = 0;
    // Gives the file `from` the second name `to`; refuses (InvalidArgument) when `to` exists already.
    virtual Status link(const std::string& from, const std::string& to) = 0;
    // The names made or removed in the folder of `path` are on the disk (best effort).
    virtual Status syncFolder(const std::string& path) = 0;
    // The name of this computer, for the lock file's user entries.
    virtual std::string hostName() = 0;
};

// Reads exactly `length` bytes; Corruption (3049) naming the file and offset when the file ends first.
Status readExactly(File& file, uint64_t offset, uint8_t* out, size_t length);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);

}  // namespace jet::file
