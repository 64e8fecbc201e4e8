/*
 * Hands out and takes back pages through the global usage map in row 0 of page 1, and edits table
 * usage maps. A map row is inline (type byte, 4-byte first page, bitmap) or reference (type byte,
 * then 4-byte numbers of usage-map pages, each with its own bitmap). In the global map a set bit
 * means free; in a table map it means the page belongs to the map. Allocation takes the lowest
 * free page from m_scanFrom on, else appends through the writer, and the global map widens or
 * becomes a reference map when a page lies past its bitmap.
 */
#include "jet/space/PageAllocator.h"

#include <algorithm>
#include <cstring>

#include "jet/Coding.h"
#include "jet/space/DataPage.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

constexpr uint32_t kGlobalMapPage = 1;
constexpr uint8_t kInlineMap = 0x00;
constexpr uint8_t kReferenceMap = 0x01;

// Bits run from each byte's low bit: index 10 is bit 2 of byte 1.
void setBit(uint8_t* bitmap, uint32_t index, bool on) {
    if (on)
        bitmap[index / 8] |= uint8_t(1u << (index % 8));
    else
        bitmap[index / 8] &= uint8_t(~(1u << (index % 8)));
}
bool getBit(const uint8_t* bitmap, uint32_t index) { return (bitmap[index / 8] >> (index % 8)) & 1u; }

}  // namespace

Result<PageAllocator::MapRow> PageAllocator::mapRow(RowPointer map) {
    // The map page is taken through the writer, so callers change the row's bytes in place through
    // the returned page.
    auto page = m_writer.modify(map.page);
    if (!page) return page.status();
    auto loc = locateRow(m_pager, m_format, **page, map.row);
    if (!loc) return loc.status();
    if (loc->end - loc->start < 1) return m_pager.corruption(map.page, loc->start, "empty usage map row");
    return MapRow{*page, loc->start, loc->end};
}

Result<Page*> PageAllocator::allocate() {
    // The scan never starts below page 2, so pages 0 and 1 are never handed out.
    auto reuse = findFree(std::max<uint32_t>(m_scanFrom, kGlobalMapPage + 1));
    if (!reuse) return reuse.status();
    if (*reuse != 0) {
        // The next scan starts past the page just taken; release moves the start back when a lower
        // page is freed.
        m_scanFrom = *reuse + 1;
        auto page = m_writer.modify(*reuse);
        if (!page) return page;
        std::fill((*page)->bytes.begin(), (*page)->bytes.end(), uint8_t(0));
        JET_TRY(markGlobal(*reuse, false));
        return page;
    }
    // No free page inside the file: the next scan starts past its current end, and the writer adds
    // the page.
    m_scanFrom = m_pager.pageCount() + 1;
    auto page = m_writer.allocate();
    if (!page) return page;
    JET_TRY(markGlobal((*page)->number, false));
    return page;
}

Status PageAllocator::release(uint32_t number) {
    if (number <= kGlobalMapPage || number >= m_pager.pageCount())
        return m_pager.corruption(number, 0, "page " + std::to_string(number) + " cannot be given back");
    auto page = m_writer.modify(number);
    if (!page) return page.status();
    std::fill((*page)->bytes.begin(), (*page)->bytes.end(), uint8_t(0));
    m_scanFrom = std::min(m_scanFrom, number);
    return markGlobal(number, true);
}

