// The independent readers the jet tests compare with: Debian's mdbtools (mdb-tables, mdb-schema, mdb-export) and
// the npm mdb-reader through tests/node/dump.mjs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reference {

// Output of a shell command; nullopt when it exits non-zero.
std::optional<std::string> run(const std::string& command);
std::string shellQuote(const std::string& s);

// One CSV cell: `quoted` tells the empty text "" from Null (an empty unquoted cell).
struct Cell {
    std::string text;
    bool quoted = false;
};
using CsvRow = std::vector<Cell>;
std::vector<CsvRow> parseCsv(const std::string& text);

std::vector<std::string> mdbTables(const std::string& file);
// Columns of a table as mdb-schema prints them: name and type text ("Text (50)", "Long Integer" ...).
std::vector<std::pair<std::string, std::string>> mdbSchema(const std::string& file, const std::string& table);
// Rows (header first) with dates as "YYYY-MM-DD HH:MM:SS" and binary as hex.
std::vector<CsvRow> mdbExport(const std::string& file, const std::string& table);

// A JSON value, enough for dump.mjs output.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Json> items;
    std::map<std::string, Json> fields;
};
Json parseJson(const std::string& text);
// One table as mdb-reader sees it (dump.mjs output: data[table] with "columns" and "rows", each row an object
// by column name; dates as ISO text, binary as {"hex": ...}); nullopt when node or the reader fails.
std::optional<Json> mdbReaderDump(const std::string& file, const std::string& table, const std::string& password = "");

}  // namespace reference
