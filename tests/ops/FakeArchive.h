// A small in-memory archive for operation tests that need no file: tables of rows, record sets over
// " SELECT * FROM <table> [where <field> = "<text>"]", deletes, and a record set that fails on demand.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"

namespace fake {

using archive::DbError;
using archive::Value;

// The cast to unsigned char keeps toupper defined for bytes above 127.
inline std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Rows are only marked deleted, never erased, so the indices held by open record sets stay valid.
struct Row {
    std::map<std::string, Value> fields;  // names upper-cased
    bool deleted = false;
};

struct Table {
    // Field names in the order declared by add(), with their original case; insert() and the
    // record set fields follow this order.
    std::vector<std::string> names;
    std::vector<Row> rows;
    // Live rows' values of one field, in order (Null as "<null>").
    std::vector<std::string> column(const std::string& field) const {
        std::vector<std::string> out;
        for (const Row& r : rows) {
            if (r.deleted) continue;
            // at() throws for a field the table does not declare.
            const Value& v = r.fields.at(upper(field));
            out.push_back(v.isNull() ? "<null>" : v.asText());
        }
        return out;
    }
};

class RecordSet : public archive::RecordSet {
public:
    // Every field is reported as text of length 255, whatever its values hold.
    RecordSet(Table& t, std::vector<size_t> keys) : m_table(t), m_keys(std::move(keys)) {
        m_pos = m_keys.empty() ? 0 : 0;
        for (const std::string& n : t.names) m_fields.push_back({n, archive::FieldType::Text, 255});
    }
    // An empty set is at BOF and EOF at once; moveLast on it sets the position to -1, which is
    // also BOF.
    bool bof() const override { return m_keys.empty() || m_pos < 0; }
    bool eof() const override { return m_pos >= static_cast<long>(m_keys.size()); }
    void moveFirst() override { m_pos = 0; }
    void moveLast() override { m_pos = static_cast<long>(m_keys.size()) - 1; }
    // Stepping past the end throws 3021, the same number the engine uses for no current record.
    void moveNext() override {
        if (eof()) throw DbError(3021, "No current record.");
        ++m_pos;
    }
    void movePrevious() override { --m_pos; }
    // The count is fixed when the set is opened and still includes rows deleted since then.
    long recordCount() const override { return static_cast<long>(m_keys.size()); }
    long absolutePosition() const override { return m_pos; }
    const std::vector<archive::FieldInfo>& fields() const override { return m_fields; }
    // Reading a row that has been deleted, or a position outside the set, throws 3021 through
    // current(). An unknown field name throws 3265.
    Value field(const std::string& name) const override {
        const Row& r = current();
        auto it = r.fields.find(upper(name));
        if (it == r.fields.end()) throw DbError(3265, "Item not found in this collection.");
        return it->second;
    }
    // Every write path throws 3251, so a test that needs edits or inserts must use a real archive.
    void setField(const std::string&, const Value&) override { unsupported(); }
    void edit() override { unsupported(); }
    void addNew() override { unsupported(); }
    void update() override { unsupported(); }
    void cancelUpdate() override { unsupported(); }
    // The position does not move after a delete. Reading the same position then throws 3021 until
    // the caller moves on, and sets opened later leave the row out.
    void deleteRow() override { m_table.rows[m_keys.at(m_pos)].deleted = true; }
    void requery() override { unsupported(); }
    void close() override {}

private:
    const Row& current() const {
        if (bof() || eof() || m_table.rows[m_keys[m_pos]].deleted) throw DbError(3021, "No current record.");
        return m_table.rows[m_keys[m_pos]];
    }
    [[noreturn]] static void unsupported() {
        throw DbError(3251, "Operation is not supported for this type of object.");
    }
    Table& m_table;
    std::vector<size_t> m_keys;
    std::vector<archive::FieldInfo> m_fields;
    long m_pos = 0;
};

class Database : public archive::Database {
public:
    // Keys are upper-cased, so lookups by table name ignore case.
    std::map<std::string, Table> tables;  // names upper-cased
    std::vector<std::string> statements;  // every statement opened, in order
    // The statement is still recorded when it fails. For example, 2 makes the third openRecordset
    // throw after being logged.
    long failOnStatement = -1;            // 0-based index of a statement that fails with 3078

