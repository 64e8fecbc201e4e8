/*
 * Keeps each file as a shared Node in a name-keyed map inside one State, and every MemoryFile and
 * MemoryEnv call takes that State's single mutex. Opening a name gives a MemoryFile that points at
 * the same Node as every other handle on that name, so all of them see one set of bytes. rename,
 * link, remove and setContents only change map entries: a handle keeps its Node after its name
 * moves, and stillLinked() tells whether the name still leads to it. Byte locks are kept per
 * offset and per handle, and the whole-file lock as one owner pointer; a handle's destructor drops
 * both and wakes anyone waiting.
 */
#include "jet/file/MemoryEnv.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace jet::file {

namespace {

class MemoryFile;

struct Node {
    std::vector<uint8_t> bytes;
    bool writeProtected = false;
    // The handle holding lockWhole(); null when nobody holds it.
    const MemoryFile* wholeOwner = nullptr;
    // For each locked offset, the handles holding it and how. Offsets left with no holders are
    // erased, so lockedElsewhere() finds no key for them.
    std::map<uint64_t, std::map<const MemoryFile*, LockType>> byteLocks;
};

}  // namespace

// Shared by the env and every file it opened, so an open file stays usable even after its
// MemoryEnv is destroyed.
struct MemoryEnv::State {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::shared_ptr<Node>> files;
};

namespace {

// Two locks clash only when both are set and at least one is Exclusive. Shared with Shared, or
// anything with Unlocked, never clashes.
bool conflicts(LockType held, LockType wanted) {
    return held != LockType::Unlocked && wanted != LockType::Unlocked &&
           (held == LockType::Exclusive || wanted == LockType::Exclusive);
}

class MemoryFile final : public File {
public:
    MemoryFile(std::string path, bool writable, std::shared_ptr<MemoryEnv::State> state, std::shared_ptr<Node> node)
        : File(std::move(path), writable), m_state(std::move(state)), m_node(std::move(node)) {}

    // Gives up the whole-file lock and this handle's byte locks, then wakes lockWhole() waiters so
    // they look again.
    ~MemoryFile() override {
        std::lock_guard guard(m_state->mutex);
        if (m_node->wholeOwner == this) m_node->wholeOwner = nullptr;
        for (auto it = m_node->byteLocks.begin(); it != m_node->byteLocks.end();) {
            it->second.erase(this);
            it = it->second.empty() ? m_node->byteLocks.erase(it) : std::next(it);
        }
        m_state->released.notify_all();
    }

    Result<size_t> read(uint64_t offset, uint8_t* out, size_t length) override {
        std::lock_guard guard(m_state->mutex);
        const auto& bytes = m_node->bytes;
        // A read at or past the end gives 0 bytes, not an error. A read across the end is cut
        // short: a 100-byte file read at offset 90 for 20 bytes gives 10.
        if (offset >= bytes.size()) return size_t(0);
        const size_t n = size_t(std::min<uint64_t>(length, bytes.size() - offset));
        std::copy_n(bytes.begin() + ptrdiff_t(offset), n, out);
        return n;
    }

    Status write(uint64_t offset, const uint8_t* data, size_t length) override {
        if (!writable())
            return Status(StatusCode::IoError, "Cannot write '" + path() + "': opened for reading", kDiskError);
        std::lock_guard guard(m_state->mutex);
        auto& bytes = m_node->bytes;
        // A write past the end grows the file, and resize() fills any gap with zeros.
        if (offset + length > bytes.size()) bytes.resize(size_t(offset + length));
        std::copy_n(data, length, bytes.begin() + ptrdiff_t(offset));
        return Status::ok();
    }

    // The bytes are already in memory, so there is nothing to flush.
    Status sync() override { return Status::ok(); }

    Status truncate(uint64_t size) override {
        if (!writable())
            return Status(StatusCode::IoError, "Cannot set the size of '" + path() + "': opened for reading",
                          kDiskError);
        std::lock_guard guard(m_state->mutex);
        // Can also grow the file, filling the new bytes with zeros.
        m_node->bytes.resize(size_t(size));
        return Status::ok();
    }

    Result<uint64_t> size() override {
        std::lock_guard guard(m_state->mutex);
        return uint64_t(m_node->bytes.size());
    }

    Status lockWhole(bool wait) override {
        std::unique_lock guard(m_state->mutex);
        // A loop, because notify_all() wakes waiters on any release. wait() drops the mutex while
        // it sleeps. Locking again from the current owner succeeds at once.
        while (m_node->wholeOwner != nullptr && m_node->wholeOwner != this) {
            if (!wait) return Status::locked("Could not use '" + path() + "'; file already in use.", 3045);
            m_state->released.wait(guard);
        }
        m_node->wholeOwner = this;
        return Status::ok();
    }

    Result<bool> lockByte(uint64_t offset, LockType type) override {
        std::lock_guard guard(m_state->mutex);
        auto& holders = m_node->byteLocks[offset];
        if (type == LockType::Unlocked) {
            holders.erase(this);
            if (holders.empty()) m_node->byteLocks.erase(offset);
            m_state->released.notify_all();
            return true;
        }
        for (const auto& [owner, held] : holders)
            if (owner != this && conflicts(held, type)) return false;
        // This handle's own earlier lock never counts as a clash, so the lock changes in place:
        // Shared becomes Exclusive when no other handle holds the byte.
        holders[this] = type;
        return true;
    }

