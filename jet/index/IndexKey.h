// Index keys: the bytes an index entry orders by, one run per index column.
#pragma once

#include <string_view>

#include "jet/Jet.h"
#include "jet/index/Collation.h"

namespace jet::detail {

// Appends the key of a text under `order`: cut to 255 characters, trailing blanks dropped. Jet 3 keys follow the
// stored bytes, so a text of a file read in another code page than 1252 (`codePage`) is keyed by its bytes in
// that code page.
void appendTextIndexKey(Bytes& out, std::string_view text, TextOrder order, bool ascending, uint16_t codePage = 0);

}  // namespace jet::detail

namespace jet::index {

struct KeyColumn {
    ColumnType type = ColumnType::Text;
    bool ascending = true;
    TextOrder order = TextOrder::GeneralLegacy;
    uint16_t codePage = 0;  // Jet 3 text: the code page the file's text is stored in (0 = 1252)
    uint8_t scale = 0;      // Numeric
};

// Appends the key run of one column value: a flag byte (0x7F ascending, 0x80 descending; Null: 0x00 / 0xFF and
// nothing else) and the value's bytes. InvalidArgument when the value does not fit the column's type.
Status appendKey(Bytes& out, const Value& value, const KeyColumn& column);

// The key columns of an index of a table.
std::vector<KeyColumn> keyColumns(const TableDef& table, const IndexDef& index, TextOrder defaultOrder);

// Key of a whole row (one value per table column) for an index; `columnPos` maps each index column to its position
// in the row.
Status rowKey(Bytes& out, const Row& row, const std::vector<int>& columnPos, const std::vector<KeyColumn>& columns);

}  // namespace jet::index
