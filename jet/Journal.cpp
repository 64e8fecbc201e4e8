/*
 * Keeps an undo journal beside a database file so that an interrupted change can be rolled back. A
 * Journal is opened with start(), which writes a salted header; save() queues the prior bytes of
 * each page within the file's original size, intend() queues per-sector sums of the bytes about to
 * be written, and sync() appends an intent record and flushes. finish() deletes the journal and
 * rollback() undoes through recover(). The static recover() restores the saved pages and the
 * original size, and first checks that the journal matches the file, setting it aside with error
 * 3049 when it does not.
 */
#include "jet/Journal.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jet {

namespace {

// Header: magic, page size, salt, original file size, then (magic 3) the database's identity, then the header
// checksum. Journals of magic 1 sum their records byte by byte (recordChecksum); those of magic 2 and 3 by words
// (wordChecksum). Only magic 3 journals record intended contents, so only they are checked against the file.
constexpr char kMagic[8] = {'V', 'L', 'X', 'J', 'R', 'N', 'L', '3'};
// The older magics are only recognised by recover(); start() always writes kMagic.
constexpr char kMagicWordwise[8] = {'V', 'L', 'X', 'J', 'R', 'N', 'L', '2'};
constexpr char kMagicBytewise[8] = {'V', 'L', 'X', 'J', 'R', 'N', 'L', '1'};
// Records are gathered up to this many bytes before they are written.
constexpr size_t kWriteBatch = size_t(1) << 20;
// Magic 3 layout: magic at 0, page size at 8, salt at 12, original size at 16, identity from 24,
// header checksum at 40.
constexpr size_t kHeaderSize = 48;     // magic 3
// In magic 1 and 2 headers the checksum sits at byte 24 and covers the 24 bytes before it.
constexpr size_t kOldHeaderSize = 32;  // magic 1 and 2
constexpr size_t kRecordHead = 8;  // page number, checksum
// An intent record: this marker in place of the page number, the checksum, then count (4), 0 (4), file end (8) and
// per page its number and one sum per sector.
constexpr uint32_t kIntentMarker = 0xFFFFFFFFu;
// Count (4 bytes), zero (4 bytes), intended end (8 bytes); then per page 4 + 4 * sectors bytes.
constexpr size_t kIntentHead = 16;
// Sums are kept per 512-byte sector: a 4096-byte page has 8 sectors, so each intent entry takes 4
// + 32 = 36 bytes.
constexpr size_t kSector = 512;

// Headers use seed 0, since the salt is stored inside the header itself.
uint32_t checksum(uint32_t seed, const uint8_t* data, size_t n) {
    // FNV-1a, seeded with the journal's salt so records of an older journal never pass as this one's.
    uint32_t h = 2166136261u ^ seed;
    for (size_t i = 0; i < n; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

// The page number is hashed ahead of the bytes, so the same bytes recorded under another page
// number fail the check.
uint32_t recordChecksum(uint32_t salt, uint32_t page, const uint8_t* bytes, size_t n) {
    uint8_t p[4];
    std::memcpy(p, &page, 4);
    return checksum(checksum(salt, p, 4), bytes, n);
}

uint64_t fmix64(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// Four independent lanes over 8-byte words (a dependent chain per byte is slow), folded and mixed at the end.
uint32_t wordChecksum(uint32_t salt, uint32_t page, const uint8_t* bytes, size_t n) {
    constexpr uint64_t kPrime = 0x100000001b3ULL;
    // The lanes are seeded with the salt, the page number and the length, so equal bytes give
    // different sums for another journal, page or size.
    uint64_t lane[4] = {0xcbf29ce484222325ULL ^ salt, 0x9e3779b97f4a7c15ULL ^ page, 0x6a09e667f3bcc909ULL ^ n,
                        0xbb67ae8584caa73bULL ^ (uint64_t(salt) << 32 | page)};
    size_t i = 0;
    // Whole 32-byte blocks feed one 8-byte word to each lane: a 512-byte sector is 16 blocks with
    // no tail, while a one-entry intent body of 4096-byte pages (16 + 36 = 52 bytes) is one block
    // plus 20 tail bytes.
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, bytes + i + 8 * size_t(k), 8);
            lane[k] = rotl((lane[k] ^ w) * kPrime, 29);
        }
    // Tail bytes go one by one into lane 0 only.
    for (; i < n; ++i) lane[0] = rotl((lane[0] ^ bytes[i]) * kPrime, 29);
    uint64_t h = fmix64(lane[0]) ^ rotl(fmix64(lane[1]), 16) ^ rotl(fmix64(lane[2]), 32) ^ rotl(fmix64(lane[3]), 48);
    h = fmix64(h);
    // The 64-bit hash is folded into 32 bits by xoring its halves.
    return uint32_t(h ^ (h >> 32));
}

// Repeats pwrite until all n bytes are written, since a write may be short, and retries on EINTR.
// pwrite writes at an explicit offset, so the descriptor's file position never matters.
Status writeAll(int fd, const uint8_t* data, size_t n, uint64_t offset, const std::string& what) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, data, n, off_t(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return Status::ioError("Cannot write " + what + ": " + std::strerror(errno));
        }
        data += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
    return Status::ok();
}

// Returns false on an error or on end of file before n bytes; recover() reads that as the end of
// the usable records, so a torn tail stops the scan.
bool readAll(int fd, uint8_t* data, size_t n, uint64_t offset) {
    while (n > 0) {
        ssize_t r = ::pread(fd, data, n, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data += r;
        n -= size_t(r);
        offset += uint64_t(r);
    }
    return true;
}

// Flushes the folder that holds `path`, so that creating, renaming or removing the file there
// survives a crash. The folder is "." for "x", "/" for "/x" and "a" for "a/b".
Status syncDirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::ok();  // best effort: some file systems refuse to open folders
    ::fsync(fd);
    ::close(fd);
    return Status::ok();
}

}  // namespace

