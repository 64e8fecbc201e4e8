/*
 * Keeps a transaction's changed pages as private copies in m_dirty. The pager is given m_dirty as
 * its overlay, so reads see the changes before they reach the file. writeDirty() saves into the
 * journal the original bytes of each page changed for the first time, records what every page will
 * hold, flushes the journal, and only then writes the pages. maybeSpill() does this early once
 * enough pages are dirty; commit() also writes held pages, flushes the file and removes the
 * journal. rollback() drops every copy and holder and has the journal restore the file to
 * m_originalPages, the page count at the last commit.
 */
#include "jet/file/PageWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jet/file/Rc4.h"

namespace jet {

PageWriter::PageWriter(Pager& pager, size_t spillPages)
    : m_pager(pager),
      m_journal(pager.path(), pager.pageSize(), pager.env()),
      m_spillPages(spillPages),
      m_originalPages(pager.pageCount()) {
    // The pager keeps pointers into this object, so the destructor must clear them.
    m_pager.setOverlay(&m_dirty);
    m_pager.setHeld(&m_held);
}

PageWriter::~PageWriter() {
    m_pager.setOverlay(nullptr);
    m_pager.setHeld(nullptr);
}

Status PageWriter::checkWritable() const {
    if (m_pager.readOnly())
        return Status::locked("Cannot update.  Database or object is read-only. (" + m_pager.path() + ")", 3027);
    if (m_pager.damaged()) return m_pager.damagedRefusal();
    return Status::ok();
}

// Pages a holder is keeping are written out first. The first change copies the page from the
// pager, so the pager's own copy stays as stored until the write; writability is checked only when
// a new copy is made.
Result<Page*> PageWriter::modify(uint32_t number) {
    if (!m_held.empty()) {
        auto held = m_held.find(number);
        if (held != m_held.end()) JET_TRY(held->second->writeHeld());
    }
    auto it = m_dirty.find(number);
    if (it != m_dirty.end()) return it->second.get();
    JET_TRY(checkWritable());
    auto ref = m_pager.page(number);
    if (!ref) return ref.status();
    auto copy = std::make_shared<Page>(**ref);
    Page* p = copy.get();
    m_dirty.emplace(number, std::move(copy));
    return p;
}

Status PageWriter::replace(uint32_t number, const uint8_t* data) {
    if (!m_held.empty()) {
        auto held = m_held.find(number);
        if (held != m_held.end()) JET_TRY(held->second->writeHeld());
    }
    const size_t size = m_pager.pageSize();
    auto it = m_dirty.find(number);
    if (it != m_dirty.end()) {
        std::memcpy(it->second->bytes.data(), data, size);
        return Status::ok();
    }
    JET_TRY(checkWritable());
    // Only existing pages can be replaced; new ones come from allocate().
    if (number >= m_pager.pageCount())
        return Status::corruption("page " + std::to_string(number) + " is outside the file (" +
                                  std::to_string(m_pager.pageCount()) + " pages)");
    auto page = std::make_shared<Page>();
    page->number = number;
    page->bytes.assign(data, data + size);
    m_dirty.emplace(number, std::move(page));
    return Status::ok();
}

// Adds a zeroed page at the current end and grows the page count at once. Pages past the original
// end never need their original bytes saved.
Result<Page*> PageWriter::allocate() {
    JET_TRY(checkWritable());
    uint32_t number = m_pager.pageCount();
    auto page = std::make_shared<Page>();
    page->number = number;
    page->bytes.assign(m_pager.pageSize(), 0);
    Page* p = page.get();
    m_dirty.emplace(number, std::move(page));
    m_pager.setPageCount(number + 1);
    return p;
}

namespace {

// Pages are read and written in runs of consecutive numbers, up to this many at a time.
constexpr size_t kRunPages = 64;

// Calls `run(first, count)` for each run of consecutive numbers in the sorted `numbers`.
template <class Run>
Status forEachRun(const std::vector<uint32_t>& numbers, Run run) {
    // Passes indexes into `numbers`, not page numbers: for 3, 4, 5, 9 it calls run(0, 3) and then
    // run(3, 1).
    for (size_t i = 0; i < numbers.size();) {
        size_t n = 1;
        while (i + n < numbers.size() && n < kRunPages && numbers[i + n] == numbers[i] + n) ++n;
        JET_TRY(run(i, n));
        i += n;
    }
    return Status::ok();
}

}  // namespace

Status PageWriter::writeDirty(bool flushFile) {
    const uint32_t pageSize = m_pager.pageSize();
    // Records the size before the transaction; does nothing once the journal is under way.
    JET_TRY(m_journal.start(uint64_t(m_originalPages) * pageSize));
    std::vector<uint32_t> numbers;
    numbers.reserve(m_dirty.size());
    for (auto& [n, page] : m_dirty) numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    std::vector<uint32_t> saving;
    for (uint32_t n : numbers)
        if (m_journal.needs(n)) saving.push_back(n);
    // One buffer, sized for the longest run either loop below can use (at most kRunPages pages),
    // serves both loops.
    std::vector<uint8_t> raw(size_t(pageSize) * std::min(kRunPages, std::max(saving.size(), numbers.size())));
    JET_TRY(forEachRun(saving, [&](size_t at, size_t count) -> Status {
        // Raw bytes as stored, so the journal keeps pages exactly as the file holds them,
        // encrypted or not.
        JET_TRY(m_pager.readRaw(uint64_t(saving[at]) * pageSize, raw.data(), count * pageSize));
        for (size_t k = 0; k < count; ++k) JET_TRY(m_journal.save(saving[at + k], raw.data() + k * pageSize));
        return Status::ok();
    }));
    // What the pages are about to hold, so that recovery can tell this file from another with the journal's name.
    const uint32_t key = m_pager.databaseKey();
    std::vector<uint8_t> stored(pageSize);
    for (uint32_t n : numbers) {
        const uint8_t* bytes = m_dirty.at(n)->bytes.data();
        // Page 0 is stored in the clear. Other pages are encrypted with the key XOR the page
        // number: key 0x1234 on page 5 uses 0x1231.
        if (key != 0 && n != 0) {
            std::memcpy(stored.data(), bytes, pageSize);
            rc4Apply(key ^ n, stored.data(), pageSize);
            bytes = stored.data();
        }
        m_journal.intend(n, bytes);
    }
    m_journal.intendEnd(uint64_t(m_pager.pageCount()) * pageSize);
    // The journal reaches the disk before any page is written, so a crash part way still leaves
    // every overwritten original saved.
    JET_TRY(m_journal.sync());
    JET_TRY(forEachRun(numbers, [&](size_t at, size_t count) -> Status {
        for (size_t k = 0; k < count; ++k) {
            const uint32_t n = numbers[at + k];
            uint8_t* out = raw.data() + k * pageSize;
            std::memcpy(out, m_dirty.at(n)->bytes.data(), pageSize);
            if (key != 0 && n != 0) rc4Apply(key ^ n, out, pageSize);
        }
        return m_pager.file().write(uint64_t(numbers[at]) * pageSize, raw.data(), count * pageSize);
    }));
    // A spill does not flush the file; commit() does, before finish() removes the journal.
    if (flushFile) JET_TRY(m_pager.file().sync());
    // Written pages go to the pager's cache, which stands in for the overlay once m_dirty is
    // cleared.
    for (auto& [n, page] : m_dirty) m_pager.remember(page);
    m_dirty.clear();
    return Status::ok();
}

Status PageWriter::writeHeld() {
    // Each holder stops holding all of its pages when asked, so this ends.
    while (!m_held.empty()) JET_TRY(m_held.begin()->second->writeHeld());
    return Status::ok();
}

Status PageWriter::maybeSpill() { return m_dirty.size() >= m_spillPages ? writeDirty(false) : Status::ok(); }

Status PageWriter::commit() {
    if (!pending()) return Status::ok();
    // Changes made before damage came to light are not written into the damaged file either.
    JET_TRY(checkWritable());
    // Held pages are written first so that they join m_dirty before it goes to the file.
    Status s = writeHeld();
    if (s) s = writeDirty(true);
    if (!s) return s;
    JET_TRY(m_journal.finish());
    // The committed size becomes the size a later rollback restores.
    m_originalPages = m_pager.pageCount();
    return Status::ok();
}

Status PageWriter::rollback() {
    ++m_indexChanges;
    std::vector<PageHolder*> holders;
    // One holder may hold several pages, so each holder is listed once. m_held is emptied before
    // any holder is told to drop.
    for (auto& [n, holder] : m_held)
        if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
    m_held.clear();
    for (PageHolder* holder : holders) holder->dropHeld();
    m_dirty.clear();
    // The cache may hold pages this transaction wrote, which are about to be undone.
    m_pager.forgetAll();
    Status s = m_journal.rollback(m_pager.file());
    // The page count is reset even when the journal fails; that failure is still returned.
    m_pager.setPageCount(m_originalPages);
    return s;
}

}  // namespace jet
