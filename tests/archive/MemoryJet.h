// A small in-memory engine database for record-set tests: tables of rows in memory, indexes answered by a linear
// search, with counters that show whether a statement went through an index.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Statement.h"
#include "jet/Jet.h"

namespace memjet {

// Rows are kept as optional slots by position. A deleted row leaves its slot empty, so later rows
// keep their positions and row ids.
class MemoryTable : public jet::Table {
public:
    explicit MemoryTable(jet::TableDef def) : m_def(std::move(def)) {}

    const jet::TableDef& def() const override { return m_def; }

    // Each call counts one scan. The cursor keeps a raw pointer to this table and walks the slots
    // in order, skipping empty ones.
    jet::Result<std::unique_ptr<jet::Cursor>> scan() override {
        ++scans;
        struct MemCursor : jet::Cursor {
            MemoryTable* t;
            size_t i = 0;
            bool started = false;
            jet::Result<bool> next() override {
                // The first next() stays on slot 0 and each later call steps on, so the caller's
                // first next() gives the first live row.
                if (started) ++i;
                started = true;
                while (i < t->m_rows.size() && !t->m_rows[i]) ++i;
                return i < t->m_rows.size();
            }
            jet::RowId rowId() const override { return idOf(i); }
            const jet::Row& row() const override { return *t->m_rows[i]; }
        };
        auto c = std::make_unique<MemCursor>();
        c->t = this;
        return std::unique_ptr<jet::Cursor>(std::move(c));
    }

    // Gives notFound for an empty slot or an id past the end.
    jet::Result<jet::Row> read(jet::RowId id) override {
        ++reads;
        size_t i = indexOf(id);
        if (i >= m_rows.size() || !m_rows[i]) return jet::Status::notFound("row deleted");
        return *m_rows[i];
    }

    // For each column, an explicit value wins, then an autonumber, then the default; otherwise the
    // column stays Null. The autonumber counter moves on even when failInserts then refuses the
    // row.
    jet::Result<jet::RowId> insert(const jet::NewRow& values) override {
        jet::Row row(m_def.columns.size());
        for (size_t c = 0; c < m_def.columns.size(); ++c) {
            const jet::ColumnDef& col = m_def.columns[c];
            if (c < values.size() && values[c]) {
                row[c] = *values[c];
            } else if (col.autoNumber) {
                row[c] = jet::Value(int64_t{++m_nextAuto});
            } else if (col.defaultValue) {
                row[c] = defaultOf(*col.defaultValue);
            }
        }
        // The row is built first, so a refused insert has already used an autonumber; 3022 is the
        // number the record set passes on.
        if (failInserts) return jet::Status::constraint("duplicate key", 3022);
        m_rows.push_back(std::move(row));
        return idOf(m_rows.size() - 1);
    }

    jet::Status update(jet::RowId id, const jet::Row& values) override {
        size_t i = indexOf(id);
        if (i >= m_rows.size() || !m_rows[i]) return jet::Status::notFound("row deleted");
        m_rows[i] = values;
        return jet::Status::ok();
    }

    // Empties the slot, so liveRows drops, and later read, update or remove calls on the id give
    // notFound.
    jet::Status remove(jet::RowId id) override {
        size_t i = indexOf(id);
        if (i >= m_rows.size() || !m_rows[i]) return jet::Status::notFound("row deleted");
        m_rows[i].reset();
        return jet::Status::ok();
    }

    // Linear search in place of a real index: a row matches when every key column compares equal
    // by archive::compareValues, and a Null never matches. Counts one seek even when the index
    // number or key length is wrong.
    jet::Result<std::vector<jet::RowId>> seekEqual(int indexNumber, const std::vector<jet::Value>& key) override {
        ++seeks;
        const jet::IndexDef* ix = nullptr;
        for (const auto& d : m_def.indexes)
            if (d.number == indexNumber) ix = &d;
        if (!ix || key.size() != ix->columns.size()) return jet::Status::invalidArgument("bad index");
        std::vector<jet::RowId> out;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i]) continue;
            bool eq = true;
            for (size_t k = 0; k < key.size(); ++k) {
                size_t col = 0;
                while (m_def.columns[col].number != ix->columns[k].columnNumber) ++col;
                const jet::Value& v = (*m_rows[i])[col];
                if (v.isNull() || archive::compareValues(v, key[k]) != 0) eq = false;
            }
            if (eq) out.push_back(idOf(i));
        }
        return out;
    }

    // Any range seek is answered with notSupported.
    jet::Result<std::vector<jet::RowId>> seekRange(int, const std::vector<jet::Value>&, bool,
                                                   const std::vector<jet::Value>&, bool) override {
        return jet::Status::notSupported("range");
    }

    // Refuses a name findColumn already finds with 3191. A Text column is stored at twice its size
    // (40 gives 80), other types at 8. Each live row gets a Null in the new column, so rows keep
    // one value per column.
    jet::Status addColumn(const jet::ColumnSpec& spec) override {
        if (m_def.findColumn(spec.name) >= 0) return jet::Status::constraint("exists", 3191);
        jet::ColumnDef c;
        c.name = spec.name;
        c.type = spec.type;
        c.number = static_cast<uint16_t>(m_def.columns.size());
        c.length = spec.type == jet::ColumnType::Text ? static_cast<uint16_t>(spec.size * 2) : 8;
        c.allowZeroLength = spec.allowZeroLength;
        c.defaultValue = spec.defaultValue;
        m_def.columns.push_back(c);
        for (auto& r : m_rows)
            if (r) r->emplace_back();
        return jet::Status::ok();
    }

    size_t liveRows() const {
        size_t n = 0;
        for (const auto& r : m_rows) n += r.has_value();
        return n;
    }

    int scans = 0, seeks = 0, reads = 0;
    bool failInserts = false;