// No file is created here; start() creates it on first use.
Journal::Journal(std::string databasePath, uint32_t pageSize)
    : m_dbPath(std::move(databasePath)), m_path(pathFor(m_dbPath)), m_pageSize(pageSize) {}

Journal::~Journal() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string Journal::pathFor(const std::string& databasePath) { return databasePath + "-journal"; }

// Picks the first free name among "-journal.stale", "-journal.stale-2", "-journal.stale-3" and so
// on, so an earlier journal that was set aside is never overwritten.
std::string Journal::setAsidePath(const std::string& databasePath) {
    const std::string base = pathFor(databasePath) + ".stale";
    std::string candidate = base;
    for (int n = 2; ::access(candidate.c_str(), F_OK) == 0; ++n) candidate = base + "-" + std::to_string(n);
    return candidate;
}

namespace {

// A page whose prior contents the journal holds, and where those bytes lie in the journal.
struct SavedPage {
    uint32_t page;
    uint64_t at;  // offset of its bytes in the journal
};

// Why the journal does not belong to the file as it is now; empty when it does.
std::string mismatch(int fd, int databaseFd, uint32_t pageSize, uint64_t originalSize, uint64_t intendedEnd,
                     const std::vector<SavedPage>& saved,
                     const std::unordered_map<uint32_t, std::vector<uint32_t>>& intended, uint32_t salt) {
    struct stat st {};
    if (::fstat(databaseFd, &st) != 0) return std::string("the file cannot be examined: ") + std::strerror(errno);
    const uint64_t size = uint64_t(st.st_size);
    // The file may not shrink below its starting size. It may grow only as far as the largest end
    // any batch recorded: with an original size of 40960 and an intended end of 49152, sizes from
    // 40960 to 49152 pass.
    if (size < originalSize)
        return "the file has " + std::to_string(size) + " bytes, fewer than the " + std::to_string(originalSize) +
               " it had when the change began";
    if (size > std::max(originalSize, intendedEnd))
        return "the file has " + std::to_string(size) + " bytes, more than the change ever gave it (" +
               std::to_string(std::max(originalSize, intendedEnd)) + ")";
    // Each sector of a saved page must still equal its saved bytes or match a sum some batch
    // intended for it. A page's sums are stored batch after batch, so with 8 sectors and two
    // batches, sector 3 is tried against entries 3 and 11.
    const size_t sectors = pageSize / kSector;
    std::vector<uint8_t> was(pageSize), is(pageSize);
    for (const SavedPage& p : saved) {
        if (!readAll(fd, was.data(), pageSize, p.at) ||
            !readAll(databaseFd, is.data(), pageSize, uint64_t(p.page) * pageSize))
            return "page " + std::to_string(p.page) + " cannot be read";
        auto sums = intended.find(p.page);
        for (size_t k = 0; k < sectors; ++k) {
            const uint8_t* now = is.data() + k * kSector;
            if (std::memcmp(now, was.data() + k * kSector, kSector) == 0) continue;
            bool written = false;
            if (sums != intended.end()) {
                const uint32_t sum = wordChecksum(salt, p.page, now, kSector);
                for (size_t i = k; i < sums->second.size() && !written; i += sectors) written = sums->second[i] == sum;
            }
            if (!written)
                return "page " + std::to_string(p.page) +
                       " holds neither the bytes saved in the journal nor those the change was writing";
        }
    }
    return {};
}

}  // namespace

