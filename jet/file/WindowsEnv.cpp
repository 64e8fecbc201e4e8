// The operating system's files on Windows. Paths are UTF-8 (text that is not valid UTF-8 is taken in the ANSI code
// page, as the C runtime hands over command-line arguments) and opened through the wide-character calls. Files are
// shared for reading, writing and deletion: who may write is settled by locks, as on POSIX systems.
//
// Windows byte-range locks are mandatory: a locked range cannot be read or written through another handle. The
// engine locks only bytes past the end of its data (the lock file's user bytes at 0x10000000 and up), and the
// whole-file lock is a lock on one byte near the end of the 64-bit range, so readers of the data never meet a lock.
// A lock belongs to the handle that took it, so another open of the same file (in this process or another) sees
// it, as with the POSIX open-file-description locks.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "jet/file/Env.h"

namespace jet::file {

namespace {

// The byte that stands for the whole file.
constexpr uint64_t kWholeFileByte = 0x7FFFFFFFFFFFFFF0ull;

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    for (UINT codePage : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), wide.data(), n);
        return wide;
    }
    return {};
}

std::string narrow(const wchar_t* text, size_t length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

// The system's text for an error code, without the closing period and line end.
std::string reason(DWORD error) {
    wchar_t* text = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n ? narrow(text, n) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "system error " + std::to_string(error) : out;
}

bool diskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

Status failure(const std::string& what, const std::string& path, DWORD error) {
    return Status(StatusCode::IoError, "Cannot " + what + " '" + path + "': " + reason(error),
                  diskFull(error) ? kDiskFull : kDiskError);
}

Status missing(const std::string& path) { return Status::notFound("Could not find file '" + path + "'.", 3024); }

Status inUse(const std::string& path) {
    return Status::locked("Could not use '" + path + "'; file already in use.", 3045);
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

bool denied(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

bool busy(DWORD error) { return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION; }

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(widen(path).c_str()); }

bool isFolder(const std::string& path) {
    DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

// Reads and writes go in pieces a DWORD can count.
constexpr size_t kMaxPiece = size_t(1) << 30;

class WindowsFile final : public File {
public:
    WindowsFile(std::string path, HANDLE handle, bool writable) : File(std::move(path), writable), m_handle(handle) {}
    ~WindowsFile() override { CloseHandle(m_handle); }  // drops the locks

    Result<size_t> read(uint64_t offset, uint8_t* out, size_t length) override {
        size_t done = 0;
        while (done < length) {
            OVERLAPPED o = at(offset + done);
            DWORD n = 0;
            if (!ReadFile(m_handle, out + done, DWORD(std::min(length - done, kMaxPiece)), &n, &o)) {
                DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF) break;
                return failure("read at offset " + std::to_string(offset + done) + " of", path(), error);
            }
            if (n == 0) break;
            done += n;
        }
        return done;
    }

    Status write(uint64_t offset, const uint8_t* data, size_t length) override {
        size_t done = 0;
        while (done < length) {
            OVERLAPPED o = at(offset + done);
            DWORD n = 0;
            if (!WriteFile(m_handle, data + done, DWORD(std::min(length - done, kMaxPiece)), &n, &o))
                return failure("write at offset " + std::to_string(offset + done) + " of", path(), GetLastError());
            if (n == 0)
                return failure("write at offset " + std::to_string(offset + done) + " of", path(), ERROR_DISK_FULL);
            done += n;
        }
        return Status::ok();
    }

    Status sync() override {
        if (!FlushFileBuffers(m_handle)) return failure("flush", path(), GetLastError());
        return Status::ok();
    }

    Status truncate(uint64_t size) override {
        // The end of file set through the handle's position, which nothing else here uses.
        LARGE_INTEGER to{};
        to.QuadPart = LONGLONG(size);
        if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
            return failure("set the size of", path(), GetLastError());
        return Status::ok();
    }

    Result<uint64_t> size() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_handle, &size)) return failure("examine", path(), GetLastError());
        return uint64_t(size.QuadPart);
    }

    Status lockWhole(bool wait) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_locks.count(kWholeFileByte)) return Status::ok();
        DWORD error = take(kWholeFileByte, LockType::Exclusive, wait);
        if (error == 0) return Status::ok();
        if (busy(error)) return inUse(path());
        return failure("lock", path(), error);
    }

    Result<bool> lockByte(uint64_t offset, LockType type) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto held = m_locks.find(offset);
        if (held != m_locks.end()) {
            if (held->second == type) return true;
            // A lock changes type by being let go and taken anew; an upgrade that fails keeps the shared lock.
            const LockType before = held->second;
            release(offset);
            if (type == LockType::Unlocked) return true;
            DWORD error = take(offset, type, false);
            if (error == 0) return true;
            if (before == LockType::Shared) (void)take(offset, LockType::Shared, false);
            if (busy(error)) return false;
            return failure("lock", path(), error);
        }
        if (type == LockType::Unlocked) return true;
        DWORD error = take(offset, type, false);
        if (error == 0) return true;
        if (busy(error)) return false;
        return failure("lock", path(), error);
    }

    LockType lockedElsewhere(uint64_t offset, LockType type) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (type == LockType::Unlocked) return LockType::Unlocked;
        auto held = m_locks.find(offset);
        if (held != m_locks.end()) {
            // Nobody else holds a lock beside our exclusive one. Beside our shared one, another shared lock cannot be
            // told apart from none without letting ours go: say there may be one.
            if (held->second == LockType::Exclusive || type == LockType::Shared) return LockType::Unlocked;
            return LockType::Shared;
        }
        // Windows cannot list locks: try to take the lock asked about, and let go at once.
        if (take(offset, type, false) == 0) {
            release(offset);
            return LockType::Unlocked;
        }
        if (type == LockType::Shared) return LockType::Exclusive;
        if (take(offset, LockType::Shared, false) == 0) {
            release(offset);
            return LockType::Shared;
        }
        return LockType::Exclusive;
    }

    bool stillLinked() override {
        BY_HANDLE_FILE_INFORMATION mine{}, named{};
        if (!GetFileInformationByHandle(m_handle, &mine)) return false;
        HANDLE other = CreateFileW(widen(path()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (other == INVALID_HANDLE_VALUE) return false;  // gone, or waiting to be deleted
        bool same = GetFileInformationByHandle(other, &named) &&
                    mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
        CloseHandle(other);
        return same;
    }

private:
    // 0 when the lock on the byte is taken (and remembered), else the system's error.
    DWORD take(uint64_t offset, LockType type, bool wait) {
        OVERLAPPED o = at(offset);
        DWORD flags =
            (type == LockType::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
        if (!LockFileEx(m_handle, flags, 0, 1, 0, &o)) {
            DWORD error = GetLastError();
            return error == 0 || error == ERROR_IO_PENDING ? DWORD(ERROR_LOCK_VIOLATION) : error;
        }
        m_locks[offset] = type;
        return 0;
    }

    void release(uint64_t offset) {
        OVERLAPPED o = at(offset);
        UnlockFileEx(m_handle, 0, 1, 0, &o);
        m_locks.erase(offset);
    }

    HANDLE m_handle;
    std::mutex m_mutex;
    // The bytes this handle holds locked, with the type of each: Windows neither converts a lock nor stacks an
    // exclusive one on itself.
    std::map<uint64_t, LockType> m_locks;
};

class WindowsEnv final : public Env {
public:
    Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override {
        DWORD access = GENERIC_READ | GENERIC_WRITE;
        DWORD disposition = OPEN_EXISTING;
        switch (mode) {
            case OpenMode::Read: access = GENERIC_READ; break;
            case OpenMode::ReadWrite:
            case OpenMode::ReadWriteOrRead: break;
            case OpenMode::Create:
            case OpenMode::CreateOrRead: disposition = OPEN_ALWAYS; break;
            case OpenMode::Truncate: disposition = CREATE_ALWAYS; break;
        }
        bool writable = access != GENERIC_READ;
        if (isFolder(path)) return missing(path);
        HANDLE h = openHandle(path, access, disposition);
        DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (h == INVALID_HANDLE_VALUE && denied(error) &&
            (mode == OpenMode::ReadWriteOrRead || mode == OpenMode::CreateOrRead)) {
            writable = false;
            h = openHandle(path, GENERIC_READ, OPEN_EXISTING);
            error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        }
        if (h == INVALID_HANDLE_VALUE) {
            if (isMissing(error)) return missing(path);
            if (error == ERROR_SHARING_VIOLATION) return inUse(path);
            return failure(writable ? "open for writing" : "open", path, error);
        }
        return std::unique_ptr<File>(new WindowsFile(path, h, writable));
    }

    bool exists(const std::string& path) override {
        DWORD a = attributesOf(path);
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool writeProtected(const std::string& path) override {
        DWORD a = attributesOf(path);
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
    }

    bool folderWritable(const std::string& path) override {
        // Windows keeps who may write a folder in its access list: the plain answer is to try.
        const std::string folder = folderOf(path);
        if (!isFolder(folder)) return false;
        const std::string probe = folder + "\\~vorlix" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetCurrentThreadId()) + ".tmp";
        HANDLE h = CreateFileW(widen(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    Status remove(const std::string& path) override {
        if (!DeleteFileW(widen(path).c_str())) {
            DWORD error = GetLastError();
            if (!isMissing(error)) return failure("remove", path, error);
        }
        return Status::ok();
    }

    Status rename(const std::string& from, const std::string& to) override {
        if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return failure("rename to '" + to + "' the file", from, GetLastError());
        return Status::ok();
    }

    Status link(const std::string& from, const std::string& to) override {
        if (CreateHardLinkW(widen(to).c_str(), widen(from).c_str(), nullptr)) return Status::ok();
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return Status::invalidArgument("'" + to + "' exists already.");
        return failure("create", to, error);
    }

    // Windows writes a folder's names through its own file-system journal; there is no handle to flush.
    Status syncFolder(const std::string&) override { return Status::ok(); }

    std::string hostName() override {
        char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD n = sizeof host;
        if (!GetComputerNameA(host, &n) || n == 0) return "localhost";
        return std::string(host, n);
    }

private:
    static HANDLE openHandle(const std::string& path, DWORD access, DWORD disposition) {
        return CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

}  // namespace

Env& Env::system() {
    static WindowsEnv env;
    return env;
}

}  // namespace jet::file

#endif
