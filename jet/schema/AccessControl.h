// Access-control entries (MSysACEs) and object owners (MSysObjects.Owner): the accounts a file names, the entries
// a new database gives its own objects and the entries each new table inherits from the Tables container.
// Format: docs/format.md, "Access-control entries".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/Jet.h"

namespace jet::access {

// The accounts a new file names. Admins is the administrators' group of the workgroup that made the file.
enum class Account { Engine, Admin, Users, Creator, Admins };

// An account's security id as a new file of the version stores it.
Bytes sid(JetVersion version, Account account);

struct Entry {
    int32_t objectId = 0;
    Bytes sid;
    int32_t rights = 0;        // ACM: the granted rights, a bit set
    bool inheritable = false;  // objects created inside this container receive the entry
};

// The entries of the objects of a new database, given as (name, id) in catalog order; objects the engine gives
// no entries get none.
std::vector<Entry> newDatabaseEntries(JetVersion version, const std::vector<std::pair<std::string, int32_t>>& objects);

// What a table created in `db` gets: its owner (the account that owns the database object, the user at work) and
// the Tables container's inheritable entries, the creator's excepted, as entries of its own that do not inherit.
struct NewObject {
    Bytes owner;
    std::vector<Entry> entries;
};
Result<NewObject> newTableAccess(Database& db, int32_t objectId);

// Appends entries to MSysACEs.
Status addEntries(Database& db, const std::vector<Entry>& entries);

}  // namespace jet::access