// Returns false when there is no journal, and true when a page or the file size was put back. With
// `verify` false the journal is applied without being checked against the file.
Result<bool> Journal::recover(const std::string& databasePath, int databaseFd, bool verify, const Identity& current) {
    std::string path = pathFor(databasePath);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        return Status::ioError("Cannot open the journal " + path + ": " + std::strerror(errno));
    }
    uint8_t header[kHeaderSize] = {};
    // All three magics share the first 32 bytes, so the short header is read first and the full 48
    // only for magic 3.
    bool live = readAll(fd, header, kOldHeaderSize, 0);
    const bool current3 = live && std::memcmp(header, kMagic, 8) == 0;
    const bool bytewise = live && std::memcmp(header, kMagicBytewise, 8) == 0;
    live = live && (current3 || bytewise || std::memcmp(header, kMagicWordwise, 8) == 0);
    if (current3) live = readAll(fd, header, kHeaderSize, 0);
    uint32_t pageSize = 0, salt = 0, headerSum = 0;
    uint64_t originalSize = 0;
    Identity recorded{};
    if (live) {
        std::memcpy(&pageSize, header + 8, 4);
        std::memcpy(&salt, header + 12, 4);
        std::memcpy(&originalSize, header + 16, 8);
        // The header sum covers every byte before it: 40 bytes for magic 3 and 24 for the older
        // magics.
        const size_t summed = current3 ? 40 : 24;
        std::memcpy(&headerSum, header + summed, 4);
        if (current3) std::memcpy(recorded.data(), header + 24, recorded.size());
        // Page sizes must lie between 512 and 65536 and be whole multiples of the 512-byte sector.
        live = headerSum == checksum(0, header, summed) && pageSize >= 512 && pageSize <= 65536 &&
               pageSize % kSector == 0;
    }
    bool restored = false;
    if (live) {
        // Every record up to the first that does not check out: saved pages, and what the batches were writing.
        std::vector<SavedPage> saved;
        std::unordered_map<uint32_t, std::vector<uint32_t>> intended;
        uint64_t intendedEnd = 0;
        const size_t sectors = pageSize / kSector;
        std::vector<uint8_t> record(kRecordHead + pageSize);
        uint64_t at = current3 ? kHeaderSize : kOldHeaderSize;
        // Records are taken in order up to the first one that is short or fails its sum; whatever
        // lies past it is ignored.
        while (readAll(fd, record.data(), kRecordHead, at)) {
            uint32_t page, sum;
            std::memcpy(&page, record.data(), 4);
            std::memcpy(&sum, record.data() + 4, 4);
            if (current3 && page == kIntentMarker) {
                uint8_t head[kIntentHead];
                if (!readAll(fd, head, kIntentHead, at + kRecordHead)) break;
                uint32_t count;
                uint64_t end;
                std::memcpy(&count, head, 4);
                std::memcpy(&end, head + 8, 8);
                // Caps the count so that a damaged count cannot demand a huge allocation.
                if (count > (uint32_t(1) << 24)) break;
                // Body size is 16 + count * (4 + 4 * sectors): two entries of 4096-byte pages give
                // 16 + 72 = 88 bytes.
                std::vector<uint8_t> body(kIntentHead + size_t(count) * (4 + 4 * sectors));
                if (!readAll(fd, body.data(), body.size(), at + kRecordHead)) break;
                // An intent record is summed over its body, with the marker standing in as the
                // page number.
                if (sum != wordChecksum(salt, page, body.data(), body.size())) break;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* e = body.data() + kIntentHead + size_t(i) * (4 + 4 * sectors);
                    uint32_t number;
                    std::memcpy(&number, e, 4);
                    // Sums for a page accumulate in batch order when several batches intend it;
                    // mismatch() relies on this order.
                    auto& sums = intended[number];
                    for (size_t k = 0; k < sectors; ++k) {
                        uint32_t v;
                        std::memcpy(&v, e + 4 + 4 * k, 4);
                        sums.push_back(v);
                    }
                }
                intendedEnd = std::max(intendedEnd, end);
                at += kRecordHead + body.size();
                continue;
            }
            if (!readAll(fd, record.data() + kRecordHead, pageSize, at + kRecordHead)) break;
            const uint8_t* bytes = record.data() + kRecordHead;
            const uint32_t expected =
                bytewise ? recordChecksum(salt, page, bytes, pageSize) : wordChecksum(salt, page, bytes, pageSize);
            if (sum != expected) break;
            // Pages at or past the original end are not restored, because the truncation below
            // removes them.
            if (uint64_t(page) * pageSize < originalSize) saved.push_back({page, at + kRecordHead});
            at += record.size();
        }
        if (verify && current3) {
            std::string why;
            const Identity unknown{};
            // The identities are compared only when neither equals a default-constructed Identity.
            if (recorded != unknown && current != unknown && recorded != current)
                why = "the journal was written for another database";
            else
                why = mismatch(fd, databaseFd, pageSize, originalSize, intendedEnd, saved, intended, salt);
            if (!why.empty()) {
                ::close(fd);
                // The file is left unchanged and the journal renamed, so a second open finds no
                // journal and opens the file as it is.
                const std::string aside = setAsidePath(databasePath);
                if (::rename(path.c_str(), aside.c_str()) != 0)
                    return Status::ioError("Cannot rename the journal " + path + ": " + std::strerror(errno));
                (void)syncDirectoryOf(path);
                return Status(StatusCode::Corruption,
                              "Cannot open database '" + databasePath + "'. The journal of an interrupted change, '" +
                                  path + "', was not written for this file as it is now: " + why +
                                  ". The file was left as it is and the journal renamed to '" + aside +
                                  "'. Open the file again to use it.",
                              3049);
            }
        }
        // Restores each saved page at its own offset in the file.
        for (const SavedPage& p : saved) {
            if (!readAll(fd, record.data(), pageSize, p.at))
                return Status::ioError("Cannot read the journal " + path);
            JET_TRY(writeAll(databaseFd, record.data(), pageSize, uint64_t(p.page) * pageSize, databasePath));
            restored = true;
        }
        struct stat st {};
        // Truncating to the original size drops every page the change appended.
        if (::fstat(databaseFd, &st) == 0 && uint64_t(st.st_size) != originalSize) {
            if (::ftruncate(databaseFd, off_t(originalSize)) != 0)
                return Status::ioError("Cannot restore the size of " + databasePath + ": " + std::strerror(errno));
            restored = true;
        }
        // The restored bytes must reach disk before the journal is removed; otherwise a crash just
        // after the unlink would leave a half-undone file with nothing to undo it.
        if (::fsync(databaseFd) != 0)
            return Status::ioError("Cannot flush " + databasePath + ": " + std::strerror(errno));
    }
    ::close(fd);
    // A journal whose header fails its checks also ends here: it is deleted and the file is left
    // untouched.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Status::ioError("Cannot remove the journal " + path + ": " + std::strerror(errno));
    JET_TRY(syncDirectoryOf(path));
    return restored;
}

