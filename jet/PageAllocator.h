// Page allocation and usage-map upkeep (docs/format.md, "Usage maps"). New pages are added at the end of the file
// and cleared in the database's global map (page 1, row 0: a set bit means a free page; pages outside its range
// count as free). Table, column and index maps mark the pages their owner holds; an inline map that can no longer
// cover its pages by moving its start page becomes a reference map whose bitmaps live on usage-map pages.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/Format.h"
#include "jet/PageWriter.h"
#include "jet/TableDefinition.h"

namespace jet {

class PageAllocator {
public:
    PageAllocator(PageWriter& writer, Pager& pager, const Format& format)
        : m_writer(writer), m_pager(pager), m_format(format) {}

    // A new zero-filled page, marked used in the global map.
    Result<Page*> allocate();
    // Gives a page back: its header is cleared and the global map marks it free.
    Status release(uint32_t page);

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
    Status setInline(MapRow row, uint32_t page, bool on, RowPointer map);
    Status setReference(MapRow row, uint32_t page, bool on);

    PageWriter& m_writer;
    Pager& m_pager;
    const Format& m_format;
};

}  // namespace jet
