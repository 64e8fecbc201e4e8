/*
 * Wraps another Env and the files it opens so that each counted call first goes through tick(),
 * which numbers it and decides whether it fails; only calls that pass reach the base. Each
 * FaultyFile holds a reference to the FaultyEnv that opened it, so all files share the env's one
 * counter and fault setting, and the env must outlive them.
 */
#include "jet/file/FaultyEnv.h"

namespace jet::file {

namespace {

// Phrase for tick()'s error text; a sync is worded as flush, and "use" answers any value outside
// the enum.
const char* verb(FaultyEnv::Call call) {
    switch (call) {
        case FaultyEnv::Call::Open: return "open";
        case FaultyEnv::Call::Read: return "read";
        case FaultyEnv::Call::Write: return "write";
        case FaultyEnv::Call::Sync: return "flush";
        case FaultyEnv::Call::Truncate: return "set the size of";
        case FaultyEnv::Call::Size: return "examine";
        case FaultyEnv::Call::Lock: return "lock";
        case FaultyEnv::Call::Name: return "rename or remove";
    }
    return "use";
}

class FaultyFile final : public File {
public:
    FaultyFile(FaultyEnv& env, std::unique_ptr<File> base)
        : File(base->path(), base->writable()), m_env(env), m_base(std::move(base)) {}

    Result<size_t> read(uint64_t offset, uint8_t* out, size_t length) override {
        JET_TRY(m_env.tick(FaultyEnv::Call::Read, path()));
        return m_base->read(offset, out, length);
    }

    Status write(uint64_t offset, const uint8_t* data, size_t length) override {
        bool partial = false;
        Status s = m_env.tick(FaultyEnv::Call::Write, path(), &partial);
        // A failing write marked partial first hands half its bytes to the base, dropping that
        // result: a 4096-byte write leaves 2048 bytes down, a 1-byte write none.
        if (!s && partial && length > 1) (void)m_base->write(offset, data, length / 2);
        if (!s) return s;
        return m_base->write(offset, data, length);
    }

    Status sync() override {
        JET_TRY(m_env.tick(FaultyEnv::Call::Sync, path()));
        return m_base->sync();
    }

    Status truncate(uint64_t size) override {
        JET_TRY(m_env.tick(FaultyEnv::Call::Truncate, path()));
        return m_base->truncate(size);
    }

    Result<uint64_t> size() override {
        JET_TRY(m_env.tick(FaultyEnv::Call::Size, path()));
        return m_base->size();
    }

    Status lockWhole(bool wait) override {
        JET_TRY(m_env.tick(FaultyEnv::Call::Lock, path()));
        return m_base->lockWhole(wait);
    }

    Result<bool> lockByte(uint64_t offset, LockType type) override {
        // Letting go of a lock cannot fail in a way the engine could act on: it is passed on uncounted.
        if (type != LockType::Unlocked) JET_TRY(m_env.tick(FaultyEnv::Call::Lock, path()));
        return m_base->lockByte(offset, type);
    }

    LockType lockedElsewhere(uint64_t offset, LockType type) override { return m_base->lockedElsewhere(offset, type); }
    bool stillLinked() override { return m_base->stillLinked(); }

private:
    FaultyEnv& m_env;
    std::unique_ptr<File> m_base;
};

}  // namespace

void FaultyEnv::failAt(uint64_t n, Fault fault, bool persistent) {
    m_calls = 0;
    m_failAt = n;
    m_fault = fault;
    m_persistent = persistent;
    m_fired = false;
}

Status FaultyEnv::tick(Call call, const std::string& path, bool* partial) {
    const uint64_t n = ++m_calls;
    // Fails only call number m_failAt and, when persistent, each after it; with m_failAt 3 and not
    // persistent, calls 1, 2 and 4 onward return ok.
    if (m_failAt == 0 || n < m_failAt || (n > m_failAt && !m_persistent)) return Status::ok();
    m_fired = true;
    const std::string where = std::string("Cannot ") + verb(call) + " '" + path + "': ";
    const bool write = call == Call::Write;
    // A full disk shows only on calls that can take space; reads, size, locks and name changes
    // under DiskFull fall through to the plain I/O error below.
    if (m_fault == Fault::DiskFull && (write || call == Call::Sync || call == Call::Truncate || call == Call::Open)) {
        if (partial) *partial = write;
        return Status(StatusCode::IoError, where + "No space left on device", kDiskFull);
    }
    // Only a write under ShortWrite is partial; for every other call `partial` is cleared.
    if (partial) *partial = write && m_fault == Fault::ShortWrite;
    return Status(StatusCode::IoError, where + "Input/output error (call " + std::to_string(n) + ")", kDiskError);
}

Result<std::unique_ptr<File>> FaultyEnv::open(const std::string& path, OpenMode mode) {
    // Counted before the base is asked, so a failing open never reaches the base Env.
    JET_TRY(tick(Call::Open, path));
    auto file = m_base.open(path, mode);
    JET_TRY(file);
    return std::unique_ptr<File>(new FaultyFile(*this, std::move(*file)));
}

Status FaultyEnv::remove(const std::string& path) {
    JET_TRY(tick(Call::Name, path));
    return m_base.remove(path);
}

Status FaultyEnv::rename(const std::string& from, const std::string& to) {
    JET_TRY(tick(Call::Name, from));
    return m_base.rename(from, to);
}

Status FaultyEnv::link(const std::string& from, const std::string& to) {
    // Counted against the new name, which the error then shows; rename counts against the old one.
    JET_TRY(tick(Call::Name, to));
    return m_base.link(from, to);
}

Status FaultyEnv::syncFolder(const std::string& path) {
    JET_TRY(tick(Call::Sync, path));
    return m_base.syncFolder(path);
}

}  // namespace jet::file