private:
    // Packs 100 rows per page, with pages starting at 1: position 250 becomes page 3, slot 50, and
    // indexOf turns that back into (3-1)*100+50 = 250.
    static jet::RowId idOf(size_t i) { return {static_cast<uint32_t>(1 + i / 100), static_cast<uint16_t>(i % 100)}; }
    static size_t indexOf(jet::RowId id) { return (id.page - 1) * 100 + id.slot; }
    // A quoted default loses its first and last characters. Any other text must be a whole number,
    // since std::stoll throws otherwise.
    static jet::Value defaultOf(const std::string& text) {
        if (text.size() >= 2 && text.front() == '"') return jet::Value(text.substr(1, text.size() - 2));
        return jet::Value(int64_t{std::stoll(text)});
    }

    jet::TableDef m_def;
    std::vector<std::optional<jet::Row>> m_rows;
    int64_t m_nextAuto = 0;
};

// Tables are keyed by upper-cased name, so every lookup ignores case. Transactions are only a
// flag, and flush and autoCommit only count their calls.
class MemoryDatabase : public jet::Database {
public:
    MemoryDatabase() { m_info.version = jet::JetVersion::Jet4; }

    const std::string& path() const override { return m_path; }
    const jet::DatabaseInfo& info() const override { return m_info; }
    bool readOnly() const override { return false; }

    jet::Result<std::vector<std::string>> tableNames(bool) override {
        std::vector<std::string> out;
        for (auto& [k, t] : m_tables) out.push_back(t->def().name);
        return out;
    }
    // A missing table gives 3078 with the name as asked, which the engine turns into its message.
    jet::Result<jet::Table*> table(std::string_view name) override {
        auto it = m_tables.find(upper(std::string(name)));
        if (it == m_tables.end()) return jet::Status::notFound(std::string(name), 3078);
        return static_cast<jet::Table*>(it->second.get());
    }
    // Columns are numbered by position and indexes from 0 in spec order. Index columns are
    // resolved by name, so every name must be a column of the spec. A table with the same
    // upper-cased name is replaced.
    jet::Result<jet::Table*> createTable(const jet::TableSpec& spec) override {
        jet::TableDef def;
        def.name = spec.name;
        for (const auto& c : spec.columns) {
            jet::ColumnDef d;
            d.name = c.name;
            d.type = c.type;
            d.number = static_cast<uint16_t>(def.columns.size());
            d.length = c.type == jet::ColumnType::Text ? static_cast<uint16_t>(c.size * 2) : 8;
            d.autoNumber = c.autoNumber;
            d.required = c.required;
            d.allowZeroLength = c.allowZeroLength;
            d.defaultValue = c.defaultValue;
            def.columns.push_back(d);
        }
        int n = 0;
        for (const auto& ix : spec.indexes) {
            jet::IndexDef d;
            d.name = ix.name;
            d.number = n++;
            for (const auto& [col, asc] : ix.columns)
                d.columns.push_back({def.columns[static_cast<size_t>(def.findColumn(col))].number, asc});
            def.indexes.push_back(d);
        }
        auto t = std::make_unique<MemoryTable>(def);
        auto* raw = t.get();
        m_tables[upper(spec.name)] = std::move(t);
        return static_cast<jet::Table*>(raw);
    }
    // at() throws std::out_of_range for a table never created.
    MemoryTable& mem(const std::string& name) { return *m_tables.at(upper(name)); }

    jet::Status begin() override {
        m_inTx = true;
        return {};
    }
    jet::Status commit() override {
        // commit and rollback without begin give 3034.
        if (!m_inTx) return jet::Status::invalidArgument("no transaction", 3034);
        m_inTx = false;
        return {};
    }
    jet::Status rollback() override {
        if (!m_inTx) return jet::Status::invalidArgument("no transaction", 3034);
        m_inTx = false;
        return {};
    }
    jet::Status flush() override {
        ++flushes;
        return {};
    }
    bool inTransaction() const override { return m_inTx; }
    jet::Status autoCommit() override {
        ++autoCommits;
        return {};
    }
    jet::Result<jet::CheckReport> check() override { return jet::CheckReport{}; }

    int flushes = 0, autoCommits = 0;

private:
    static std::string upper(std::string s) {
        // The cast to unsigned char keeps std::toupper defined for bytes above 127.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    std::string m_path = "memory.mdb";
    jet::DatabaseInfo m_info;
    std::map<std::string, std::unique_ptr<MemoryTable>> m_tables;
    bool m_inTx = false;
};

}  // namespace memjet
