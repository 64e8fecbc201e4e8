// Runs the independent readers (Debian's mdbtools, npm's mdb-reader) on a file, for tests only.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TestPaths.h"

namespace external {

// exitCode stays -1 when popen fails or the child does not end through a normal exit; text then
// holds whatever stdout was read before that.
struct Output {
    int exitCode = -1;
    std::string text;  // stdout
};

// Wraps the string in single quotes for a POSIX shell, turning each embedded quote into '\''
// (close, escaped quote, reopen), so it's becomes 'it'\''s'.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Discards stderr, reads stdout in 4096-byte chunks until fread returns 0, and decodes the pclose
// status into the child's exit code.
inline Output run(const std::string& command) {
    Output out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.text.append(buf.data(), n);
    int status = ::pclose(p);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// mdb-schema's description of one table, comment lines dropped.
inline Output mdbSchema(const std::filesystem::path& file, const std::string& table) {
    Output o = run("mdb-schema -T " + quote(table) + " " + quote(file.string()) + " access");
    std::string kept;
    size_t at = 0;
    while (at < o.text.size()) {
        size_t end = o.text.find('\n', at);
        if (end == std::string::npos) end = o.text.size();
        std::string line = o.text.substr(at, end - at);
        // Keeps only non-empty lines that do not start with "--"; each kept line gets its own
        // newline, so "-- x\nCREATE\n\n" becomes "CREATE\n".
        if (line.rfind("--", 0) != 0 && !line.empty()) kept += line + "\n";
        at = end + 1;
    }
    o.text = kept;
    return o;
}

inline Output mdbTables(const std::filesystem::path& file, bool system) {
    // With -1 each name is on its own line; -S adds the system tables.
    return run(std::string("mdb-tables -1 ") + (system ? "-S " : "") + quote(file.string()));
}

inline Output mdbExport(const std::filesystem::path& file, const std::string& table) {
    // With -b hex, binary cells come out as hex text, the form hexOf produces.
    return run("mdb-export -b hex " + quote(file.string()) + " " + quote(table));
}

// JSON from tests/node/dump.mjs.
inline Output mdbReader(const std::filesystem::path& file, const std::string& extraArgs = "") {
    // extraArgs is appended unquoted, so the caller must quote anything in it.
    return run("node " + quote((testpaths::nodeDir() / "dump.mjs").string()) + " " + quote(file.string()) + " " +
               extraArgs);
}

}  // namespace external
