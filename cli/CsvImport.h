// Appending the rows of a CSV file to a table, all or none: the core of `vorlix-cli mdb import`, kept apart from the
// command line so that it can be exercised on its own.
#pragma once

#include <cstddef>
#include <string>

#include "jet/Jet.h"

namespace cli {

struct CsvImportResult {
    size_t imported = 0;
    std::string failure;  // empty when every row was imported and committed
    jet::Status status;   // the engine's refusal behind `failure`, when the engine refused
};

// Reads `csv` (RFC 4180, UTF-8, a header row naming the columns) and appends its rows to `table` inside one
// transaction of `db`. A malformed record, a value that does not convert (text that is not well-formed UTF-8 or holds
// a NUL character included) or a row the engine refuses rolls everything back; `failure` then names `csvName`, the
// line and the column.
CsvImportResult importCsv(jet::Database& db, jet::Table& table, const std::string& csv, const std::string& csvName);

// Why `text` cannot be stored as text: not well-formed UTF-8 (invalid or overlong sequences, UTF-16 surrogates,
// code points past U+10FFFF) or a NUL character; empty when it can.
std::string textFault(const std::string& text);

}  // namespace cli
