// Generated installations with adoption files written row by row, and the reads the adoption tests check them
// with: rows of a table keyed by one field, the engine's integrity check and mdbtools.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "jet/ExternalReaders.h"
#include "jet/Jet.h"
#include "ops/Commands.h"
#include "shell/ArchiveSelection.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace adoptiontest {

namespace fs = std::filesystem;
using archive::Value;
using Fields = std::vector<std::pair<std::string, Value>>;
// One row: upper-case field name -> value as text ("<null>" for Null).
using Row = std::map<std::string, std::string>;

inline std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A generated installation in a scratch folder of its own, removed at the end.
struct Installation {
    sample::SampleManifest m;
    explicit Installation(jet::JetVersion version = jet::JetVersion::Jet4, long articles = 0,
                          std::vector<std::string> omit = {}) {
        sample::SampleOptions o;
        o.articles = articles;
        o.version = version;
        o.omitFields = std::move(omit);
        auto made = sample::makeInstallation(testpaths::scratch("inst"), o);
        EXPECT_TRUE(made.isOk()) << made.status().toString();
        if (made.isOk()) m = *made;
    }
    ~Installation() {
        std::error_code ec;
        if (!m.root.empty()) fs::remove_all(m.root, ec);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
};

inline std::shared_ptr<archive::Database> open(const fs::path& p) {
    return archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(p.string(), archive::tables::kShopPassword));
}

inline void addRows(const fs::path& file, const std::string& table, const std::vector<Fields>& rows) {
    auto db = open(file);
    auto rs = db->openRecordset(" SELECT * FROM " + table);
    for (const Fields& row : rows) {
        rs->addNew();
        for (const auto& [name, value] : row) rs->setField(name, value);
        rs->update();
    }
    rs->close();
    db->close();
}

inline std::vector<Row> rows(const fs::path& file, const std::string& sql) {
    auto db = open(file);
    auto rs = db->openRecordset(sql);
    std::vector<Row> out;
    for (; !rs->eof(); rs->moveNext()) {
        Row r;
        for (const archive::FieldInfo& f : rs->fields()) {
            Value v = rs->field(f.name);
            r[upper(f.name)] = v.isNull() ? "<null>" : archive::textOf(v);
        }
        out.push_back(std::move(r));
    }
    rs->close();
    db->close();
    return out;
}

// Rows of a table by the value of one field (the last row wins for a repeated key).
inline std::map<std::string, Row> byKey(const fs::path& file, const std::string& table, const std::string& key) {
    std::map<std::string, Row> out;
    for (Row& r : rows(file, " SELECT * FROM " + table)) out[r.at(upper(key))] = std::move(r);
    return out;
}

inline long count(const fs::path& file, const std::string& table) {
    return static_cast<long>(rows(file, " SELECT * FROM " + table).size());
}

// The file passes the engine's integrity check and mdb-export reads every row of each table.
inline void expectSound(const fs::path& file, const std::vector<std::string>& tables) {
    SCOPED_TRACE(file.string());
    {
        jet::OpenOptions options;
        options.password = archive::tables::kShopPassword;
        auto db = jet::Database::open(file.string(), options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto report = db.value()->check();
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        for (const auto& problem : report.value().problems) ADD_FAILURE() << problem;
    }
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        auto exported = external::mdbExport(file, table);
        ASSERT_EQ(exported.exitCode, 0);
        EXPECT_EQ(std::count(exported.text.begin(), exported.text.end(), '\n') - 1, count(file, table));
    }
}

// Selects the archive through "Cerca archivio".
inline void select(shell::Session& s, const fs::path& archive) {
    shell::ScriptedOperator op;
    op.file(archive.string());
    ASSERT_EQ(ops::press(s, op, "CMDcerca").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
}

}  // namespace adoptiontest
