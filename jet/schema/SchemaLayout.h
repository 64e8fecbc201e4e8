// Table layouts as they are laid down in a table-definition page, and the encoder that writes them.
// The on-disk layout is described in docs/format.md, "Table definitions".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/Format.h"
#include "jet/Jet.h"

namespace jet::schema {

// Column-flag bits of a column entry (those the reader knows too are defined in Format.h).
using jet::kColumnAutoGuid;
using jet::kColumnAutoLong;
using jet::kColumnFixed;
constexpr uint8_t kColumnUpdatable = 0x02;
constexpr uint8_t kColumnSystem = 0x10;
constexpr uint8_t kColumnBinaryFixedLength = 0x20;
// Jet 4 second flag byte: text may be stored compressed.
constexpr uint8_t kColumnCompressedText = 0x01;

// Index-flag bits of a physical index.
using jet::kIndexIgnoreNulls;
using jet::kIndexRequired;
using jet::kIndexUnique;
constexpr uint8_t kIndexJet4Always = 0x80;

// Logical index kinds.
constexpr uint8_t kIndexTypeNormal = 0x00;
using jet::kIndexTypeForeign;
using jet::kIndexTypePrimary;

constexpr uint8_t kTableUser = 0x4E;
constexpr uint8_t kTableSystem = 0x53;

// A usage-map row pointer: page << 8 | row.
constexpr uint32_t rowPointer(uint32_t page, uint8_t row) { return page << 8 | row; }

struct ColumnLayout {
    ColumnDef def;             // name, type, number, length, flags, sort order, code page, precision, scale
    uint16_t position = 0;     // place among the live columns
    uint16_t varIndex = 0;     // variable columns: slot in the row's offset table; fixed: variable columns before
    uint16_t fixedOffset = 0;  // fixed columns: offset in the row's fixed area
    uint8_t extraFlags = 0;    // Jet 4 second flag byte
};

struct RealIndexLayout {
    std::vector<IndexColumnDef> columns;  // at most 10
    uint32_t usageMap = 0;                // row pointer of the index's page usage map
    uint32_t rootPage = 0;
    uint8_t flags = 0;
    uint32_t rowCount = 0;
};

struct LogicalIndexLayout {
    std::string name;
    uint32_t number = 0;
    uint32_t realIndex = 0;
    uint8_t type = kIndexTypeNormal;
    uint8_t relatedTableType = 0;
    int32_t relatedIndex = -1;
    uint32_t relatedTablePage = 0;
    uint8_t cascadeUpdates = 0x04;
    uint8_t cascadeDeletes = 0x04;
};

// The pair of usage maps a long-value column keeps for the pages that hold its values.
struct LongValueMaps {
    uint16_t columnNumber = 0;
    uint32_t usedPages = 0;  // row pointers
    uint32_t freePages = 0;
};

struct TableLayout {
    bool system = false;
    uint32_t rowCount = 0;
    uint32_t nextAutoNumber = 0;
    uint16_t maxColumns = 0;  // columns a row may carry, deleted ones included
    uint32_t usedPages = 0;   // row pointers of the table's two usage maps
    uint32_t freePages = 0;
    std::vector<ColumnLayout> columns;  // in column-number order
    std::vector<RealIndexLayout> realIndexes;
    std::vector<LogicalIndexLayout> indexes;
    std::vector<LongValueMaps> longValueMaps;
};

// The definition of a table as the rest of the engine sees it.
TableDef tableDefOf(const TableLayout& layout, const std::string& name, uint32_t definitionPage);

struct FormatSizes {
    uint32_t pageSize;
    uint32_t usageMapBytes;    // bitmap bytes of an inline usage map
    uint32_t dataHeader;       // bytes before a data page's row-offset table
    uint32_t rowCountOffset;   // data page: offset of the row count
    uint32_t indexFirstEntry;  // index page: offset of the first entry
};
FormatSizes formatSizes(JetVersion v);

bool isVariable(ColumnType t);
bool isLongValue(ColumnType t);

// Lays columns out the way the engine numbers them: numbers from `firstNumber`, fixed offsets after
// `fixedBytesBefore`, variable slots after `varSlotsBefore`. Text sizes are characters.
// InvalidArgument for a type the engine cannot store, a text size outside 1..255, or more than 255 columns.
Result<std::vector<ColumnLayout>> planColumns(JetVersion v, const std::vector<ColumnSpec>& specs, uint16_t sortOrder,
                                              uint16_t codePage, uint16_t firstNumber = 0,
                                              uint16_t fixedBytesBefore = 0, uint16_t varSlotsBefore = 0,
                                              uint16_t positionsBefore = 0);

// The whole definition, header included, as one block; continuation pages are cut from it by
// splitTableDefinition. Names are kept in the file's text code page (Jet 3; 0 = 1252): one it cannot hold fails
// with 3421.
Result<Bytes> encodeTableDefinition(JetVersion v, const TableLayout& table, uint16_t codePage = 0);
// The inverse: a definition block (first page whole, continuation pages without their 8-byte header) back into
// a layout. Corruption when the block does not hold what its counts promise.
Result<TableLayout> decodeTableDefinition(JetVersion v, const Bytes& block, uint16_t codePage = 0);
// Number of pages the block needs.
uint32_t tableDefinitionPageCount(JetVersion v, size_t blockSize);
// Cuts the block into pages; `pages` are the page numbers, first page first, chained in that order.
std::vector<Bytes> splitTableDefinition(JetVersion v, const Bytes& block, const std::vector<uint32_t>& pages);

// An index leaf page with no entries, owned by the table whose definition is at `tablePage`.
Bytes emptyIndexLeaf(JetVersion v, uint32_t tablePage);

// One usage-map row of the inline kind (type 0) covering pages from `startPage`, with `pages` marked.
Bytes inlineUsageMap(JetVersion v, uint32_t startPage, const std::vector<uint32_t>& pages);

// A data page holding `rows` in slot order, owned by `ownerPage` (0 for the pages that hold usage maps).
// Empty when the rows do not fit.
Bytes dataPage(JetVersion v, uint32_t ownerPage, const std::vector<Bytes>& rows);
// Bytes a row takes on a data page, its slot included.
uint32_t dataPageCapacity(JetVersion v);

// A row from field bytes already in stored form, one entry per column of `columns` (nullopt = Null; yes/no:
// one byte 0 or 1). Long values must already carry their 12-byte header. InvalidArgument when a Jet 3 row
// would need offsets beyond 255.
Result<Bytes> encodeRow(JetVersion v, const std::vector<ColumnLayout>& columns,
                        const std::vector<std::optional<Bytes>>& fields);
// A long value kept inside its row.
Bytes inlineLongValue(const Bytes& data);

}  // namespace jet::schema
