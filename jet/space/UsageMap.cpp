/*
 * Reads data-page slot tables and decodes usage maps. slotCount and locateRow check a page's slot
 * table and one row's bounds against the page. readUsageMap uses both to find the map's row, then
 * reads either the row's own bitmap or the bitmaps on the usage-map pages it lists, collecting
 * marked pages in ascending order. Each inconsistency comes back as a Corruption from the pager
 * that names the page and offset.
 */
#include "jet/space/UsageMap.h"

namespace jet {

Result<uint16_t> slotCount(const Pager& pager, const Format& f, const Page& page) {
    ByteView v = page.view();
    uint16_t n = v.u16(f.dataRowCount);
    // The slot table holds n two-byte entries starting at f.dataSlots: with n = 10 it needs 20
    // bytes after that offset, all inside the page.
    if (size_t(f.dataSlots) + size_t(n) * 2 > v.size())
        return pager.corruption(page.number, f.dataRowCount, "slot count " + std::to_string(n) + " does not fit");
    return n;
}

Result<RowLocation> locateRow(const Pager& pager, const Format& f, const Page& page, uint16_t slot) {
    ByteView v = page.view();
    RowLocation loc;
    loc.page = page.number;
    loc.slot = slot;
    uint16_t raw = v.u16(f.dataSlots + 2 * slot);
    loc.deleted = (raw & kRowDeleted) != 0;
    loc.forwarded = (raw & kRowForwarded) != 0;
    loc.start = raw & kRowOffsetMask;
    // Rows are packed from the page's end downward: slot 0 ends at the page end, and slot s ends
    // where slot s-1 starts.
    loc.end = slot == 0 ? uint16_t(v.size()) : uint16_t(v.u16(f.dataSlots + 2 * (slot - 1)) & kRowOffsetMask);
    if (slot == 0 && v.size() > kRowOffsetMask + 1u) loc.end = uint16_t(v.size());
    size_t slotsEnd = f.dataSlots + 2 * size_t(v.u16(f.dataRowCount));
    if (loc.deleted) return loc;  // the bounds of a deleted row are not used
    // A live row must start after the whole slot table, not run backwards, and end inside the
    // page.
    if (loc.start < slotsEnd || loc.start > loc.end || loc.end > v.size())
        return pager.corruption(page.number, f.dataSlots + 2 * slot,
                                "row " + std::to_string(slot) + " has impossible bounds " + std::to_string(loc.start) +
                                    ".." + std::to_string(loc.end));
    return loc;
}

Result<std::vector<uint32_t>> readUsageMap(Pager& pager, const Format& f, RowPointer pointer) {
    auto pg = pager.page(pointer.page);
    JET_TRY(pg);
    const Page& page = **pg;
    if (page.view().u8(0) != kPageData)
        return pager.corruption(pointer.page, 0, "usage map pointer does not lead to a data page");
    auto count = slotCount(pager, f, page);
    JET_TRY(count);
    if (pointer.row >= *count)
        return pager.corruption(pointer.page, f.dataRowCount,
                                "usage map row " + std::to_string(pointer.row) + " does not exist");
    auto loc = locateRow(pager, f, page, pointer.row);
    JET_TRY(loc);
    // At least one byte is needed, since the first byte holds the map type.
    if (loc->deleted || loc->end - loc->start < 1)
        return pager.corruption(pointer.page, loc->start, "usage map row is empty or deleted");
    ByteView map = page.view().sub(loc->start, loc->end - loc->start);
    std::vector<uint32_t> pages;
    uint32_t total = pager.pageCount();
    // The global map's bitmap may run past the last page (a page outside the file counts as free); any other map
    // that marks a page outside the file names pages the file has lost.
    const bool global = pointer.page == 1 && pointer.row == 0;
    uint64_t lost = 0;
    // Bit k of bitmap byte i stands for page first + 8*i + k. With an inline start page of 100,
    // bits 0 and 2 of byte 1 mark pages 108 and 110.
    auto addBits = [&](ByteView bits, uint64_t first) {
        for (size_t i = 0; i < bits.size(); ++i) {
            uint8_t b = bits.u8(i);
            if (b == 0) continue;
            for (int k = 0; k < 8; ++k) {
                if (!(b & (1 << k))) continue;
                uint64_t p = first + i * 8 + size_t(k);
                // Only the first out-of-file page is kept, so the error can name it after the
                // whole map has been read.
                if (p < total)
                    pages.push_back(uint32_t(p));
                else if (!global && lost == 0)
                    lost = p;
            }
        }
    };
    uint8_t type = map.u8(0);
    if (type == 0) {
        if (map.size() < 5) return pager.corruption(pointer.page, loc->start, "inline usage map too short");
        // The inline layout is the type byte, a four-byte start page at offset 1, and the bitmap
        // from offset 5 to the row's end.
        addBits(map.sub(5, map.size() - 5), map.u32(1));
    } else if (type == 1) {
        // Entry e covers the page range starting at e * perPage. Were pageSize 4096 and
        // usageMapPageBitmap 4, each entry would cover 32736 pages.
        const uint64_t perPage = uint64_t(f.pageSize - f.usageMapPageBitmap) * 8;
        // Bytes left over after the last whole four-byte entry are ignored.
        size_t entries = (map.size() - 1) / 4;
        for (size_t e = 0; e < entries; ++e) {
            uint32_t mp = map.u32(1 + 4 * e);
            // A zero entry means no usage-map page, so none of that range's pages are marked.
            if (mp == 0) continue;
            auto mpg = pager.page(mp);
            JET_TRY(mpg);
            ByteView mv = (*mpg)->view();
            if (mv.u8(0) != kPageUsageMap)
                return pager.corruption(mp, 0, "reference usage map points to a page that is not a usage-map page");
            addBits(mv.sub(f.usageMapPageBitmap, mv.size() - f.usageMapPageBitmap), e * perPage);
        }
    } else {
        return pager.corruption(pointer.page, loc->start, "unknown usage map type " + std::to_string(type));
    }
    if (lost != 0)
        return pager.corruption(pointer.page, loc->start,
                                "usage map marks page " + std::to_string(lost) + ", beyond the end of the file (" +
                                    std::to_string(total) + " pages)");
    return pages;
}

}  // namespace jet
