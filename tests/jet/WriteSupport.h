// Helpers of the writer tests: open a file for writing, read a table back, and ask the independent readers
// (Debian's mdb-export, npm's mdb-reader) what they see.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace writetest {

inline std::unique_ptr<jet::Database> openDb(const std::filesystem::path& p, bool readOnly = false) {
    jet::OpenOptions o;
    o.readOnly = readOnly;
    auto db = jet::Database::open(p.string(), o);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    return db.isOk() ? std::move(*db) : nullptr;
}

inline jet::Table* tableOf(jet::Database& db, const std::string& name) {
    auto t = db.table(name);
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    return t.isOk() ? *t : nullptr;
}

inline std::vector<jet::Row> readAll(jet::Table& t) {
    std::vector<jet::Row> rows;
    auto c = t.scan();
    EXPECT_TRUE(c.isOk()) << c.status().toString();
    if (!c.isOk()) return rows;
    for (;;) {
        auto more = (*c)->next();
        EXPECT_TRUE(more.isOk()) << more.status().toString();
        if (!more.isOk() || !*more) break;
        rows.push_back((*c)->row());
    }
    return rows;
}

// What the integrity check finds wrong with one table (other tables of the fixtures are not ours to judge).
inline std::vector<std::string> problemsOf(jet::Database& db, const std::string& table) {
    auto report = db.check();
    EXPECT_TRUE(report.isOk()) << report.status().toString();
    std::vector<std::string> found;
    if (!report.isOk()) return found;
    for (const auto& p : report->problems)
        if (p.rfind("table '" + table + "'", 0) == 0) found.push_back(p);
    return found;
}

inline std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// Rows as mdb-export prints them: one vector of fields per row, header excluded. Fields are exported without
// quotes and separated by the unit separator so that any text survives; Null prints as kNull, binary as hex.
constexpr const char* kNull = "\x1d";

inline std::vector<std::vector<std::string>> mdbExport(const std::filesystem::path& file, const std::string& table) {
    std::string out = run("mdb-export -H -Q -d '\x1f' -R '\x1e' -b hex -0 '\x1d' -T '%Y-%m-%d %H:%M:%S' " +
                          quote(file.string()) + " " + quote(table) + " 2>&1");
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\x1e', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        size_t f = 0;
        for (;;) {
            size_t g = line.find('\x1f', f);
            fields.push_back(line.substr(f, g == std::string::npos ? std::string::npos : g - f));
            if (g == std::string::npos) break;
            f = g + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

inline bool haveNodeReader() { return std::filesystem::exists(testpaths::nodeDir() / "node_modules" / "mdb-reader"); }

// mdb-reader's view of a table as JSON (tests/node/dump.mjs).
inline std::string nodeDump(const std::filesystem::path& file, const std::string& table) {
    return run("cd " + quote(testpaths::nodeDir().string()) + " && node dump.mjs " + quote(file.string()) + " " +
               quote(table) + " 2>&1");
}

}  // namespace writetest
