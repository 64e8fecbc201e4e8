// A new, empty database file as the engine lays it down: header page, global usage map, the system tables
// with their columns, indexes, usage maps and catalog rows. Layout: docs/format.md, "A new database".
#pragma once

#include <string>

#include "jet/Jet.h"

namespace jet {

// The file's bytes. `created` is the creation date written into the header and the catalog.
// InvalidArgument (3031) for a password the version cannot hold.
Result<Bytes> buildNewDatabase(const CreateOptions& options, DateTime created);

// Writes a new database at `path`. Fails with 3204 when the file exists; never leaves a partial file behind.
Status writeNewDatabase(const std::string& path, const CreateOptions& options);

}  // namespace jet