// Does nothing while a journal is already open, so repeated calls within one change keep its
// records.
Status Journal::start(uint64_t originalSize) {
    if (m_fd >= 0) return Status::ok();
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) return Status::ioError("Cannot create the journal " + m_path + ": " + std::strerror(errno));
    std::random_device rd;
    // A fresh salt for every journal, taken from the random device and the clock.
    m_salt = rd() ^ uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    m_originalSize = originalSize;
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 8);
    std::memcpy(header + 8, &m_pageSize, 4);
    std::memcpy(header + 12, &m_salt, 4);
    std::memcpy(header + 16, &originalSize, 8);
    // m_identity is written as it stands; when it is default-constructed, recover() skips the
    // identity comparison.
    std::memcpy(header + 24, m_identity.data(), m_identity.size());
    uint32_t sum = checksum(0, header, 40);
    std::memcpy(header + 40, &sum, 4);
    JET_TRY(writeAll(m_fd, header, kHeaderSize, 0, m_path));
    m_end = kHeaderSize;
    m_pending.clear();
    m_intents.clear();
    m_intentCount = 0;
    m_intendedEnd = 0;
    m_saved.clear();
    m_synced = false;
    // The journal's name must be on disk before the file changes.
    return syncDirectoryOf(m_path);
}

// True only for a page inside the original size that has not been saved yet: with 4096-byte pages
// and 40960 bytes, pages 0 to 9, each once.
bool Journal::needs(uint32_t page) const {
    return uint64_t(page) * m_pageSize < m_originalSize && !m_saved.count(page);
}

