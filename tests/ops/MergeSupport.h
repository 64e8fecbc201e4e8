// Helpers for the merge operations' tests on generated installations: rows planted and read back through the record
// sets, the archive selected as the operator selects it, and every touched file held to the integrity check and to
// a complete read by Debian's mdbtools.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "jet/Jet.h"
#include "ops/Commands.h"
#include "shell/ArchiveSelection.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace mergetest {

namespace fs = std::filesystem;
using archive::Value;
using Fields = std::vector<std::pair<std::string, Value>>;

// Installations made by a test are removed when it ends.
inline std::vector<fs::path>& scratchRoots() {
    static std::vector<fs::path> roots;
    return roots;
}
class ScratchCleaner : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        for (const fs::path& p : scratchRoots()) {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
        scratchRoots().clear();
    }
};
inline const bool kScratchCleanerRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
    return true;
}();

inline sample::SampleManifest install(const std::string& tag, jet::JetVersion version = jet::JetVersion::Jet4,
                                      long articles = 0, std::vector<std::string> omit = {}) {
    sample::SampleOptions o;
    o.articles = articles;
    o.version = version;
    o.omitFields = std::move(omit);
    const fs::path root = testpaths::scratch(tag);
    scratchRoots().push_back(root);
    auto m = sample::makeInstallation(root, o);
    EXPECT_TRUE(m.isOk()) << m.status().toString();
    return m.isOk() ? *m : sample::SampleManifest{};
}

inline std::shared_ptr<archive::Database> openShop(const fs::path& p) {
    return archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(p.string(), archive::tables::kShopPassword));
}

inline void addRows(const fs::path& file, const std::string& table, const std::vector<Fields>& rows) {
    auto db = openShop(file);
    auto rs = db->openRecordset(" SELECT * FROM " + table);
    for (const Fields& row : rows) {
        rs->addNew();
        for (const auto& [name, value] : row) rs->setField(name, value);
        rs->update();
    }
    rs->close();
    db->close();
}

inline void run(const fs::path& file, const std::string& statement) {
    auto db = openShop(file);
    db->execute(statement);
    db->close();
}

// Live rows of a table, each as the text of the given fields joined by "|" ("<null>" for Null), in the engine's
// order or in the order of `orderBy`.
inline std::vector<std::string> rows(const fs::path& file, const std::string& table,
                                     const std::vector<std::string>& fields, const std::string& orderBy = {}) {
    auto db = openShop(file);
    auto rs = db->openRecordset(" SELECT * FROM " + table + (orderBy.empty() ? "" : " ORDER BY " + orderBy));
    std::vector<std::string> out;
    for (; !rs->eof(); rs->moveNext()) {
        std::string line;
        for (size_t i = 0; i < fields.size(); ++i) {
            Value v = rs->field(fields[i]);
            line += (i ? "|" : "") + (v.isNull() ? std::string("<null>") : archive::textOf(v));
        }
        out.push_back(line);
    }
    db->close();
    return out;
}

// Selects the archive through "Cerca archivio" as the operator would.
inline void select(shell::Session& s, const fs::path& archive) {
    shell::ScriptedOperator op;
    op.file(archive.string());
    EXPECT_EQ(ops::press(s, op, "CMDcerca").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Exit status and standard output of a shell command.
inline std::pair<int, std::string> runCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The file passes the engine's integrity check, and mdb-export reads every user table completely: as many rows
// as the engine holds.
inline void expectSound(const fs::path& file, const std::string& password = archive::tables::kShopPassword) {
    SCOPED_TRACE(file.string());
    std::map<std::string, long> counts;
    {
        jet::OpenOptions options;
        options.password = password;
        auto db = jet::Database::open(file.string(), options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto report = (*db)->check();
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        for (const auto& problem : report->problems) ADD_FAILURE() << problem;
        auto names = (*db)->tableNames();
        ASSERT_TRUE(names.isOk());
        for (const std::string& name : *names) {
            auto table = (*db)->table(name);
            ASSERT_TRUE(table.isOk());
            auto cursor = (*table)->scan();
            ASSERT_TRUE(cursor.isOk());
            long n = 0;
            while (true) {
                auto more = (*cursor)->next();
                ASSERT_TRUE(more.isOk()) << more.status().toString();
                if (!*more) break;
                ++n;
            }
            counts[name] = n;
        }
    }
    for (const auto& [table, n] : counts) {
        auto [code, text] = runCommand("mdb-export -H -R '\x1e' " + shellQuote(file.string()) + " " +
                                       shellQuote(table) + " 2>/dev/null");
        EXPECT_EQ(code, 0) << table;
        EXPECT_EQ(static_cast<long>(std::count(text.begin(), text.end(), '\x1e')), n) << table;
    }
}

}  // namespace mergetest
