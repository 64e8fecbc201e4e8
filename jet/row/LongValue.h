// Long values (memo and OLE columns): the 12-byte field in the row and its data, stored inline after the field,
// in one row of a long-value page, or in a chain of such rows.
// Format: docs/format.md, "Long values".
#pragma once

#include <cstdint>
#include <vector>

#include "jet/ByteView.h"
#include "jet/Format.h"
#include "jet/file/Pager.h"

namespace jet {

// The largest long value the reader accepts (the engine's limit is 1 GB).
constexpr uint32_t kMaxLongValue = 1u << 30;

// Appends the value described by `field` (the column's bytes in the row) to `out`.
// `page`/`offset` locate the field for error messages.
Status readLongValue(Pager& pager, const Format& f, ByteView field, uint32_t page, size_t offset,
                     std::vector<uint8_t>& out);

}  // namespace jet