// The record is only queued: it reaches the journal once 1 MiB has gathered or at sync(), and it
// is durable only after sync() returns.
Status Journal::save(uint32_t page, const uint8_t* stored) {
    uint32_t sum = wordChecksum(m_salt, page, stored, m_pageSize);
    uint8_t head[kRecordHead];
    std::memcpy(head, &page, 4);
    std::memcpy(head + 4, &sum, 4);
    m_pending.insert(m_pending.end(), head, head + kRecordHead);
    m_pending.insert(m_pending.end(), stored, stored + m_pageSize);
    m_saved.insert(page);
    m_synced = false;
    if (m_pending.size() >= kWriteBatch) return writePending();
    return Status::ok();
}

// On a write failure the queue and m_end stay as they were, so a later call writes the same bytes
// at the same offset.
Status Journal::writePending() {
    if (m_pending.empty()) return Status::ok();
    Status s = writeAll(m_fd, m_pending.data(), m_pending.size(), m_end, m_path);
    if (!s) return s;
    m_end += m_pending.size();
    m_pending.clear();
    return Status::ok();
}

// Records a sum for each sector of the bytes about to be written, so that recover() can recognise
// a page the change had already written in part.
void Journal::intend(uint32_t page, const uint8_t* stored) {
    // Pages past the original end are cut off by a rollback, never compared.
    if (uint64_t(page) * m_pageSize >= m_originalSize) return;
    const size_t at = m_intents.size();
    m_intents.resize(at + 4 + 4 * (m_pageSize / kSector));
    std::memcpy(m_intents.data() + at, &page, 4);
    for (size_t k = 0; k < m_pageSize / kSector; ++k) {
        const uint32_t sum = wordChecksum(m_salt, page, stored + k * kSector, kSector);
        std::memcpy(m_intents.data() + at + 4 + 4 * k, &sum, 4);
    }
    ++m_intentCount;
    m_synced = false;
}

// Does nothing when no journal is open or nothing has been queued since the last flush.
Status Journal::sync() {
    if (m_fd < 0 || m_synced) return Status::ok();
    if (m_intentCount > 0 || m_intendedEnd > 0) {
        // The intent record goes after the saved pages of its batch and before the flush.
        std::vector<uint8_t> body(kIntentHead + m_intents.size());
        std::memcpy(body.data(), &m_intentCount, 4);
        std::memcpy(body.data() + 8, &m_intendedEnd, 8);
        if (!m_intents.empty()) std::memcpy(body.data() + kIntentHead, m_intents.data(), m_intents.size());
        const uint32_t sum = wordChecksum(m_salt, kIntentMarker, body.data(), body.size());
        uint8_t head[kRecordHead];
        std::memcpy(head, &kIntentMarker, 4);
        std::memcpy(head + 4, &sum, 4);
        m_pending.insert(m_pending.end(), head, head + kRecordHead);
        m_pending.insert(m_pending.end(), body.begin(), body.end());
        m_intents.clear();
        m_intentCount = 0;
        m_intendedEnd = 0;
    }
    JET_TRY(writePending());
    // fdatasync flushes the journal's contents.
    if (::fdatasync(m_fd) != 0) return Status::ioError("Cannot flush the journal " + m_path + ": " + std::strerror(errno));
    m_synced = true;
    return Status::ok();
}

// Drops every queued record and closes the file before unlinking it; the name's removal is made
// durable by the folder sync.
Status Journal::removeFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_saved.clear();
    m_pending.clear();
    m_intents.clear();
    m_intentCount = 0;
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return Status::ioError("Cannot remove the journal " + m_path + ": " + std::strerror(errno));
    return syncDirectoryOf(m_path);
}

// Once the journal is gone, recover() finds nothing to undo and the change stands.
Status Journal::finish() {
    if (m_fd < 0) return Status::ok();
    return removeFile();
}

// Does nothing when no journal is open. Otherwise it closes the journal and lets recover() put
// back the written pages, restore the original size and delete the journal.
Status Journal::rollback(int databaseFd) {
    if (m_fd < 0) return Status::ok();
    // Records not yet written cover pages the file has not had written over: they are not needed.
    ::close(m_fd);
    m_fd = -1;
    m_saved.clear();
    m_pending.clear();
    m_intents.clear();
    m_intentCount = 0;
    // Our own journal, of a transaction we are undoing: nothing to check it against.
    auto r = recover(m_dbPath, databaseFd, false);
    return r.status();
}

}  // namespace jet
