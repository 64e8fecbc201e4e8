// Helpers for the master-data operation tests: small archives made with the engine, a database that records every
// statement and fails on demand, and the checks a file must pass after an operation changed it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "jet/ExternalReaders.h"
#include "jet/Jet.h"
#include "shell/ArchiveSelection.h"
#include "support/TestPaths.h"

namespace masterdata {

namespace fs = std::filesystem;
using archive::Value;

struct TableSpec {
    std::string name;
    std::vector<std::string> fields;  // text fields, the first one indexed
};

using Row = std::vector<Value>;  // in the order of the table's fields; a default Value is Null

// Fails one call on demand: the n-th statement opened, or the n-th row deletion, with a given engine error.
struct Faults {
    long failStatement = -1;  // 0-based among the statements opened
    long failDelete = -1;     // 0-based among the rows deleted through record sets
    int number = 3260;
    long deletes = 0;
    void raise() const { throw archive::DbError(number, "Injected failure " + std::to_string(number) + "."); }
};

class RecordingRecordSet : public archive::RecordSet {
public:
    RecordingRecordSet(std::unique_ptr<archive::RecordSet> inner, Faults& faults)
        : m_inner(std::move(inner)), m_faults(faults) {}
    bool bof() const override { return m_inner->bof(); }
    bool eof() const override { return m_inner->eof(); }
    void moveFirst() override { m_inner->moveFirst(); }
    void moveLast() override { m_inner->moveLast(); }
    void moveNext() override { m_inner->moveNext(); }
    void movePrevious() override { m_inner->movePrevious(); }
    long recordCount() const override { return m_inner->recordCount(); }
    long absolutePosition() const override { return m_inner->absolutePosition(); }
    const std::vector<archive::FieldInfo>& fields() const override { return m_inner->fields(); }
    Value field(const std::string& name) const override { return m_inner->field(name); }
    void setField(const std::string& name, const Value& value) override { m_inner->setField(name, value); }
    void edit() override { m_inner->edit(); }
    void addNew() override { m_inner->addNew(); }
    void update() override { m_inner->update(); }
    void cancelUpdate() override { m_inner->cancelUpdate(); }
    void deleteRow() override {
        if (m_faults.deletes++ == m_faults.failDelete) m_faults.raise();
        m_inner->deleteRow();
    }
    void requery() override { m_inner->requery(); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<archive::RecordSet> m_inner;
    Faults& m_faults;
};

class RecordingDatabase : public archive::Database {
public:
    explicit RecordingDatabase(std::shared_ptr<archive::Database> inner) : m_inner(std::move(inner)) {}
    std::vector<std::string> statements;
    Faults faults;

    // The statements that name a table (without regard to case).
    std::vector<std::string> on(const std::string& table) const {
        std::vector<std::string> out;
        auto up = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        for (const std::string& s : statements)
            if (up(s).find(" " + up(table) + " ") != std::string::npos || up(s).ends_with(" " + up(table)))
                out.push_back(s);
        return out;
    }

    const std::string& path() const override { return m_inner->path(); }
    std::unique_ptr<archive::RecordSet> openRecordset(const std::string& sql) override {
        statements.push_back(sql);
        if (static_cast<long>(statements.size()) - 1 == faults.failStatement) faults.raise();
        return std::make_unique<RecordingRecordSet>(m_inner->openRecordset(sql), faults);
    }
    long execute(const std::string& sql) override {
        statements.push_back(sql);
        return m_inner->execute(sql);
    }
    bool hasTable(const std::string& t) override { return m_inner->hasTable(t); }
    std::vector<archive::FieldInfo> tableFields(const std::string& t) override { return m_inner->tableFields(t); }
    void appendField(const std::string& t, const archive::FieldSpec& f) override { m_inner->appendField(t, f); }
    void beginTrans() override { m_inner->beginTrans(); }
    void commitTrans() override { m_inner->commitTrans(); }
    void rollback() override { m_inner->rollback(); }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<archive::Database> m_inner;
};

// A new archive file with the given tables and rows, open through a recording database.
inline std::shared_ptr<RecordingDatabase> makeArchive(const fs::path& file, const std::vector<TableSpec>& tables,
                                                      const std::vector<std::pair<std::string, std::vector<Row>>>& rows,
                                                      jet::JetVersion version = jet::JetVersion::Jet4) {
    jet::CreateOptions options;
    options.version = version;
    auto created = jet::Database::create(file.string(), options);
    EXPECT_TRUE(created.isOk()) << created.status().toString();
    if (!created.isOk()) return nullptr;
    for (const TableSpec& t : tables) {
        jet::TableSpec spec{t.name, {}, {}};
        for (const std::string& f : t.fields) {
            jet::ColumnSpec c{f, jet::ColumnType::Text, 40};
            c.allowZeroLength = true;
            spec.columns.push_back(c);
        }
        spec.indexes.push_back({t.fields.front(), {{t.fields.front(), true}}});
        auto made = (*created)->createTable(spec);
        EXPECT_TRUE(made.isOk()) << made.status().toString();
    }
    auto db = std::make_shared<RecordingDatabase>(archive::Engine::instance().adopt(std::move(created.value())));
    for (const auto& [table, list] : rows) {
        auto rs = db->openRecordset(" SELECT * FROM " + table);
        const auto& fields = rs->fields();
        for (const Row& r : list) {
            rs->addNew();
            for (size_t i = 0; i < r.size() && i < fields.size(); ++i)
                if (!r[i].isNull()) rs->setField(fields[i].name, r[i]);
            rs->update();
        }
        rs->close();
    }
    db->statements.clear();
    return db;
}

// Live rows of a table through a fresh record set, each as its fields' texts joined by '|' ("<null>" for Null).
inline std::vector<std::string> rowsOf(archive::Database& db, const std::string& table) {
    auto rs = db.openRecordset(" SELECT * FROM " + table);
    std::vector<std::string> out;
    for (; !rs->eof(); rs->moveNext()) {
        std::string line;
        for (size_t i = 0; i < rs->fields().size(); ++i) {
            Value v = rs->field(rs->fields()[i].name);
            line += (i ? "|" : "") + (v.isNull() ? std::string("<null>") : archive::textOf(v));
        }
        out.push_back(line);
    }
    rs->close();
    return out;
}

// The file passes the engine's integrity check and mdbtools reads every row of every table the engine reads.
inline void expectSound(const fs::path& file, const std::string& password) {
    SCOPED_TRACE(file.string());
    jet::OpenOptions options;
    options.password = password;
    options.readOnly = true;
    auto db = jet::Database::open(file.string(), options);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    auto report = (*db)->check();
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    for (const std::string& problem : report->problems) ADD_FAILURE() << problem;
    auto names = (*db)->tableNames();
    ASSERT_TRUE(names.isOk());
    for (const std::string& name : *names) {
        SCOPED_TRACE(name);
        auto table = (*db)->table(name);
        ASSERT_TRUE(table.isOk());
        auto cursor = (*table)->scan();
        ASSERT_TRUE(cursor.isOk());
        long rows = 0;
        while (true) {
            auto more = (*cursor)->next();
            ASSERT_TRUE(more.isOk()) << more.status().toString();
            if (!*more) break;
            ++rows;
        }
        auto exported = external::mdbExport(file, name);
        ASSERT_EQ(exported.exitCode, 0);
        EXPECT_EQ(std::count(exported.text.begin(), exported.text.end(), '\n') - 1, rows);
    }
}

}  // namespace masterdata
