// The header page (page 0): format version, page size, code page, sort order, creation date, database key
// (page encoding) and the database password.
// Format: docs/format.md, "Header page".
#pragma once

#include <string>

#include "jet/Format.h"
#include "jet/Jet.h"
#include "jet/file/Pager.h"

namespace jet {

struct Header {
    DatabaseInfo info;
    const Format* format = &kJet4Format;
    uint32_t databaseKey = 0;
    std::string password;  // UTF-8; empty when the database has none
};

// The fixed key that masks part of the header page.
constexpr uint32_t kHeaderMaskKey = 0x6B39DAC7;

// Reads and unmasks page 0, fixes the pager's page size and page key. Corruption 3343 "Unrecognized database
// format '<path>'." when the file is not a Jet 3 / Jet 4 database.
Result<Header> readHeader(Pager& pager);

// InvalidArgument 3031 "Not a valid password." unless `given` opens the database (anything opens a database
// without a password).
Status checkPassword(const Header& header, const std::string& given);

}  // namespace jet