    // Calling add() again on an existing table replaces its field names but keeps its rows.
    Table& add(const std::string& name, std::vector<std::string> fields) {
        Table& t = tables[upper(name)];
        t.names = std::move(fields);
        return t;
    }
    // Values in the order of the table's fields; a default Value is Null.
    void insert(const std::string& table, std::vector<Value> values) {
        Table& t = tables.at(upper(table));
        Row r;
        for (size_t i = 0; i < t.names.size(); ++i)
            r.fields[upper(t.names[i])] = i < values.size() ? values[i] : Value{};
        t.rows.push_back(std::move(r));
    }

    const std::string& path() const override { return m_path; }
    // The statement must start with " SELECT * FROM " (leading space included); the table name
    // runs to the next space. For ` SELECT * FROM VLX_bca where bc = "8003"` the table is VLX_BCA,
    // the field BC and the literal 8003. The field name comes from the upper-cased text, but the
    // literal is decoded from the original text.
    std::unique_ptr<archive::RecordSet> openRecordset(const std::string& sql) override {
        statements.push_back(sql);
        std::string u = upper(sql);
        const std::string from = " SELECT * FROM ";
        if (u.rfind(from, 0) != 0) throw DbError(3075, "Syntax error in " + sql);
        size_t p = from.size();
        size_t end = u.find(' ', p);
        std::string name = u.substr(p, end == std::string::npos ? std::string::npos : end - p);
        // A failure on demand and an unknown table both throw the same 3078 engine message.
        if (failOnStatement == static_cast<long>(statements.size()) - 1 || !tables.count(name))
            throw DbError(3078, "The Microsoft Jet database engine cannot find the input table or query '" + name +
                                    "'. Make sure it exists and that its name is spelled correctly.");
        Table& t = tables[name];
        std::string field, literal;
        bool filtered = false;
        // Any text after the table name must be a single where clause of the form field =
        // "literal".
        if (end != std::string::npos) {
            size_t w = u.find(" WHERE ", end);
            if (w == std::string::npos) throw DbError(3075, "Syntax error in " + sql);
            size_t eq = u.find(" = ", w);
            field = u.substr(w + 7, eq - w - 7);
            literal = decodeLiteral(sql.substr(eq + 3));
            filtered = true;
        }
        std::vector<size_t> keys;
        for (size_t i = 0; i < t.rows.size(); ++i) {
            if (t.rows[i].deleted) continue;
            if (filtered) {
                const Value& v = t.rows[i].fields.at(field);
                // A Null field never matches. Other values match the literal without regard to
                // case.
                if (v.isNull() || upper(v.asText()) != upper(literal)) continue;
            }
            keys.push_back(i);
        }
        return std::make_unique<RecordSet>(t, std::move(keys));
    }
    // Statements run through execute() change nothing and are not added to statements.
    long execute(const std::string&) override { return 0; }
    bool hasTable(const std::string& t) override { return tables.count(upper(t)) != 0; }
    std::vector<archive::FieldInfo> tableFields(const std::string&) override { return {}; }
    void appendField(const std::string&, const archive::FieldSpec&) override {}
    // Transactions do nothing, so a rollback does not restore rows already deleted.
    void beginTrans() override {}
    void commitTrans() override {}
    void rollback() override {}
    void close() override {}

    // A text literal in double quotes with doubled quotes inside; anything after it is a syntax error.
    static std::string decodeLiteral(const std::string& s) {
        if (s.empty() || s[0] != '"') throw DbError(3075, "Syntax error (missing operator) in query expression.");
        std::string out;
        size_t i = 1;
        for (; i < s.size(); ++i) {
            if (s[i] == '"') {
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    out += '"';
                    ++i;
                    continue;
                }
                break;
            }
            out += s[i];
        }
        if (i + 1 != s.size()) throw DbError(3075, "Syntax error (missing operator) in query expression.");
        return out;
    }

private:
    // The path is fixed; nothing is read from or written to a file.
    std::string m_path = "fake.mdb";
};

}  // namespace fake