Result<uint32_t> PageAllocator::findFree(uint32_t from) {
    const uint32_t total = m_pager.pageCount();
    // 0 means none; every page returned lies at or after `from`.
    if (from >= total) return 0u;
    auto ref = m_pager.page(kGlobalMapPage);
    if (!ref) return ref.status();
    auto loc = locateRow(m_pager, m_format, **ref, 0);
    if (!loc) return loc.status();
    const uint8_t* p = (*ref)->bytes.data();
    const uint16_t start = loc->start, end = loc->end;
    if (end <= start) return m_pager.corruption(kGlobalMapPage, start, "empty global usage map");
    auto scan = [&](const uint8_t* bitmap, uint32_t bits, uint32_t first, uint32_t lo) -> uint32_t {
        // Pages [first, first + bits) are covered; looks from page `lo` on.
        uint32_t i = lo > first ? lo - first : 0;
        // limit stops at the end of the file even when the bitmap covers more; a zero byte at a
        // byte boundary skips 8 pages at once.
        uint32_t limit = std::min<uint64_t>(bits, uint64_t(total) - std::min<uint64_t>(total, first));
        while (i < limit) {
            if ((i % 8) == 0 && bitmap[i / 8] == 0) {
                i += 8;
                continue;
            }
            if (getBit(bitmap, i)) return first + i;
            ++i;
        }
        return 0;
    };
    if (p[start] == kReferenceMap) {
        const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
        // Entry n covers pages from n * perPage on; the loop ends when the next entry would pass
        // the row's end or its range starts past the file, and zero entries or pages that are not
        // usage-map pages are passed over.
        for (uint32_t slot = from / perPage; start + 1 + 4 * (slot + 1) <= end; ++slot) {
            if (uint64_t(slot) * perPage >= total) break;
            uint32_t mapPage = get32(p + start + 1 + 4 * slot);
            if (mapPage == 0 || mapPage >= total) continue;
            auto mp = m_pager.page(mapPage);
            if (!mp) return mp.status();
            if ((*mp)->bytes[0] != kPageUsageMap) continue;
            uint32_t found = scan((*mp)->bytes.data() + m_format.usageMapPageBitmap, perPage, slot * perPage, from);
            if (found != 0) return found;
        }
        return 0u;
    }
    if (end - start < 5) return m_pager.corruption(kGlobalMapPage, start, "global usage map too short");
    // A 69-byte inline row covers (69 - 5) * 8 = 512 pages from `first`.
    uint32_t first = get32(p + start + 1);
    uint32_t bits = uint32_t(end - start - 5) * 8;
    if (uint64_t(first) + bits <= from) return 0u;
    return scan(p + start + 5, bits, first, from);
}

Result<bool> PageAllocator::isFree(uint32_t number) {
    // findFree returns the first free page at or after `number`, so the page is free exactly when
    // that is `number`.
    auto found = findFree(number);
    if (!found) return found.status();
    return *found == number;
}

Status PageAllocator::markGlobal(uint32_t number, bool free) {
    auto rowR = mapRow(RowPointer{kGlobalMapPage, 0});
    if (!rowR) return rowR.status();
    MapRow row = *rowR;
    uint8_t* p = row.page->bytes.data();
    if (p[row.start] == kReferenceMap) {
        const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
        uint32_t slot = number / perPage;
        // A page past the row's last entry counts as free already: freeing it does nothing, taking
        // it is refused.
        if (row.start + 1 + 4 * (slot + 1) > row.end) {
            if (free) return Status::ok();
            return Status::notSupported("'" + m_pager.path() +
                                        "': the file has grown beyond what its global usage map covers");
        }
        uint32_t mapPage = get32(p + row.start + 1 + 4 * slot);
        if (mapPage == 0) {
            if (free) return Status::ok();  // not covered: counts as free already
            // A new range of the file: its map page comes at the end, every page of the range marked in use.
            auto fresh = m_writer.allocate();
            if (!fresh) return fresh.status();
            (*fresh)->bytes[0] = kPageUsageMap;
            (*fresh)->bytes[1] = 0x01;
            mapPage = (*fresh)->number;
            put32(row.page->bytes.data() + row.start + 1 + 4 * slot, mapPage);
            return Status::ok();
        }
        auto mp = m_writer.modify(mapPage);
        if (!mp) return mp.status();
        setBit((*mp)->bytes.data() + m_format.usageMapPageBitmap, number % perPage, free);
        return Status::ok();
    }
    if (row.end - row.start < 5) return m_pager.corruption(kGlobalMapPage, row.start, "global usage map too short");
    uint8_t* bitmap = p + row.start + 5;
    const uint32_t capacity = uint32_t(row.end - row.start - 5) * 8;
    uint32_t start = get32(p + row.start + 1);
    if (number >= start && number < start + capacity) {
        setBit(bitmap, number - start, free);
        return Status::ok();
    }
    if (free || number < start) return Status::ok();  // outside the range already counts as free
    // The page lies past the bitmap: the row grows to cover it, as the engine's own files show (their bitmaps end a
    // little past the last page). Moving the window forward instead would leave the pages below its new start
    // counted as free, in use as they may be. When page 1 has no room left the map becomes a reference map.
    if (growGlobal(row, number)) return Status::ok();
    return globalToReference(row, number);
}

