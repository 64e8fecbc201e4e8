// Row decoding: the column-count field, the fixed area, the variable area with its offset table (and the
// Jet 3 jump table), the null mask, and the values of every column type.
// Format: docs/format.md, "Data pages", "Rows in detail".
#pragma once

#include <cstdint>
#include <vector>

#include "jet/Format.h"
#include "jet/Jet.h"
#include "jet/file/Pager.h"
#include "jet/schema/TableDefinition.h"
#include "jet/space/UsageMap.h"

namespace jet {

// Physical fields of one stored row, bounds already checked.
struct RowFields {
    uint16_t columnCount = 0;  // columns stored in the row
    ByteView nullMask;
    uint16_t varCount = 0;
    std::vector<uint16_t> varOffsets;  // varCount + 1 entries: starts, then the end of the variable data
};

// Splits a row into its fields. `page`/`offset` locate it for error messages.
Status parseRowFields(const Pager& pager, const Format& f, bool tableHasVarColumns, ByteView row, uint32_t page,
                      size_t offset, RowFields& out);

class RowDecoder {
public:
    RowDecoder(Pager& pager, const Format& format, const TableLayout& layout, uint16_t textCodePage);

    // Decodes the row bytes at `loc` (a row that is not a forwarding pointer) into one value per column.
    Status decode(const Page& page, const RowLocation& loc, Row& out);

    // Resolves a slot to the place that holds its data, following forwarding pointers. NotFound for a deleted slot.
    Result<RowLocation> resolve(RowLocation loc, PageRef& page);

private:
    Status decodeColumn(size_t index, ByteView row, const RowFields& fields, uint32_t pageNo, size_t rowStart,
                        Value& out);

    Pager& m_pager;
    const Format& m_format;
    const TableLayout& m_layout;
    uint16_t m_codePage;
    RowFields m_fields;
    std::vector<uint8_t> m_scratch;
};

// Value of a fixed-size column from its bytes (Boolean excluded). `bytes` holds at least fixedSize(type) bytes.
Value decodeFixed(ColumnType type, ByteView bytes);

}  // namespace jet
