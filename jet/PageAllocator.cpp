/*
 * Keeps page usage maps in step with page allocation. allocate and release go through the
 * PageWriter and then flip the page's bit in the global map on page 1, while mark and contains
 * edit or read the map stored in an owner's row. Every map row begins with a type byte. An inline
 * map follows it with a 4-byte start page and a bitmap; a reference map follows it with 4-byte
 * numbers of usage-map pages, each holding a bitmap after usageMapPageBitmap bytes. mapRow locates
 * the row and opens its page through the writer, and every edit below starts from it.
 */
#include "jet/PageAllocator.h"

#include <algorithm>
#include <cstring>

#include "jet/UsageMap.h"

namespace jet {

namespace {

// The global map is row 0 of this page, and its bits mean the reverse of an owner's map: a set bit
// marks a free page.
constexpr uint32_t kGlobalMapPage = 1;
// Type byte at the start of every map row. Inline keeps the bitmap in the row after a 4-byte start
// page; reference keeps 4-byte usage-map page numbers, one per slot.
constexpr uint8_t kInlineMap = 0x00;
constexpr uint8_t kReferenceMap = 0x01;

// Copies in host byte order through memcpy, which also avoids unaligned access into page bytes.
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Bits count from the low bit of each byte, so index 10 is bit 2 of byte 1.
void setBit(uint8_t* bitmap, uint32_t index, bool on) {
    if (on)
        bitmap[index / 8] |= uint8_t(1u << (index % 8));
    else
        bitmap[index / 8] &= uint8_t(~(1u << (index % 8)));
}
bool getBit(const uint8_t* bitmap, uint32_t index) { return (bitmap[index / 8] >> (index % 8)) & 1u; }

}  // namespace

// Opens the map's page for change and finds the row's bounds. A zero-length row is rejected
// because every caller reads the type byte at start.
Result<PageAllocator::MapRow> PageAllocator::mapRow(RowPointer map) {
    auto page = m_writer.modify(map.page);
    if (!page) return page.status();
    auto loc = locateRow(m_pager, m_format, **page, map.row);
    if (!loc) return loc.status();
    if (loc->end - loc->start < 1) return m_pager.corruption(map.page, loc->start, "empty usage map row");
    return MapRow{*page, loc->start, loc->end};
}

// The writer supplies the page, then its bit is cleared in the global map so it reads as used.
Result<Page*> PageAllocator::allocate() {
    auto page = m_writer.allocate();
    if (!page) return page;
    JET_TRY(markGlobal((*page)->number, false));
    return page;
}

// Zeroes the page's first four bytes, its header, before the global map marks it free.
Status PageAllocator::release(uint32_t number) {
    auto page = m_writer.modify(number);
    if (!page) return page.status();
    std::memset((*page)->bytes.data(), 0, 4);
    return markGlobal(number, true);
}

Status PageAllocator::markGlobal(uint32_t number, bool free) {
    auto rowR = mapRow(RowPointer{kGlobalMapPage, 0});
    if (!rowR) return rowR.status();
    MapRow row = *rowR;
    uint8_t* p = row.page->bytes.data();
    // Each usage-map page covers (pageSize - usageMapPageBitmap) * 8 pages. With 4096-byte pages
    // and a 4-byte prefix that is 32736, so page 40000 falls in slot 1 at bit 7264.
    if (p[row.start] == kReferenceMap) {
        const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
        uint32_t slot = number / perPage;
        // A slot past the row, or one holding 0, has no bitmap, so nothing is written and the page
        // already counts as free.
        if (row.start + 1 + 4 * (slot + 1) > row.end) return Status::ok();
        uint32_t mapPage = get32(p + row.start + 1 + 4 * slot);
        if (mapPage == 0) return Status::ok();  // not covered: counts as free
        auto mp = m_writer.modify(mapPage);
        if (!mp) return mp.status();
        setBit((*mp)->bytes.data() + m_format.usageMapPageBitmap, number % perPage, free);
        return Status::ok();
    }
    // The inline layout needs a type byte plus a 4-byte start page before any bitmap byte.
    if (row.end - row.start < 5) return m_pager.corruption(kGlobalMapPage, row.start, "global usage map too short");
    uint8_t* bitmap = p + row.start + 5;
    const uint32_t capacity = uint32_t(row.end - row.start - 5) * 8;
    uint32_t start = get32(p + row.start + 1);
    if (number >= start && number < start + capacity) {
        setBit(bitmap, number - start, free);
        return Status::ok();
    }
    if (free || number < start) return Status::ok();  // outside the range already counts as free
    // Move the window forward so that it covers the new page: the pages it newly covers were outside the range,
    // so they count as free; pages dropping off the front are never handed out again by this engine.
    uint32_t newStart = ((number - std::min(number, capacity / 2)) / 8) * 8;
    // Rebuilds into a scratch copy because the old and new windows overlap. Bits the old window
    // did not cover become 1, meaning free.
    std::vector<uint8_t> moved(row.end - row.start - 5, 0);
    for (uint32_t i = 0; i < capacity; ++i) {
        uint32_t pg = newStart + i;
        bool bit = (pg >= start && pg < start + capacity) ? getBit(bitmap, pg - start) : true;
        setBit(moved.data(), i, bit);
    }
    std::memcpy(bitmap, moved.data(), moved.size());
    put32(p + row.start + 1, newStart);
    setBit(bitmap, number - newStart, false);
    return Status::ok();
}

// Delegates to readUsageMap, which reads through the pager rather than the writer.
Result<std::vector<uint32_t>> PageAllocator::pagesOf(RowPointer map) { return readUsageMap(m_pager, m_format, map); }

// An inline map answers false for any page outside [start, start + capacity). A reference map's
// bitmap page is read through the pager, but mapRow still opens the row's page through the writer.
Result<bool> PageAllocator::contains(RowPointer map, uint32_t number) {
    auto rowR = mapRow(map);
    if (!rowR) return rowR.status();
    const uint8_t* p = rowR->page->bytes.data();
    if (p[rowR->start] == kInlineMap) {
        uint32_t start = get32(p + rowR->start + 1);
        uint32_t capacity = uint32_t(rowR->end - rowR->start - 5) * 8;
        return number >= start && number < start + capacity && getBit(p + rowR->start + 5, number - start);
    }
    const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
    uint32_t slot = number / perPage;
    // A slot past the row, or a zero slot, means no usage-map page covers the number, so it is not
    // marked.
    if (rowR->start + 1 + 4 * (slot + 1) > rowR->end) return false;
    uint32_t mapPage = get32(p + rowR->start + 1 + 4 * slot);
    if (mapPage == 0) return false;
    auto mp = m_pager.page(mapPage);
    if (!mp) return mp.status();
    return getBit((*mp)->bytes.data() + m_format.usageMapPageBitmap, number % perPage);
}

// Dispatches on the row's type byte; any other value is reported as corruption at the row's
// offset.
Status PageAllocator::mark(RowPointer map, uint32_t number, bool on) {
    auto rowR = mapRow(map);
    if (!rowR) return rowR.status();
    uint8_t type = rowR->page->bytes[rowR->start];
    if (type == kInlineMap) return setInline(*rowR, number, on, map);
    if (type == kReferenceMap) return setReference(*rowR, number, on);
    return m_pager.corruption(map.page, rowR->start, "unknown usage map type " + std::to_string(type));
}

// Clearing a page outside the window does nothing. Setting one gathers the marked pages and
// re-bases the window when the span from the lowest, rounded down to a multiple of 8, to the
// highest fits. For example, capacity 32 with 100..110 marked and new page 125 gives first 96 and
// a span of 30, which fits.
Status PageAllocator::setInline(MapRow row, uint32_t number, bool on, RowPointer map) {
    uint8_t* p = row.page->bytes.data();
    if (row.end - row.start < 5) return m_pager.corruption(map.page, row.start, "usage map row too short");
    uint8_t* bitmap = p + row.start + 5;
    const uint32_t capacity = uint32_t(row.end - row.start - 5) * 8;
    uint32_t start = get32(p + row.start + 1);
    if (number >= start && number < start + capacity) {
        setBit(bitmap, number - start, on);
        return Status::ok();
    }
    if (!on) return Status::ok();
    std::vector<uint32_t> pages;
    for (uint32_t i = 0; i < capacity; ++i)
        if (getBit(bitmap, i)) pages.push_back(start + i);
    uint32_t first = pages.empty() ? number : std::min(pages.front(), number);
    uint32_t last = pages.empty() ? number : std::max(pages.back(), number);
    first = (first / 8) * 8;
    if (last - first + 1 <= capacity) {
        // capacity is always a multiple of 8, so capacity / 8 is exactly the bitmap's byte count.
        std::memset(bitmap, 0, capacity / 8);
        put32(p + row.start + 1, first);
        for (uint32_t pg : pages) setBit(bitmap, pg - first, true);
        setBit(bitmap, number - first, true);
        return Status::ok();
    }
    // Too wide for the row: becomes a reference map over usage-map pages.
    std::memset(p + row.start, 0, size_t(row.end - row.start));
    p[row.start] = kReferenceMap;
    // Zeroing the row left every slot at 0. Each remembered page, plus the new one, is then set,
    // creating usage-map pages as their slots are first needed.
    pages.push_back(number);
    for (uint32_t pg : pages) {
        auto again = mapRow(map);  // the row's page object is stable, but re-read bounds for clarity
        if (!again) return again.status();
        JET_TRY(setReference(*again, pg, true));
    }
    return Status::ok();
}

// A slot whose 4 bytes would pass the row's end cannot be recorded: clearing is ignored, and
// setting fails as not supported.
Status PageAllocator::setReference(MapRow row, uint32_t number, bool on) {
    const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
    uint32_t slot = number / perPage;
    uint32_t at = row.start + 1 + 4 * slot;
    if (at + 4 > row.end) {
        if (!on) return Status::ok();
        return Status::notSupported("'" + m_pager.path() + "': page " + std::to_string(number) +
                                    " lies beyond what the table's usage map can cover");
    }
    uint32_t mapPage = get32(row.page->bytes.data() + at);
    // A usage-map page is created only when setting. allocate() also marks it used globally, and
    // byte 0 gets the usage-map page type and byte 1 gets 0x01 before the slot is pointed at it.
    if (mapPage == 0) {
        if (!on) return Status::ok();
        auto fresh = allocate();
        if (!fresh) return fresh.status();
        uint8_t* q = (*fresh)->bytes.data();
        q[0] = kPageUsageMap;
        q[1] = 0x01;
        mapPage = (*fresh)->number;
        put32(row.page->bytes.data() + at, mapPage);
    }
    auto mp = m_writer.modify(mapPage);
    if (!mp) return mp.status();
    setBit((*mp)->bytes.data() + m_format.usageMapPageBitmap, number % perPage, on);
    return Status::ok();
}

}  // namespace jet