bool PageAllocator::growGlobal(MapRow row, uint32_t number) {
    constexpr uint32_t kSlackPages = 64;
    const uint8_t* p = row.page->bytes.data();
    const uint32_t start = get32(p + row.start + 1);
    // The bitmap covers from the window start through `number` plus 64 pages, rounded up to bytes:
    // start 0 and number 1000 give (1000 + 1 + 64 + 7) / 8 = 134 bytes, a 139-byte row.
    const size_t bitmapBytes = (size_t(number - start) + 1 + kSlackPages + 7) / 8;
    std::vector<uint8_t> grown(5 + bitmapBytes, 0);  // the pages newly covered are in use (a clear bit)
    // The old row is copied to the front, so existing bits keep their places and newly covered
    // pages, `number` included, stay clear, meaning in use.
    std::memcpy(grown.data(), p + row.start, size_t(row.end - row.start));
    const datapage::Layout l{m_pager.pageSize(), uint16_t(m_format.dataRowCount), uint16_t(m_format.dataSlots)};
    // compact swaps row 0's bytes for the wider row and keeps the other rows, leaving the page as
    // it was when it does not fit.
    return datapage::compact(row.page->bytes.data(), l, 0, grown.data(), grown.size());
}

Status PageAllocator::globalToReference(MapRow row, uint32_t number) {
    uint8_t* p = row.page->bytes.data();
    const uint32_t capacity = uint32_t(row.end - row.start - 5) * 8;
    const uint32_t start = get32(p + row.start + 1);
    std::vector<uint32_t> freePages;
    // Only free pages inside the file are kept, `number` left out; every other page will read as
    // in use.
    for (uint32_t i = 0; i < capacity; ++i)
        if (getBit(p + row.start + 5, i) && start + i < m_pager.pageCount() && start + i != number)
            freePages.push_back(start + i);
    const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
    const uint32_t entries = uint32_t(row.end - row.start - 1) / 4;
    // Map pages for every range up to the new page (and the map pages themselves).
    const uint32_t needed = (number + 2) / perPage + 1;
    // entries is how many 4-byte page numbers the row's current length holds.
    if (needed > entries)
        return Status::notSupported("'" + m_pager.path() +
                                    "': the file has grown beyond what its global usage map covers");
    std::vector<Page*> maps;
    for (uint32_t e = 0; e < needed; ++e) {
        auto fresh = m_writer.allocate();  // at the end of the file: beyond the old bitmap, so never a free page
        if (!fresh) return fresh.status();
        uint8_t* q = (*fresh)->bytes.data();
        q[0] = kPageUsageMap;
        q[1] = 0x01;
        maps.push_back(*fresh);
    }
    // The row keeps its length when rewritten as a reference row; entries past the new map pages
    // stay zero.
    auto again = mapRow(RowPointer{kGlobalMapPage, 0});
    if (!again) return again.status();
    p = again->page->bytes.data();
    std::memset(p + again->start, 0, size_t(again->end - again->start));
    p[again->start] = kReferenceMap;
    for (uint32_t e = 0; e < needed; ++e) put32(p + again->start + 1 + 4 * e, maps[e]->number);
    // A clear bit is a page in use: everything but the pages that were free.
    for (uint32_t pg : freePages)
        setBit(maps[pg / perPage]->bytes.data() + m_format.usageMapPageBitmap, pg % perPage, true);
    return Status::ok();
}

