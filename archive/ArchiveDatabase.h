// archive::Database over the engine's jet::Database, and the dynaset record sets opened on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Archive.h"
#include "archive/Statement.h"
#include "jet/Jet.h"

namespace archive {

class ArchiveDatabase : public Database, public std::enable_shared_from_this<ArchiveDatabase> {
public:
    ArchiveDatabase(std::unique_ptr<jet::Database> db, std::string path);
    ~ArchiveDatabase() override;

    const std::string& path() const override { return m_path; }
    std::unique_ptr<RecordSet> openRecordset(const std::string& sql) override;
    long execute(const std::string& sql) override;
    bool hasTable(const std::string& table) override;
    std::vector<FieldInfo> tableFields(const std::string& table) override;
    void appendField(const std::string& table, const FieldSpec& field) override;
    void beginTrans() override;
    void commitTrans() override;
    void rollback() override;
    void close() override;

    // For the record sets.
    jet::Table& table(const std::string& name);  // 3078 when absent
    // The statement parsed and bound to its table.
    Statement prepare(const std::string& sql, jet::Table*& table);
    // Addresses of the rows a statement selects, in its order. A full scan takes the order from an index that
    // gives it instead of sorting, when there is one.
    // `first`, when given, receives the set's first row as read here when the selection is unsorted or holds one
    // row (left empty otherwise).
    std::vector<jet::RowId> select(jet::Table& table, const Statement& st, std::optional<jet::Row>* first = nullptr);
    // How many selects took their order from an index.
    long indexOrderedSelects() const { return m_indexOrdered; }
    jet::JetVersion version() const { return m_version; }
    // The column of a field name in the table, matched without regard to case; -1 when the table has none.
    int columnOf(jet::Table& table, const std::string& name);
    // After each change: commits through the engine when the last commit is old enough.
    void afterWrite();
    // At the end of a statement that changed rows: commits them now.
    void commitNow();
    // Commits what was changed outside a transaction, if anything.
    void commitPending();
    bool closed() const { return m_closed; }
    // Counts the calls that may have changed rows (a failed change undoes everything since the last commit): a row
    // read while the count stayed the same is still what the file holds.
    uint64_t writes() const { return m_writes; }
    void noteWrite() { ++m_writes; }

    // Before a row is written. In a dry run, the change goes into the database's held transaction (started again
    // when a failed change has undone it).
    void beforeWrite();
    // A row written to `table`, for the engine's change counts.
    void counted(const jet::Table& table, ChangeKind kind);
    // The dry run: from now on every change is held in one transaction; releaseChanges() rolls it back.
    void holdChanges();
    void releaseChanges();

private:
    void ensureOpen() const;
    jet::Database& engine();

    std::unique_ptr<jet::Database> m_db;
    std::string m_path;
    jet::JetVersion m_version;
    bool m_closed = false;
    bool m_dirty = false;    // changes since the database was opened, to commit on close
    bool m_holding = false;  // a dry run's transaction
    long m_indexOrdered = 0;
    uint64_t m_writes = 0;
    // Per table, the column found for each spelling of a name asked for, with that column's own name.
    std::unordered_map<const jet::Table*, std::unordered_map<std::string, std::pair<size_t, std::string>>> m_columns;
};

std::vector<FieldInfo> fieldInfos(const jet::TableDef& def, jet::JetVersion version);

}  // namespace archive
