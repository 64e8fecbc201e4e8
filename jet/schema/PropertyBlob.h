// The property lists kept in MSysObjects.LvProp: a table's own properties and those of its columns
// (DefaultValue, Required, AllowZeroLength ...). Layout: docs/format.md, "Properties".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Jet.h"

namespace jet {

struct Property {
    std::string name;
    uint8_t type = 0;  // a column type code: 0x01 yes/no, 0x0A text, 0x0C memo ...
    bool ddl = true;   // set through the data-definition interface
    Bytes value;       // as stored; text in the file's encoding
};

struct PropertyBlock {
    std::string name;     // empty for the table's own block
    bool column = false;  // a column's block
    std::vector<Property> properties;

    const Property* find(std::string_view propertyName) const;
};

class PropertyBlob {
public:
    std::vector<PropertyBlock> blocks;

    static Result<PropertyBlob> decode(JetVersion v, const Bytes& blob);
    // Names and texts in the file's encoding: 3421 for one it cannot hold.
    Result<Bytes> encode(JetVersion v) const;

    // The block of a column (name matched without regard to case); nullptr when it has none.
    const PropertyBlock* column(std::string_view columnName) const;
    PropertyBlock& columnBlock(std::string_view columnName);
    // Sets (or replaces) one property of a column.
    void setColumnProperty(std::string_view columnName, Property p);
};

// Property values in the file's encoding.
// Text stored as memo, as the engine does; 3421 for text the file's encoding cannot hold.
Result<Property> textProperty(JetVersion v, std::string name, std::string_view text);
Property boolProperty(std::string name, bool value);

// The column properties of `column` as the engine keeps them for a new column: DefaultValue, Required,
// AllowZeroLength (the last only for text and memo columns).
Status addColumnProperties(JetVersion v, PropertyBlob& blob, const ColumnDef& column);

// Fills required / allowZeroLength / defaultValue of the table's columns from its blob.
void applyColumnProperties(JetVersion v, const PropertyBlob& blob, TableDef& table);

}  // namespace jet
