/*
 * Reads and edits data pages in place: a row count and a slot table near the front, each slot word
 * holding a row's start offset plus flag bits, and row bytes stacked from the page end downward in
 * slot order. The helpers take a slot's end to be the previous slot's start and the lowest row to
 * be the last slot's, and addRow and compact keep the free-space word at offset 2 in step. fits
 * and fitsCompacted decide beforehand whether addRow or compact can take a row.
 */
#include "jet/space/DataPage.h"

#include <cstring>
#include <vector>

#include "jet/Coding.h"

namespace jet::datapage {

Layout Layout::of(JetVersion v) { return v == JetVersion::Jet3 ? Layout{2048, 8, 10} : Layout{4096, 12, 14}; }

void init(uint8_t* page, const Layout& l, uint32_t owner, bool longValues) {
    std::memset(page, 0, l.pageSize);
    page[0] = 0x01;
    page[1] = 0x01;
    // Free space: everything after the header (rows and their slots, deleted ones included, take it up).
    put16(page + 2, uint16_t(l.pageSize - l.slotsOffset));
    if (longValues)
        std::memcpy(page + 4, "LVAL", 4);
    else
        std::memcpy(page + 4, &owner, 4);
}

uint16_t freeSpace(const uint8_t* page) { return get16(page + 2); }
uint16_t rowCount(const uint8_t* page, const Layout& l) { return get16(page + l.rowCountOffset); }
uint16_t slotWord(const uint8_t* page, const Layout& l, uint16_t slot) {
    return get16(page + l.slotsOffset + 2u * slot);
}
void setSlotWord(uint8_t* page, const Layout& l, uint16_t slot, uint16_t word) {
    put16(page + l.slotsOffset + 2u * slot, word);
}

std::pair<uint16_t, uint16_t> rowBounds(const uint8_t* page, const Layout& l, uint16_t slot) {
    uint16_t start = slotWord(page, l, slot) & kOffsetMask;
    // Slot 0's row ends at the page end, slot n's where slot n-1's starts, so a slot compacted to
    // no bytes reads as start equal to end.
    uint16_t end = slot == 0 ? uint16_t(l.pageSize) : uint16_t(slotWord(page, l, uint16_t(slot - 1)) & kOffsetMask);
    return {start, end};
}

bool fits(const uint8_t* page, const Layout& l, size_t length, uint16_t maxRows) {
    uint16_t count = rowCount(page, l);
    if (count >= maxRows) return false;
    size_t need = length + 2;
    if (freeSpace(page) < need) return false;
    // The free-space word is the engine's bookkeeping; check the real gap as well.
    uint16_t lowest =
        count == 0 ? uint16_t(l.pageSize) : uint16_t(slotWord(page, l, uint16_t(count - 1)) & kOffsetMask);
    // The gap is measured against the slot table as it will be with one more slot: a Jet 4 page
    // with 3 rows, the lowest at 4000, gives 14 + 8 = 22 and room for 3978 bytes.
    size_t slotsEnd = l.slotsOffset + 2u * (count + 1u);
    return lowest >= slotsEnd && size_t(lowest) - slotsEnd >= length;
}

uint16_t addRow(uint8_t* page, const Layout& l, const uint8_t* data, size_t length, uint16_t flags) {
    uint16_t count = rowCount(page, l);
    uint16_t lowest =
        count == 0 ? uint16_t(l.pageSize) : uint16_t(slotWord(page, l, uint16_t(count - 1)) & kOffsetMask);
    // On an empty Jet 4 page a 100-byte row starts at 3996, takes slot 0 and leaves 4082 - 102 =
    // 3980 free.
    uint16_t start = uint16_t(lowest - length);
    std::memcpy(page + start, data, length);
    setSlotWord(page, l, count, uint16_t(start | flags));
    put16(page + l.rowCountOffset, uint16_t(count + 1));
    put16(page + 2, uint16_t(freeSpace(page) - (length + 2)));
    return count;
}

size_t usedBytes(const uint8_t* page, const Layout& l) {
    uint16_t count = rowCount(page, l);
    size_t used = 0;
    for (uint16_t s = 0; s < count; ++s) {
        auto [start, end] = rowBounds(page, l, s);
        if (end >= start) used += size_t(end - start);
    }
    return used + 2u * count;
}

bool dead(uint16_t slotWord) { return (slotWord & (kDeleted | kForwarded)) == (kDeleted | kForwarded); }

namespace {
uint16_t lowestStart(const uint8_t* page, const Layout& l) {
    uint16_t count = rowCount(page, l);
    return count == 0 ? uint16_t(l.pageSize) : uint16_t(slotWord(page, l, uint16_t(count - 1)) & kOffsetMask);
}
}  // namespace

size_t reclaimable(const uint8_t* page, const Layout& l) {
    uint16_t count = rowCount(page, l);
    size_t slotsEnd = l.slotsOffset + 2u * count;
    uint16_t lowest = lowestStart(page, l);
    // Compaction does not shrink the slot table, so only the gap and dead slots' bytes count.
    size_t gap = lowest > slotsEnd ? size_t(lowest - slotsEnd) : 0;
    for (uint16_t s = 0; s < count; ++s) {
        if (!dead(slotWord(page, l, s))) continue;
        auto [start, end] = rowBounds(page, l, s);
        if (end > start) gap += size_t(end - start);
    }
    return gap;
}

bool fitsCompacted(const uint8_t* page, const Layout& l, size_t length, uint16_t maxRows) {
    if (rowCount(page, l) >= maxRows) return false;
    return reclaimable(page, l) >= length + 2;
}

bool compact(uint8_t* page, const Layout& l, int slot, const uint8_t* data, size_t length) {
    const uint16_t count = rowCount(page, l);
    const size_t slotsEnd = l.slotsOffset + 2u * count;
    // The bytes each slot keeps, in slot order.
    std::vector<uint8_t> kept;
    std::vector<uint32_t> sizes(count, 0);
    kept.reserve(l.pageSize);
    // Bytes are gathered before anything is written, so a false return leaves the page untouched;
    // a slot whose span is empty or runs past the page keeps no bytes.
    for (uint16_t s = 0; s < count; ++s) {
        if (int(s) == slot) {
            kept.insert(kept.end(), data, data + length);
            sizes[s] = uint32_t(length);
            continue;
        }
        if (dead(slotWord(page, l, s))) continue;
        auto [start, end] = rowBounds(page, l, s);
        if (end <= start || end > l.pageSize) continue;
        kept.insert(kept.end(), page + start, page + end);
        sizes[s] = uint32_t(end - start);
    }
    if (slotsEnd + kept.size() > l.pageSize) return false;
    // Rows are laid back from the page end in slot order; a zero-size slot gets the current
    // position. Three slots on a Jet 4 page, 100 and 50 bytes with slot 1 dead: slot 0 at 3996,
    // slot 1 at 3996, slot 2 at 3946, free 3946 - 20 = 3926.
    size_t at = l.pageSize, from = 0;
    // Zero-filled, so the bytes between the slot table and the lowest row end up zero.
    std::vector<uint8_t> area(l.pageSize - slotsEnd, 0);
    const size_t areaBase = slotsEnd;
    for (uint16_t s = 0; s < count; ++s) {
        at -= sizes[s];
        std::memcpy(area.data() + (at - areaBase), kept.data() + from, sizes[s]);
        from += sizes[s];
        uint16_t flags = slotWord(page, l, s) & uint16_t(~kOffsetMask);
        setSlotWord(page, l, s, uint16_t(at | flags));
    }
    std::memcpy(page + areaBase, area.data(), area.size());
    put16(page + 2, uint16_t(at - slotsEnd));
    return true;
}

bool empty(const uint8_t* page, const Layout& l) {
    uint16_t count = rowCount(page, l);
    for (uint16_t s = 0; s < count; ++s)
        if (!dead(slotWord(page, l, s))) return false;
    return true;
}

}  // namespace jet::datapage
