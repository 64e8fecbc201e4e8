// The system catalog (MSysObjects) as the reader keeps it: one entry per database object, with the definition
// page of each table and its property list (LvProp).
// Format: docs/format.md, "Catalog", "Properties".
#pragma once

#include <cstdint>
#include <string>

#include "jet/Jet.h"
#include "jet/schema/CatalogNames.h"

namespace jet {

struct CatalogEntry {
    int32_t id = 0;
    int32_t parentId = 0;
    std::string name;
    int type = 0;
    uint32_t flags = 0;
    Bytes lvProp;
    uint32_t definitionPage() const { return uint32_t(id) & 0x00FFFFFFu; }
    bool isTable() const { return type == catalog::kTypeTable; }
    bool isSystem() const {
        return (flags & (uint32_t(catalog::kFlagSystemObject) | uint32_t(catalog::kFlagHiddenSystem))) != 0;
    }
};

}  // namespace jet
