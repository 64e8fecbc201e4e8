// The system catalog (MSysObjects): one row per database object. Table names, their definition pages and the
// column properties kept in the LvProp blobs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/Jet.h"

namespace jet {

// On-disk names of the catalog and its columns, spelled as in the file.
namespace catalog {
constexpr const char* kObjects = "MSysObjects";
constexpr const char* kId = "Id";
constexpr const char* kParentId = "ParentId";
constexpr const char* kName = "Name";
constexpr const char* kType = "Type";
constexpr const char* kFlags = "Flags";
constexpr const char* kLvProp = "LvProp";
constexpr const char* kPropDefaultValue = "DefaultValue";
constexpr const char* kPropRequired = "Required";
constexpr const char* kPropAllowZeroLength = "AllowZeroLength";
}  // namespace catalog

// Object types in MSysObjects.Type.
constexpr int kObjectTable = 1;
// Flags marking system and hidden system tables.
constexpr uint32_t kObjectSystemFlags = 0x80000002u;

struct CatalogEntry {
    int32_t id = 0;
    int32_t parentId = 0;
    std::string name;
    int type = 0;
    uint32_t flags = 0;
    Bytes lvProp;
    uint32_t definitionPage() const { return uint32_t(id) & 0x00FFFFFFu; }
    bool isTable() const { return type == kObjectTable; }
    bool isSystem() const { return (flags & kObjectSystemFlags) != 0; }
};

// One property as stored in a property blob.
struct Property {
    std::string name;
    uint8_t type = 0;  // column type code of the value
    Bytes value;
};

// Properties of an object (the table, `objectProperties`) and of its columns, by name.
struct PropertyMaps {
    std::vector<Property> objectProperties;
    std::map<std::string, std::vector<Property>> columnProperties;  // key: column name
};

// Parses a property blob (LvProp). Unknown or damaged parts are skipped; NotSupported only when the blob does not
// start with a known signature.
Result<PropertyMaps> parsePropertyBlob(const Bytes& blob, JetVersion version, uint16_t codePage);

// Property value as text: strings decoded, numbers printed, booleans "True"/"False".
std::string propertyText(const Property& p, JetVersion version, uint16_t codePage);
bool propertyBool(const Property& p);

}  // namespace jet