    LockType lockedElsewhere(uint64_t offset, LockType type) override {
        std::lock_guard guard(m_state->mutex);
        auto it = m_node->byteLocks.find(offset);
        if (it == m_node->byteLocks.end()) return LockType::Unlocked;
        LockType found = LockType::Unlocked;
        for (const auto& [owner, held] : it->second)
            if (owner != this && conflicts(held, type) && found != LockType::Exclusive) found = held;
        return found;
    }

    bool stillLinked() override {
        std::lock_guard guard(m_state->mutex);
        auto it = m_state->files.find(path());
        // Compares Node identity, so a handle whose name was renamed away, removed or replaced by
        // setContents() reports false.
        return it != m_state->files.end() && it->second == m_node;
    }

private:
    std::shared_ptr<MemoryEnv::State> m_state;
    std::shared_ptr<Node> m_node;
};

}  // namespace

MemoryEnv::MemoryEnv() : m_state(std::make_shared<State>()) {}
MemoryEnv::~MemoryEnv() = default;

Result<std::unique_ptr<File>> MemoryEnv::open(const std::string& path, OpenMode mode) {
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(path);
    // Only these modes make a missing name; the other modes give NotFound 3024.
    const bool creates = mode == OpenMode::Create || mode == OpenMode::CreateOrRead || mode == OpenMode::Truncate;
    if (it == m_state->files.end()) {
        if (!creates) return Status::notFound("Could not find file '" + path + "'.", 3024);
        it = m_state->files.emplace(path, std::make_shared<Node>()).first;
    }
    auto node = it->second;
    bool writable = mode != OpenMode::Read;
    if (writable && node->writeProtected) {
        // ReadWriteOrRead and CreateOrRead fall back to a read-only handle on a protected file;
        // other writing modes fail.
        if (mode != OpenMode::ReadWriteOrRead && mode != OpenMode::CreateOrRead)
            return Status(StatusCode::IoError, "Cannot open for writing '" + path + "': Permission denied", kDiskError);
        writable = false;
    }
    // Empties the Node itself, so every handle already open on it sees the empty file too.
    if (mode == OpenMode::Truncate) node->bytes.clear();
    return std::unique_ptr<File>(new MemoryFile(path, writable, m_state, std::move(node)));
}

bool MemoryEnv::exists(const std::string& path) {
    std::lock_guard guard(m_state->mutex);
    return m_state->files.count(path) != 0;
}

bool MemoryEnv::writeProtected(const std::string& path) {
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(path);
    return it != m_state->files.end() && it->second->writeProtected;
}

// Folders always count as writable, so acquireShared() here always makes a lock file.
bool MemoryEnv::folderWritable(const std::string&) { return true; }

Status MemoryEnv::remove(const std::string& path) {
    std::lock_guard guard(m_state->mutex);
    // Removing a missing name is not an error. Open handles keep their Node and go on working.
    m_state->files.erase(path);
    return Status::ok();
}

Status MemoryEnv::rename(const std::string& from, const std::string& to) {
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(from);
    if (it == m_state->files.end()) return Status::notFound("Could not find file '" + from + "'.", 3024);
    auto node = it->second;
    m_state->files.erase(it);
    // Replaces any file already named `to`.
    m_state->files[to] = std::move(node);
    return Status::ok();
}

Status MemoryEnv::link(const std::string& from, const std::string& to) {
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(from);
    if (it == m_state->files.end()) return Status::notFound("Could not find file '" + from + "'.", 3024);
    if (m_state->files.count(to)) return Status::invalidArgument("'" + to + "' exists already.");
    // Both names now share one Node; refused when `to` is taken.
    m_state->files[to] = it->second;
    return Status::ok();
}

Status MemoryEnv::syncFolder(const std::string&) { return Status::ok(); }

std::optional<std::vector<uint8_t>> MemoryEnv::contents(const std::string& path) {
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(path);
    if (it == m_state->files.end()) return std::nullopt;
    // Returns a copy, so later writes do not change it.
    return it->second->bytes;
}

void MemoryEnv::setContents(const std::string& path, std::vector<uint8_t> bytes) {
    std::lock_guard guard(m_state->mutex);
    auto node = std::make_shared<Node>();
    node->bytes = std::move(bytes);
    // A new Node: handles open on the old file keep the old bytes, and the write protection is
    // cleared.
    m_state->files[path] = std::move(node);
}

void MemoryEnv::setWriteProtected(const std::string& path, bool on) {
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(path);
    if (it != m_state->files.end()) it->second->writeProtected = on;
}

std::vector<std::string> MemoryEnv::names() {
    std::lock_guard guard(m_state->mutex);
    std::vector<std::string> out;
    // std::map keeps the names in order, so the list comes out sorted.
    for (const auto& [name, node] : m_state->files) out.push_back(name);
    return out;
}

}  // namespace jet::file
