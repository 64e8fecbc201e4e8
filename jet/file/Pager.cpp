/*
 * Reads a database file as fixed-size pages and keeps decoded pages in a bounded LRU cache. page()
 * first asks a holder to write out any page it still keeps, then serves the writer's overlay of
 * changed pages, then the cache, and only then reads from the file, RC4-decodes the page and
 * caches it. Until setPageSize() runs, the page count is zero, so every page outside the holders
 * and the overlay is reported as corruption. Each corruption status also marks the pager damaged,
 * which damaged() and damagedRefusal() report.
 */
#include "jet/file/Pager.h"

#include "jet/file/Rc4.h"

namespace jet {

Pager::~Pager() = default;

Result<std::unique_ptr<Pager>> Pager::open(const std::string& path, bool readOnly, size_t cachePages, file::Env* env) {
    std::unique_ptr<Pager> p(new Pager);
    p->m_path = path;
    p->m_env = &file::Env::orDefault(env);
    // At least 4 pages are cached, so a cachePages of 0 becomes 4.
    p->m_cacheLimit = cachePages < 4 ? 4 : cachePages;
    auto opened = p->m_env->open(path, readOnly ? file::OpenMode::Read : file::OpenMode::ReadWriteOrRead);
    if (!opened) {
        // The environment's NotFound is replaced by the engine's own message and number; other
        // failures pass through unchanged.
        if (opened.status().code() == StatusCode::NotFound)
            return Status::notFound("Could not find file '" + path + "'.", 3024);
        return opened.status();
    }
    p->m_file = std::move(*opened);
    // A ReadWriteOrRead open may fall back to read-only, so the mode is taken from the opened
    // file, not from `readOnly`.
    p->m_readOnly = !p->m_file->writable();
    if (!p->m_readOnly) {
        // Only writable opens take the exclusive whole-file lock, and they do not wait for it. A
        // lock held elsewhere becomes Locked 3045; any other failure is returned as it is.
        Status locked = p->m_file->lockWhole(false);
        if (locked.code() == StatusCode::Locked)
            return Status::locked("Could not use '" + path + "'; file already in use.", 3045);
        JET_TRY(locked);
    }
    auto size = p->m_file->size();
    JET_TRY(size);
    p->m_fileSize = *size;
    return p;
}

void Pager::setPageSize(uint32_t pageSize) {
    m_pageSize = pageSize;
    // Only whole pages count. For example, 10000 bytes with 4096-byte pages gives 2 pages, and the
    // 1808-byte tail shows up in damaged(). Cached pages are dropped because they have the old
    // length.
    m_pageCount = uint32_t(std::min<uint64_t>(m_fileSize / pageSize, UINT32_MAX));
    forgetAll();
}

Status Pager::readRaw(uint64_t offset, uint8_t* out, size_t length) const {
    size_t done = 0;
    // A read may return fewer bytes than asked, so this loops. A zero-byte read means the file
    // ended early and becomes a corruption status, which also marks the pager damaged.
    while (done < length) {
        auto n = m_file->read(offset + done, out + done, length - done);
        JET_TRY(n);
        if (*n == 0) return corruption("unexpected end of file at offset " + std::to_string(offset + done));
        done += *n;
    }
    return Status::ok();
}

Result<PageRef> Pager::page(uint32_t number) {
    // A holder's newer bytes are written out first, so the lookups below see them and not stale
    // cached or file bytes.
    if (m_held && !m_held->empty()) {
        auto held = m_held->find(number);
        if (held != m_held->end()) JET_TRY(held->second->writeHeld());
    }
    // Overlay pages are returned directly and never enter the cache.
    if (m_overlay) {
        auto changed = m_overlay->find(number);
        if (changed != m_overlay->end()) return PageRef(changed->second);
    }
    auto it = m_index.find(number);
    if (it != m_index.end()) {
        // A hit moves to the front, keeping the list ordered from most to least recently used.
        if (it->second != m_lru.begin()) m_lru.splice(m_lru.begin(), m_lru, it->second);
        return *it->second;
    }
    if (number >= m_pageCount)
        return corruption("page " + std::to_string(number) + " is outside the file (" + std::to_string(m_pageCount) +
                          " pages)");
    auto page = std::make_shared<Page>();
    page->number = number;
    page->bytes.resize(m_pageSize);
    JET_TRY(readRaw(uint64_t(number) * m_pageSize, page->bytes.data(), m_pageSize));
    // Page 0 is never decoded here. Every other page is XORed with an RC4 stream keyed by the
    // database key XOR the page number, so each page gets its own keystream.
    if (m_databaseKey != 0 && number != 0) rc4Apply(m_databaseKey ^ number, page->bytes.data(), m_pageSize);
    PageRef ref = std::move(page);
    remember(ref);
    return ref;
}

// Any cached copy of the same page is replaced. The new copy goes first, and entries are evicted
// from the back until the limit holds. An evicted page stays alive for callers still holding its
// PageRef.
void Pager::remember(PageRef page) {
    auto it = m_index.find(page->number);
    if (it != m_index.end()) {
        m_lru.erase(it->second);
        m_index.erase(it);
    }
    m_lru.push_front(page);
    m_index[page->number] = m_lru.begin();
    while (m_lru.size() > m_cacheLimit) {
        m_index.erase(m_lru.back()->number);
        m_lru.pop_back();
    }
}

void Pager::forget(uint32_t number) {
    auto it = m_index.find(number);
    if (it == m_index.end()) return;
    m_lru.erase(it->second);
    m_index.erase(it);
}

void Pager::forgetAll() {
    m_lru.clear();
    m_index.clear();
}

namespace {

std::string needsRepair(const std::string& path) {
    return "The database '" + path + "' needs to be repaired or isn't a database file.";
}

}  // namespace

Status Pager::corruption(uint32_t page, size_t offset, const std::string& what) const {
    return corruption("page " + std::to_string(page) + " offset " + std::to_string(offset) + ": " + what);
}

Status Pager::corruption(const std::string& what) const {
    // The flag is mutable, so even const lookups that meet damage mark the pager, and damaged()
    // then refuses writes.
    m_damaged = true;
    return Status(StatusCode::Corruption, needsRepair(m_path) + " ('" + m_path + "': " + what + ")", kNeedsRepair);
}

// Damage met while reading is named before a torn last page. For example, a 10000-byte file with
// 4096-byte pages is reported as ending 1808 bytes into a page.
Status Pager::damagedRefusal() const {
    return Status(StatusCode::Corruption,
                  needsRepair(m_path) + " (" +
                      (m_damaged ? std::string("damage was found while reading it")
                                 : "it ends " + std::to_string(m_fileSize % m_pageSize) + " bytes into a page") +
                      "; it is not written until it is repaired)",
                  kNeedsRepair);
}

}  // namespace jet
