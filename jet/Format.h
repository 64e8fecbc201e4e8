// Version-dependent layout constants of Jet 3 and Jet 4 files (docs/format.md describes each structure).
#pragma once

#include <cstdint>

#include "jet/Jet.h"

namespace jet {

// Page type bytes (offset 0 of every page).
constexpr uint8_t kPageHeader = 0x00;
constexpr uint8_t kPageData = 0x01;
constexpr uint8_t kPageTableDef = 0x02;
constexpr uint8_t kPageIndexNode = 0x03;
constexpr uint8_t kPageIndexLeaf = 0x04;
constexpr uint8_t kPageUsageMap = 0x05;

// Row-offset flags in a data page's slot table.
constexpr uint16_t kRowDeleted = 0x8000;
constexpr uint16_t kRowForwarded = 0x4000;  // the row's bytes are a pointer to its real place
constexpr uint16_t kRowOffsetMask = 0x1FFF;

// Long-value header flags (high byte of the first 4 bytes).
constexpr uint32_t kLongValueInline = 0x80000000u;
constexpr uint32_t kLongValueSinglePage = 0x40000000u;
constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFFu;
constexpr uint32_t kLongValueHeaderSize = 12;

// Column flags byte.
constexpr uint8_t kColumnFixed = 0x01;
constexpr uint8_t kColumnNullable = 0x02;
constexpr uint8_t kColumnAutoLong = 0x04;
constexpr uint8_t kColumnHyperlink = 0x80;
constexpr uint8_t kColumnAutoGuid = 0x40;

// Declared length of a column of a fixed-size type, as a table definition's column entry stores it; 0 for the
// variable types (text, binary, memo, OLE). A yes/no column declares one byte but takes none in the row's fixed
// area: its value is its bit in the null mask.
constexpr uint16_t fixedSize(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
        case ColumnType::Byte: return 1;
        case ColumnType::Integer: return 2;
        case ColumnType::Long:
        case ColumnType::Single: return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime: return 8;
        case ColumnType::Guid: return 16;
        case ColumnType::Numeric: return 17;
        default: return 0;
    }
}

// Real-index flags.
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;

// Logical index types.
constexpr uint8_t kIndexTypePrimary = 0x01;
constexpr uint8_t kIndexTypeForeign = 0x02;

// Header page.
constexpr uint32_t kHeaderVersionOffset = 0x14;
constexpr uint32_t kHeaderMaskedOffset = 0x18;
constexpr uint32_t kHeaderSortOrderJet3 = 0x3A;
constexpr uint32_t kHeaderCodePage = 0x3C;
constexpr uint32_t kHeaderDatabaseKey = 0x3E;
constexpr uint32_t kHeaderPassword = 0x42;
constexpr uint32_t kHeaderSortOrderJet4 = 0x6E;
constexpr uint32_t kHeaderCreated = 0x72;

// The catalog table's definition always lives on page 2.
constexpr uint32_t kCatalogPage = 2;

struct Format {
    JetVersion version;
    uint32_t pageSize;
    uint32_t headerMaskLength;  // bytes of the header page masked with the fixed RC4 key
    uint32_t passwordLength;    // bytes

    // Data pages.
    uint32_t dataRowCount;  // offset of the 2-byte slot count
    uint32_t dataSlots;     // offset of the first slot
    uint32_t dataOwner;     // offset of the owning table-definition page

    // Table-definition pages.
    uint32_t tdefRowCount;
    uint32_t tdefAutoNumber;
    uint32_t tdefTableType;
    uint32_t tdefMaxColumns;
    uint32_t tdefVarColumns;
    uint32_t tdefColumnCount;
    uint32_t tdefLogicalIndexCount;
    uint32_t tdefRealIndexCount;
    uint32_t tdefOwnedPages;
    uint32_t tdefFreePages;
    uint32_t tdefHeaderSize;      // where the real-index row counts start
    uint32_t realIndexCountSize;  // per real index in that first block
    uint32_t columnEntrySize;
    uint32_t realIndexSize;
    uint32_t logicalIndexSize;
    uint32_t continuationHeader;  // bytes skipped on each further page of a definition

    // Column entry fields.
    uint32_t colType;
    uint32_t colNumber;
    uint32_t colVarIndex;
    uint32_t colSortOrder;
    uint32_t colCodePage;  // 0 = none (Jet 4)
    uint32_t colPrecision;
    uint32_t colScale;
    uint32_t colFlags;
    uint32_t colFixedOffset;
    uint32_t colLength;

    // Real-index block fields.
    uint32_t realIndexColumns;  // offset of the 10 (column, order) pairs
    uint32_t realIndexUsageMap;
    uint32_t realIndexRoot;
    uint32_t realIndexFlags;

    // Logical-index block fields.
    uint32_t logicalNumber;
    uint32_t logicalRealNumber;
    uint32_t logicalType;

    // Rows.
    uint32_t rowColumnCountSize;  // 1 (Jet 3) or 2 (Jet 4)
    uint32_t rowVarOffsetSize;    // 1 (Jet 3, with jump table) or 2 (Jet 4)

    // Usage-map pages: bitmap start.
    uint32_t usageMapPageBitmap;

    bool jet4() const { return version == JetVersion::Jet4; }
};

constexpr Format kJet3Format{
    JetVersion::Jet3,
    2048,
    126,
    20,
    8,
    10,
    4,
    12,
    16,
    20,
    21,
    23,
    25,
    27,
    31,
    35,
    39,
    43,
    8,
    18,
    39,
    20,
    8,
    0,
    1,
    3,
    9,
    11,
    11,
    12,
    13,
    14,
    16,
    0,
    30,
    34,
    38,
    0,
    4,
    19,
    1,
    1,
    4,
};

constexpr Format kJet4Format{
    JetVersion::Jet4,
    4096,
    128,
    40,
    12,
    14,
    4,
    16,
    20,
    40,
    41,
    43,
    45,
    47,
    51,
    55,
    59,
    63,
    12,
    25,
    52,
    28,
    8,
    0,
    5,
    7,
    11,
    0,
    11,
    12,
    15,
    21,
    23,
    4,
    34,
    38,
    46,
    4,
    8,
    23,
    2,
    2,
    4,
};

inline const Format& formatFor(JetVersion v) { return v == JetVersion::Jet4 ? kJet4Format : kJet3Format; }

}  // namespace jet
