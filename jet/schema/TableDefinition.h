// Table definitions as stored on table-definition pages: columns with their physical placement in rows, real
// and logical indexes, and the pointers to the table's usage maps.
// Format: docs/format.md, "Table definitions".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/Format.h"
#include "jet/Jet.h"
#include "jet/file/Pager.h"

namespace jet {

// Data pointer: row number in the low byte, page number in the upper three bytes.
struct RowPointer {
    uint32_t page = 0;
    uint8_t row = 0;
    static RowPointer fromRaw(uint32_t raw) { return {raw >> 8, uint8_t(raw & 0xFF)}; }
    uint32_t raw() const { return page << 8 | row; }
    bool isNull() const { return page == 0 && row == 0; }
};

// Where a column lives in a row.
// Column type of the catalog's opaque fixed-size data columns.
constexpr uint8_t kColumnTypeBinaryFixed = 0x11;

struct ColumnLayout {
    ColumnType type = ColumnType::Text;
    uint8_t rawType = 0;       // type byte as stored
    uint16_t number = 0;       // bit in the null mask
    uint16_t varIndex = 0;     // entry in the variable-offset table (variable columns)
    uint16_t fixedOffset = 0;  // from the start of the fixed area (fixed columns)
    uint16_t length = 0;
    bool fixed = false;
    bool compressedUnicode = false;
    uint16_t codePage = 0;     // Jet 3 text; 0 = the database's
    uint32_t entryOffset = 0;  // of the column entry in the definition buffer (writers patch it)
};

// A physical index: the key columns and where its pages are.
struct RealIndexLayout {
    int number = 0;
    std::vector<IndexColumnDef> columns;
    RowPointer usageMap;
    uint32_t rootPage = 0;
    uint8_t flags = 0;
    uint32_t rowCount = 0;  // from the row-count block at the start of the definition
};

// The two usage maps a long-value column keeps: the long-value pages holding its values, and those of them with
// room for more.
struct LongValuePageMaps {
    uint16_t column = 0;  // ColumnDef::number
    RowPointer usedPages;
    RowPointer freePages;
};

struct TableLayout {
    TableDef def;
    std::vector<ColumnLayout> columns;  // parallel to def.columns
    std::vector<RealIndexLayout> realIndexes;
    uint16_t maxColumns = 0;
    uint16_t varColumns = 0;
    uint8_t tableType = 0;  // 0x4E user, 0x53 system
    RowPointer ownedPages;
    RowPointer freePages;
    std::vector<LongValuePageMaps> longValueMaps;  // one per long-value column that has them
    std::vector<uint32_t> definitionPages;         // first page and its continuations
    std::vector<uint8_t> buffer;                   // the definition as one buffer (continuation headers dropped)
};

// Reads the definition starting at `page`. Corruption naming the file and page when it is not a table
// definition or its counts and lengths do not fit.
Result<std::shared_ptr<TableLayout>> readTableDefinition(Pager& pager, const Format& format, uint32_t page,
                                                         uint16_t databaseCodePage);

}  // namespace jet
