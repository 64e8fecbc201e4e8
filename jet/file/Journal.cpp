#include "jet/file/Journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace jet {

namespace {

// Header: magic, page size, salt, original file size, then (magic 3) the database's identity, then the header
// checksum. Journals of magic 1 sum their records byte by byte (recordChecksum); those of magic 2 and 3 by words
// (wordChecksum). Only magic 3 journals record intended contents, so only they are checked against the file.
constexpr char kMagic[8] = {'V', 'L', 'X', 'J', 'R', 'N', 'L', '3'};
constexpr char kMagicWordwise[8] = {'V', 'L', 'X', 'J', 'R', 'N', 'L', '2'};
constexpr char kMagicBytewise[8] = {'V', 'L', 'X', 'J', 'R', 'N', 'L', '1'};
// Records are gathered up to this many bytes before they are written.
constexpr size_t kWriteBatch = size_t(1) << 20;
constexpr size_t kHeaderSize = 48;     // magic 3
constexpr size_t kOldHeaderSize = 32;  // magic 1 and 2
constexpr size_t kRecordHead = 8;      // page number, checksum
// An intent record: this marker in place of the page number, the checksum, then count (4), 0 (4), file end (8) and
// per page its number and one sum per sector.
constexpr uint32_t kIntentMarker = 0xFFFFFFFFu;
constexpr size_t kIntentHead = 16;
constexpr size_t kSector = 512;

uint32_t checksum(uint32_t seed, const uint8_t* data, size_t n) {
    // FNV-1a, seeded with the journal's salt so records of an older journal never pass as this one's.
    uint32_t h = 2166136261u ^ seed;
    for (size_t i = 0; i < n; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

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
    uint64_t lane[4] = {0xcbf29ce484222325ULL ^ salt, 0x9e3779b97f4a7c15ULL ^ page, 0x6a09e667f3bcc909ULL ^ n,
                        0xbb67ae8584caa73bULL ^ (uint64_t(salt) << 32 | page)};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, bytes + i + 8 * size_t(k), 8);
            lane[k] = rotl((lane[k] ^ w) * kPrime, 29);
        }
    for (; i < n; ++i) lane[0] = rotl((lane[0] ^ bytes[i]) * kPrime, 29);
    uint64_t h = fmix64(lane[0]) ^ rotl(fmix64(lane[1]), 16) ^ rotl(fmix64(lane[2]), 32) ^ rotl(fmix64(lane[3]), 48);
    h = fmix64(h);
    return uint32_t(h ^ (h >> 32));
}

// Reads `n` bytes at `offset`: false when the file ends first (a record cut short), a failure when it cannot be read.
Result<bool> readAll(file::File& file, uint8_t* data, size_t n, uint64_t offset) {
    while (n > 0) {
        auto r = file.read(offset, data, n);
        JET_TRY(r);
        if (*r == 0) return false;
        data += *r;
        n -= *r;
        offset += *r;
    }
    return true;
}

}  // namespace

Journal::Journal(std::string databasePath, uint32_t pageSize, file::Env& env)
    : m_env(env), m_dbPath(std::move(databasePath)), m_path(pathFor(m_dbPath)), m_pageSize(pageSize) {}

Journal::~Journal() = default;

std::string Journal::pathFor(const std::string& databasePath) { return databasePath + "-journal"; }

std::string Journal::setAsidePath(file::Env& env, const std::string& databasePath) {
    const std::string base = pathFor(databasePath) + ".stale";
    std::string candidate = base;
    for (int n = 2; env.exists(candidate); ++n) candidate = base + "-" + std::to_string(n);
    return candidate;
}

