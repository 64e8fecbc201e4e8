// Values assigned to a field, converted as the engine converts them or refused with its error.
#pragma once

#include <optional>
#include <string>

#include "jet/Jet.h"

namespace archive {

// The value `v` takes in a column of type `column`. Throws 3421 for a value that cannot become that type and
// 3163 for a text longer than the field. Null passes unchanged (required fields are checked on update).
jet::Value convertForColumn(const jet::Value& v, const jet::ColumnDef& column, jet::JetVersion version);

// Dates as text: "dd/mm/yyyy", "yyyy-mm-dd", either with " hh:mm[:ss]".
std::optional<jet::DateTime> parseDate(const std::string& text);
std::string formatDate(jet::DateTime d);

}  // namespace archive