Result<std::vector<uint32_t>> PageAllocator::pagesOf(RowPointer map) { return readUsageMap(m_pager, m_format, map); }

// A page outside an inline window, past a reference row's entries or in a range with no map page
// is not in the map.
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
    if (rowR->start + 1 + 4 * (slot + 1) > rowR->end) return false;
    uint32_t mapPage = get32(p + rowR->start + 1 + 4 * slot);
    if (mapPage == 0) return false;
    auto mp = m_pager.page(mapPage);
    if (!mp) return mp.status();
    return getBit((*mp)->bytes.data() + m_format.usageMapPageBitmap, number % perPage);
}

Status PageAllocator::mark(RowPointer map, uint32_t number, bool on) {
    auto rowR = mapRow(map);
    if (!rowR) return rowR.status();
    uint8_t type = rowR->page->bytes[rowR->start];
    if (type == kInlineMap) return setInline(*rowR, number, on, map);
    if (type == kReferenceMap) return setReference(*rowR, number, on);
    return m_pager.corruption(map.page, rowR->start, "unknown usage map type " + std::to_string(type));
}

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
    // Clearing a page outside the window changes nothing: it is not in the map.
    if (!on) return Status::ok();
    std::vector<uint32_t> pages;
    for (uint32_t i = 0; i < capacity; ++i)
        if (getBit(bitmap, i)) pages.push_back(start + i);
    // The window is moved to start at the lowest page in the map or the new one, rounded down to a
    // multiple of 8, if the highest still fits: capacity 512, pages 100 and 120 set, 560 added,
    // gives first 96 and 560 - 96 + 1 = 465, which fits.
    uint32_t first = pages.empty() ? number : std::min(pages.front(), number);
    uint32_t last = pages.empty() ? number : std::max(pages.back(), number);
    first = (first / 8) * 8;
    if (last - first + 1 <= capacity) {
        std::memset(bitmap, 0, capacity / 8);
        put32(p + row.start + 1, first);
        for (uint32_t pg : pages) setBit(bitmap, pg - first, true);
        setBit(bitmap, number - first, true);
        return Status::ok();
    }
    // Too wide for the row: becomes a reference map over usage-map pages.
    std::memset(p + row.start, 0, size_t(row.end - row.start));
    p[row.start] = kReferenceMap;
    pages.push_back(number);
    for (uint32_t pg : pages) {
        auto again = mapRow(map);  // the row's page object is stable, but re-read bounds for clarity
        if (!again) return again.status();
        JET_TRY(setReference(*again, pg, true));
    }
    return Status::ok();
}

Status PageAllocator::setReference(MapRow row, uint32_t number, bool on) {
    const uint32_t perPage = (m_pager.pageSize() - m_format.usageMapPageBitmap) * 8;
    uint32_t slot = number / perPage;
    uint32_t at = row.start + 1 + 4 * slot;
    // A page past the last entry the row can hold is refused when setting and ignored when
    // clearing.
    if (at + 4 > row.end) {
        if (!on) return Status::ok();
        return Status::notSupported("'" + m_pager.path() + "': page " + std::to_string(number) +
                                    " lies beyond what the table's usage map can cover");
    }
    uint32_t mapPage = get32(row.page->bytes.data() + at);
    if (mapPage == 0) {
        if (!on) return Status::ok();
        // Table map pages come from allocate(), so the global map records them as in use, and a
        // reused page has been zeroed, so its bitmap starts empty.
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
