// Helpers for operation tests on generated installations: making one, reading and writing its tables through the
// record-set layer, selecting its archive as the operator does, and checking touched files with the engine's
// integrity check and mdbtools.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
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

namespace oninst {

namespace fs = std::filesystem;
using archive::Value;
using Fields = std::vector<std::pair<std::string, Value>>;

// Removes the scratch folders of a test when it has passed (a failed test leaves them for a look).
class ScratchCleaner : public testing::EmptyTestEventListener {
public:
    static fs::path track(fs::path dir) {
        static ScratchCleaner* cleaner = [] {
            auto* c = new ScratchCleaner;
            testing::UnitTest::GetInstance()->listeners().Append(c);
            return c;
        }();
        cleaner->m_dirs.push_back(dir);
        return dir;
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (info.result() && info.result()->Passed())
            for (const fs::path& d : m_dirs) {
                std::error_code ec;
                fs::remove_all(d, ec);
            }
        m_dirs.clear();
    }

private:
    std::vector<fs::path> m_dirs;
};
inline fs::path scratch(const std::string& tag) { return ScratchCleaner::track(testpaths::scratch(tag)); }

inline sample::SampleManifest install(const std::string& tag, long articles,
                                      jet::JetVersion version = jet::JetVersion::Jet4,
                                      std::vector<std::string> omit = {}) {
    sample::SampleOptions o;
    o.articles = articles;
    o.version = version;
    o.omitFields = std::move(omit);
    auto m = sample::makeInstallation(scratch(tag), o);
    EXPECT_TRUE(m.isOk()) << m.status().toString();
    return m.isOk() ? *m : sample::SampleManifest{};
}

inline std::string passwordOf(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.find("_sys") != std::string::npos ? archive::tables::kSystemPassword : archive::tables::kShopPassword;
}

inline std::shared_ptr<archive::Database> open(const fs::path& file) {
    return archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(file.string(), passwordOf(file)));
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

// Sets fields on every row a statement selects.
inline void setFields(const fs::path& file, const std::string& sql, const Fields& fields) {
    auto db = open(file);
    auto rs = db->openRecordset(sql);
    for (; !rs->eof(); rs->moveNext()) {
        rs->edit();
        for (const auto& [name, value] : fields) rs->setField(name, value);
        rs->update();
    }
    rs->close();
    db->close();
}

inline long execute(const fs::path& file, const std::string& sql) {
    auto db = open(file);
    long n = db->execute(sql);
    db->close();
    return n;
}

// Every row of a statement as name -> value text ("<null>" for Null), in the engine's order.
using Row = std::map<std::string, std::string>;
inline std::vector<Row> rows(const fs::path& file, const std::string& sql) {
    auto db = open(file);
    auto rs = db->openRecordset(sql);
    std::vector<Row> out;
    for (; !rs->eof(); rs->moveNext()) {
        Row r;
        for (const archive::FieldInfo& f : rs->fields()) {
            Value v = rs->field(f.name);
            std::string key = f.name;
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            r[key] = v.isNull() ? "<null>" : archive::textOf(v);
        }
        out.push_back(std::move(r));
    }
    db->close();
    return out;
}
inline long count(const fs::path& file, const std::string& sql) { return static_cast<long>(rows(file, sql).size()); }

// Selects the archive through "Cerca archivio" as the operator would.
inline void select(shell::Session& s, const fs::path& archive) {
    shell::ScriptedOperator op;
    op.file(archive.string());
    EXPECT_EQ(ops::press(s, op, "CMDcerca").outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
}

// One press of a button on a freshly selected archive; the session is gone afterwards, so the files are free for the
// test to read. The answers and files the operation needs are queued on `op`.
struct Pressed {
    ops::PressResult result;
    shell::ScriptedOperator op;
    bool utilityOpen = true;
    bool programEnded = false;
    std::string focus;
    std::vector<std::string> messages() const { return op.messages(); }
};
inline Pressed press(const fs::path& archive, const std::string& control, shell::ScriptedOperator op = {},
                     ops::Reach reach = ops::Reach::Operator) {
    shell::Session s;
    select(s, archive);
    Pressed p;
    p.result = ops::press(s, op, control, reach);
    p.op = std::move(op);
    p.utilityOpen = s.utilityOpen;
    p.programEnded = s.programEnded;
    p.focus = s.focus;
    return p;
}
inline shell::ScriptedOperator answers(std::initializer_list<shell::Answer> list) {
    shell::ScriptedOperator op;
    for (shell::Answer a : list) op.answer(a);
    return op;
}

// The file passes the engine's integrity check, and mdb-export reads as many rows of each table as the engine.
inline void expectSound(const fs::path& file, const std::vector<std::string>& tables) {
    SCOPED_TRACE(file.string());
    jet::OpenOptions options;
    options.password = passwordOf(file);
    {
        auto db = jet::Database::open(file.string(), options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto report = db.value()->check();
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        for (const auto& problem : report.value().problems) ADD_FAILURE() << problem;
    }
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        const long ours = count(file, " SELECT * FROM " + table);
        auto exported = external::mdbExport(file, table);
        ASSERT_EQ(exported.exitCode, 0);
        EXPECT_EQ(std::count(exported.text.begin(), exported.text.end(), '\n') - 1, ours);
    }
}

}  // namespace oninst
