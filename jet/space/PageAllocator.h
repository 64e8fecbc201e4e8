// Page allocation and usage-map upkeep (docs/format.md, "Usage maps"). The database's global map (page 1, row 0)
// sets a bit for every free page; a new page is the lowest free page inside the file, or else a page added at the
// end, and is cleared in the global map. A page given back is wiped and set free again. Table, column and index
// maps mark the pages their owner holds; an inline map that can no longer cover its pages by moving its start page
// becomes a reference map whose bitmaps live on usage-map pages. The global map's row grows with the file (and
// becomes a reference map only when page 1 is full), so no page ever drops out of its range.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/Format.h"
#include "jet/file/PageWriter.h"
#include "jet/schema/TableDefinition.h"

namespace jet {

class PageAllocator {
public:
    PageAllocator(PageWriter& writer, Pager& pager, const Format& format)
        : m_writer(writer), m_pager(pager), m_format(format) {}

    // A new zero-filled page, marked used in the global map: a freed page when there is one, else a new page at
    // the end of the file.
    Result<Page*> allocate();
    // Gives a page back: it is zero-filled and the global map marks it free, so the next allocate() may hand it
    // out again. The caller has removed it from its owner's usage map.
    Status release(uint32_t page);
    // Whether the global map marks a page of the file free.
    Result<bool> isFree(uint32_t page);
    // Forgets what was learnt about free pages (after a rollback changed the global map back).
    void reset() { m_scanFrom = 0; }

    // Adds or removes a page in the usage map stored in the row at `map`.
    Status mark(RowPointer map, uint32_t page, bool on);
    // Whether the usage map at `map` marks the page.
    Result<bool> contains(RowPointer map, uint32_t page);

private:
    struct MapRow {
        Page* page;
        uint16_t start, end;  // [start, end) of the map's row
    };
    Result<MapRow> mapRow(RowPointer map);
    Result<std::vector<uint32_t>> pagesOf(RowPointer map);
    Status markGlobal(uint32_t page, bool free);
    bool growGlobal(MapRow row, uint32_t number);
    Status globalToReference(MapRow row, uint32_t number);
    // The lowest page at or above `from` that the global map marks free inside the file; 0 when none.
    Result<uint32_t> findFree(uint32_t from);
    Status setInline(MapRow row, uint32_t page, bool on, RowPointer map);
    Status setReference(MapRow row, uint32_t page, bool on);

    PageWriter& m_writer;
    Pager& m_pager;
    const Format& m_format;
    uint32_t m_scanFrom = 0;  // no page below this one is free (since the last reset)
};

}  // namespace jet
