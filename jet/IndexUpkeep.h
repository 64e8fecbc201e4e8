// Call points of the row writer into index maintenance. Every insert, update and delete calls indexCheck() before
// it changes anything and indexApply() after the row is written, inside the same all-or-nothing change (the pages
// go through the same PageWriter, so a failure rolls both back together).
#pragma once

#include <string>
#include <vector>

#include "jet/Jet.h"

namespace jet {

class TableImpl;

// Refuses a change that an index forbids (Constraint 3022 for a duplicate key in a unique index, 3058 for a Null
// in a primary key or required index), changing nothing. `oldRow` is null for an insert, `newRow` null for a delete.
Status indexCheck(TableImpl& table, const Row* oldRow, RowId oldId, const Row* newRow);

// Brings every index of the table in line with the change: removes the entries of `oldRow` at `oldId` (when given)
// and adds those of `newRow` at `newId` (when given).
Status indexApply(TableImpl& table, const Row* oldRow, RowId oldId, const Row* newRow, RowId newId);

// Integrity check of every index of the table against its rows; each finding is appended to `problems`.
Status indexVerify(TableImpl& table, std::vector<std::string>& problems);

}  // namespace jet
