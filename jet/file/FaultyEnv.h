// An Env that passes every call to another one and fails on purpose: the N-th counted call fails with a plain I/O
// error, writes only part of its bytes before failing, or reports a full disk. With `persistent` every counted call
// after it fails as well (a disk that went away), else only that one (a passing fault).
//
// Counted calls are the ones that can fail: open, remove, rename, link, syncFolder and, on its files, read, write,
// sync, truncate, size, lockWhole and lockByte. A test runs an operation once to count its calls, then once for each
// of them with that call failing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "jet/file/Env.h"

namespace jet::file {

class FaultyEnv : public Env {
public:
    enum class Fault {
        Error,       // the call fails, having done nothing
        ShortWrite,  // a write puts down the first half of its bytes, then fails; other calls fail as with Error
        DiskFull,    // a write puts down the first half of its bytes and fails with a full disk; sync, truncate and
                     // open fail with a full disk; other calls as with Error
    };

    explicit FaultyEnv(Env& base) : m_base(base) {}

    // Fails the `n`-th counted call from now (1 = the next); 0 fails none. Restarts the count.
    void failAt(uint64_t n, Fault fault = Fault::Error, bool persistent = false);
    // Stops failing (and counting restarts from 0).
    void heal() { failAt(0); }
    // Counted calls since the last failAt() or heal().
    uint64_t calls() const { return m_calls; }
    // Whether the fault has been injected.
    bool fired() const { return m_fired; }

    Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override;
    bool exists(const std::string& path) override { return m_base.exists(path); }
    bool writeProtected(const std::string& path) override { return m_base.writeProtected(path); }
    bool folderWritable(const std::string& path) override { return m_base.folderWritable(path); }
    Status remove(const std::string& path) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status link(const std::string& from, const std::string& to) override;
    Status syncFolder(const std::string& path) override;
    std::string hostName() override { return m_base.hostName(); }

    enum class Call { Open, Read, Write, Sync, Truncate, Size, Lock, Name };
    // Counts a call; the failure it is to end in, or ok. For a write, `partial` is set when half of it is to be
    // written before the failure.
    Status tick(Call call, const std::string& path, bool* partial = nullptr);

private:
    Env& m_base;
    std::atomic<uint64_t> m_calls{0};
    uint64_t m_failAt = 0;
    Fault m_fault = Fault::Error;
    bool m_persistent = false;
    std::atomic<bool> m_fired{false};
};

}  // namespace jet::file
