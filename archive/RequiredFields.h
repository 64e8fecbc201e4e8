// The fields every shop archive and system database must have in the current release, in the order the schema
// upgrade processes them. Each entry names its target database ("DITTA" for the shop archive, "SYS" for the system
// database), table, field, type name and size exactly as the upgrade list has always written them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "archive/Archive.h"

namespace archive {

struct RequiredField {
    std::string_view target;  // "DITTA" or "SYS", compared without regard to case
    std::string_view table;   // as written in the list; the engine matches it without regard to case
    std::string_view field;
    std::string_view typeName;  // "DBTEXT", "DBtext", "dbCurrency" ...: compared without regard to case
    int16_t size = 0;           // maximum length for text; 0 where the size has no effect

    bool forShopArchive() const;     // target "DITTA"
    bool forSystemDatabase() const;  // target "SYS"
};

inline constexpr std::string_view kTargetShopArchive = "DITTA";
inline constexpr std::string_view kTargetSystemDatabase = "SYS";

// The whole list, shop-archive entries first, then the system-database entries.
std::span<const RequiredField> requiredFields();

// The field type a type name produces ("DBINTEGER" -> Integer ...), compared without regard to case; nothing for a
// type name the upgrade does not know (such an entry adds nothing).
std::optional<FieldType> requiredFieldType(std::string_view typeName);

}  // namespace archive
