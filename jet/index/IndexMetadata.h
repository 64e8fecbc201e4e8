// What a table definition records about each of its physical indexes besides the entries: the usage map of the
// pages the index owns (every page of its tree, nothing else) and the count of distinct keys it has received. The
// writer keeps both through TableIndexIo; the integrity check compares the maps with the trees.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/Jet.h"

namespace jet {

class DatabaseImpl;
class TableImpl;

// The stored count of distinct keys of physical index `realIndex` of the table whose definition starts at
// `definitionPage`: read from or written to that page (the count block lies on the first page).
Result<uint32_t> storedKeyCount(DatabaseImpl& db, uint32_t definitionPage, int realIndex);

// Checks that every physical index's usage map marks exactly the pages of its tree and that none of them is free in
// the database's global map (`freePages`). `claimed` maps index pages seen so far to the index that holds them, so a
// page in two trees is reported too. Findings are appended to `problems`.
Status checkIndexPageMaps(DatabaseImpl& db, TableImpl& table, const std::set<uint32_t>& freePages,
                          std::map<uint32_t, std::string>& claimed, std::vector<std::string>& problems);

}  // namespace jet
