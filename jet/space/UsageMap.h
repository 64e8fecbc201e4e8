// Usage maps: which pages a table (or an index) owns. Inline maps hold a start page and a bitmap in a row;
// reference maps hold the numbers of usage-map pages whose bitmaps cover consecutive page ranges.
// Format: docs/format.md, "Usage maps", "Data pages".
#pragma once

#include <cstdint>
#include <vector>

#include "jet/Format.h"
#include "jet/file/Pager.h"
#include "jet/schema/TableDefinition.h"

namespace jet {

// Location of a row inside a data page: [start, end) plus the slot's flags.
struct RowLocation {
    uint32_t page = 0;
    uint16_t slot = 0;
    uint16_t start = 0;
    uint16_t end = 0;
    bool deleted = false;
    bool forwarded = false;
};

// Number of slots of a data page; Corruption when the slot table does not fit the page.
Result<uint16_t> slotCount(const Pager& pager, const Format& f, const Page& page);
// Bounds and flags of one slot; Corruption when they do not lie inside the page.
Result<RowLocation> locateRow(const Pager& pager, const Format& f, const Page& page, uint16_t slot);

// The pages marked in the usage map stored in the row at `pointer`, ascending, each inside the file.
Result<std::vector<uint32_t>> readUsageMap(Pager& pager, const Format& f, RowPointer pointer);

}  // namespace jet