namespace {

struct SavedPage {
    uint32_t page;
    uint64_t at;  // offset of its bytes in the journal
};

// Why the journal does not belong to the file as it is now; empty when it does. A failure to read either file is
// returned as such: it says nothing about whether the journal belongs.
Result<std::string> mismatch(file::File& journal, file::File& database, uint32_t pageSize, uint64_t originalSize,
                             uint64_t intendedEnd, const std::vector<SavedPage>& saved,
                             const std::unordered_map<uint32_t, std::vector<uint32_t>>& intended, uint32_t salt) {
    auto fileSize = database.size();
    JET_TRY(fileSize);
    const uint64_t size = *fileSize;
    if (size < originalSize)
        return "the file has " + std::to_string(size) + " bytes, fewer than the " + std::to_string(originalSize) +
               " it had when the change began";
    if (size > std::max(originalSize, intendedEnd))
        return "the file has " + std::to_string(size) + " bytes, more than the change ever gave it (" +
               std::to_string(std::max(originalSize, intendedEnd)) + ")";
    const size_t sectors = pageSize / kSector;
    std::vector<uint8_t> was(pageSize), is(pageSize);
    for (const SavedPage& p : saved) {
        auto saved = readAll(journal, was.data(), pageSize, p.at);
        JET_TRY(saved);
        auto current = readAll(database, is.data(), pageSize, uint64_t(p.page) * pageSize);
        JET_TRY(current);
        if (!*saved || !*current) return "page " + std::to_string(p.page) + " cannot be read";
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
    return std::string();
}

}  // namespace

Result<bool> Journal::recover(file::Env& env, const std::string& databasePath, file::File& database, bool verify,
                              const Identity& current) {
    const std::string path = pathFor(databasePath);
    auto opened = env.open(path, file::OpenMode::Read);
    if (!opened) {
        if (opened.status().code() == StatusCode::NotFound) return false;
        return opened.status();
    }
    std::unique_ptr<file::File> journal = std::move(*opened);
    uint8_t header[kHeaderSize] = {};
    auto got = readAll(*journal, header, kOldHeaderSize, 0);
    JET_TRY(got);
    bool live = *got;
    const bool current3 = live && std::memcmp(header, kMagic, 8) == 0;
    const bool bytewise = live && std::memcmp(header, kMagicBytewise, 8) == 0;
    live = live && (current3 || bytewise || std::memcmp(header, kMagicWordwise, 8) == 0);
    if (current3) {
        got = readAll(*journal, header, kHeaderSize, 0);
        JET_TRY(got);
        live = *got;
    }
    uint32_t pageSize = 0, salt = 0, headerSum = 0;
    uint64_t originalSize = 0;
    Identity recorded{};
    if (live) {
        std::memcpy(&pageSize, header + 8, 4);
        std::memcpy(&salt, header + 12, 4);
        std::memcpy(&originalSize, header + 16, 8);
        const size_t summed = current3 ? 40 : 24;
        std::memcpy(&headerSum, header + summed, 4);
        if (current3) std::memcpy(recorded.data(), header + 24, recorded.size());
        live =
            headerSum == checksum(0, header, summed) && pageSize >= 512 && pageSize <= 65536 && pageSize % kSector == 0;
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
        for (;;) {
            got = readAll(*journal, record.data(), kRecordHead, at);
            JET_TRY(got);
            if (!*got) break;
            uint32_t page, sum;
            std::memcpy(&page, record.data(), 4);
            std::memcpy(&sum, record.data() + 4, 4);
            if (current3 && page == kIntentMarker) {
                uint8_t head[kIntentHead];
                got = readAll(*journal, head, kIntentHead, at + kRecordHead);
                JET_TRY(got);
                if (!*got) break;
                uint32_t count;
                uint64_t end;
                std::memcpy(&count, head, 4);
                std::memcpy(&end, head + 8, 8);
                if (count > (uint32_t(1) << 24)) break;
                std::vector<uint8_t> body(kIntentHead + size_t(count) * (4 + 4 * sectors));
                got = readAll(*journal, body.data(), body.size(), at + kRecordHead);
                JET_TRY(got);
                if (!*got) break;
                if (sum != wordChecksum(salt, page, body.data(), body.size())) break;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* e = body.data() + kIntentHead + size_t(i) * (4 + 4 * sectors);
                    uint32_t number;
                    std::memcpy(&number, e, 4);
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
            got = readAll(*journal, record.data() + kRecordHead, pageSize, at + kRecordHead);
            JET_TRY(got);
            if (!*got) break;
            const uint8_t* bytes = record.data() + kRecordHead;
            const uint32_t expected =
                bytewise ? recordChecksum(salt, page, bytes, pageSize) : wordChecksum(salt, page, bytes, pageSize);
            if (sum != expected) break;
            if (uint64_t(page) * pageSize < originalSize) saved.push_back({page, at + kRecordHead});
            at += record.size();
        }
        if (verify && current3) {
            std::string why;
            const Identity unknown{};
            if (recorded != unknown && current != unknown && recorded != current) {
                why = "the journal was written for another database";
            } else {
                auto found = mismatch(*journal, database, pageSize, originalSize, intendedEnd, saved, intended, salt);
                JET_TRY(found);
                why = std::move(*found);
            }
            if (!why.empty()) {
                journal.reset();
                const std::string aside = setAsidePath(env, databasePath);
                JET_TRY(env.rename(path, aside));
                (void)env.syncFolder(path);
                return Status(StatusCode::Corruption,
                              "Cannot open database '" + databasePath + "'. The journal of an interrupted change, '" +
                                  path + "', was not written for this file as it is now: " + why +
                                  ". The file was left as it is and the journal renamed to '" + aside +
                                  "'. Open the file again to use it.",
                              3049);
            }
        }
        for (const SavedPage& p : saved) {
            got = readAll(*journal, record.data(), pageSize, p.at);
            JET_TRY(got);
            if (!*got) return Status::ioError("Cannot read the journal " + path);
            JET_TRY(database.write(uint64_t(p.page) * pageSize, record.data(), pageSize));
            restored = true;
        }
        auto size = database.size();
        JET_TRY(size);
        if (*size != originalSize) {
            JET_TRY(database.truncate(originalSize));
            restored = true;
        }
        JET_TRY(database.sync());
    }
    journal.reset();
    JET_TRY(env.remove(path));
    JET_TRY(env.syncFolder(path));
    return restored;
}

Status Journal::start(uint64_t originalSize) {
    if (m_file) return Status::ok();
    if (m_leftBehind)
        return Status(StatusCode::IoError,
                      "The journal " + m_path + " of a change that could not be undone is still there: close '" +
                          m_dbPath + "' and open it again to undo the change.",
                      file::kDiskError);
    auto opened = m_env.open(m_path, file::OpenMode::Truncate);
    JET_TRY(opened);
    m_file = std::move(*opened);
    std::random_device rd;
    m_salt = rd() ^ uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    m_originalSize = originalSize;
    m_end = kHeaderSize;
    m_pending.clear();
    m_intents.clear();
    m_intentCount = 0;
    m_intendedEnd = 0;
    m_saved.clear();
    m_synced = false;
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 8);
    std::memcpy(header + 8, &m_pageSize, 4);
    std::memcpy(header + 12, &m_salt, 4);
    std::memcpy(header + 16, &originalSize, 8);
    std::memcpy(header + 24, m_identity.data(), m_identity.size());
    uint32_t sum = checksum(0, header, 40);
    std::memcpy(header + 40, &sum, 4);
    JET_TRY(m_file->write(0, header, kHeaderSize));
    // The journal's name must be on disk before the file changes.
    return m_env.syncFolder(m_path);
}

bool Journal::needs(uint32_t page) const {
    return uint64_t(page) * m_pageSize < m_originalSize && !m_saved.count(page);
}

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

Status Journal::writePending() {
    if (m_pending.empty()) return Status::ok();
    JET_TRY(m_file->write(m_end, m_pending.data(), m_pending.size()));
    m_end += m_pending.size();
    m_pending.clear();
    return Status::ok();
}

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

Status Journal::sync() {
    if (!m_file || m_synced) return Status::ok();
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
    JET_TRY(m_file->sync());
    m_synced = true;
    return Status::ok();
}

void Journal::close() {
    m_file.reset();
    m_saved.clear();
    m_pending.clear();
    m_intents.clear();
    m_intentCount = 0;
}

Status Journal::finish() {
    if (!m_file) return Status::ok();
    close();
    Status s = m_env.remove(m_path);
    if (s) s = m_env.syncFolder(m_path);
    // Until its removal is on the disk the journal still counts: a rollback now undoes the change it covers.
    m_leftBehind = !s;
    return s;
}

Status Journal::rollback(file::File& database) {
    if (!m_file && !m_leftBehind) return Status::ok();
    // Records not yet written cover pages the file has not had written over: they are not needed.
    close();
    // Our own journal, of a transaction we are undoing: nothing to check it against.
    auto r = recover(m_env, m_dbPath, database, false);
    m_leftBehind = !r;
    return r.status();
}

}  // namespace jet
