// Turns a row of values into the bytes of a Jet 3 or Jet 4 data row (docs/format.md, "Rows"), and converts a value
// into what its column stores. The encoder knows nothing of pages: long values that do not stay inside the row are
// handed to a LongValueSink, which writes them and returns their address.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/Jet.h"
#include "jet/row/Text.h"

namespace jet {

// Where a column lives inside a row, as the table definition gives it.
struct RowColumn {
    ColumnType type = ColumnType::Text;
    uint16_t number = 0;       // bit in the null mask
    uint16_t varIndex = 0;     // entry in the variable-offset table (variable columns)
    uint16_t fixedOffset = 0;  // offset inside the fixed area (fixed columns)
    uint16_t length = 0;       // stored bytes of a fixed column; maximum bytes of a text or binary column
    bool fixed = false;
    bool compressedText = false;  // Jet 4: text may be stored in the compressed form
};

struct RowLayout {
    JetVersion version = JetVersion::Jet4;
    uint16_t codePage = 0;           // Jet 3 text: the Windows code page the file's text is read in (0 = 1252)
    uint16_t maxColumns = 0;         // columns a new row carries (the table's max_cols)
    uint16_t varColumns = 0;         // entries of the variable-offset table, deleted columns included
    std::vector<RowColumn> columns;  // parallel to TableDef::columns
};

// Constants of the row and data-page layout for one file version.
struct RowLimits {
    uint32_t pageSize;
    uint16_t dataRowsOffset;      // first entry of the slot table on a data page
    uint16_t dataRowCountOffset;  // 16-bit row count on a data page
    uint16_t maxRowSize;
    uint16_t maxRowsPerPage;
    uint16_t maxLongValueRow;  // bytes of one long-value row on its own page
    static const RowLimits& of(JetVersion v);
};

// Address of a row inside the file as long values and forwarding rows store it: row number in the low byte,
// page number in the upper three bytes.
inline uint32_t packRowPointer(uint32_t page, uint16_t slot) { return (page << 8) | (slot & 0xFFu); }
inline uint32_t rowPointerPage(uint32_t p) { return p >> 8; }
inline uint16_t rowPointerSlot(uint32_t p) { return uint16_t(p & 0xFFu); }

// Long values of at most this many bytes may stay inside the row.
constexpr size_t kLongValueMaxInline = 64;

class LongValueSink {
public:
    virtual ~LongValueSink() = default;
    // Stores `data` (already in its stored form) of column `columnNumber` outside the row. `single` asks for one
    // row on one page (the data fits in RowLimits::maxLongValueRow); otherwise a chain of pages. Returns the first
    // row's pointer.
    virtual Result<uint32_t> storeLongValue(const Bytes& data, bool single, uint16_t columnNumber) = 0;
};

// Converts `value` into the representation the column stores (an int for an Integer column, a Currency for a
// Currency column ...). Errors: 3421 when the value cannot be converted, 3349 numeric overflow, 3163 text or
// binary too long.
Result<Value> coerceValue(const ColumnDef& column, JetVersion version, const Value& value);

// Encodes a row. `values` holds coerced values, one per column of the layout. Jet 3 text is measured in stored
// bytes: error 3163 when a text needs more bytes than its column holds (double-byte code pages), 3421 when the
// code page lacks one of its characters. Such refusals (Constraint) come before any long value is written. The row is
// padded up to `minSize` bytes (an update that keeps its slot). Error 3047 when the row exceeds the largest row size.
Result<Bytes> encodeRow(const RowLayout& layout, const Row& values, LongValueSink& sink, size_t minSize = 0);

}  // namespace jet
