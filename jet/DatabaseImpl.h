// The concrete engine objects behind jet/Jet.h: a database over a Pager with its header and catalog, and
// tables over their decoded definitions. The write side extends these classes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/Catalog.h"
#include "jet/Format.h"
#include "jet/Header.h"
#include "jet/Jet.h"
#include "jet/Pager.h"
#include "jet/RowCodec.h"
#include "jet/TableDefinition.h"

namespace jet {

class DatabaseImpl;

class TableImpl : public Table {
public:
    TableImpl(DatabaseImpl& db, std::shared_ptr<TableLayout> layout);

    const TableDef& def() const override { return m_layout->def; }
    Result<std::unique_ptr<Cursor>> scan() override;
    Result<Row> read(RowId id) override;

    Result<RowId> insert(const NewRow& values) override;
    Status update(RowId id, const Row& values) override;
    Status remove(RowId id) override;
    Result<std::vector<RowId>> seekEqual(int indexNumber, const std::vector<Value>& key) override;
    Result<std::vector<RowId>> seekRange(int indexNumber, const std::vector<Value>& low, bool lowInclusive,
                                         const std::vector<Value>& high, bool highInclusive) override;
    Status addColumn(const ColumnSpec& column) override;

    DatabaseImpl& database() { return m_db; }
    const TableLayout& layout() const { return *m_layout; }
    std::shared_ptr<TableLayout> layoutPtr() const { return m_layout; }
    // Data pages of the table in scan order: the pages its usage map marks that are data pages it owns.
    Result<std::vector<uint32_t>> dataPages();
    // A decoder for this table's rows.
    RowDecoder decoder();

private:
    DatabaseImpl& m_db;
    std::shared_ptr<TableLayout> m_layout;
};

class DatabaseImpl : public Database {
public:
    static Result<std::unique_ptr<DatabaseImpl>> openFile(const std::string& path, const OpenOptions& options);

    const std::string& path() const override { return m_pager->path(); }
    const DatabaseInfo& info() const override { return m_header.info; }
    bool readOnly() const override { return m_pager->readOnly(); }

    Result<std::vector<std::string>> tableNames(bool includeSystem = false) override;
    Result<Table*> table(std::string_view name) override;
    Result<Table*> createTable(const TableSpec& spec) override;

    Status begin() override;
    Status commit() override;
    Status rollback() override;
    bool inTransaction() const override { return false; }
    Status autoCommit() override { return Status::ok(); }
    Result<CheckReport> check() override;

    Pager& pager() { return *m_pager; }
    const Format& format() const { return *m_header.format; }
    const Header& header() const { return m_header; }
    // Code page used for Jet 3 text.
    uint16_t textCodePage() const { return m_textCodePage; }
    const std::vector<CatalogEntry>& catalog() const { return m_catalog; }
    // Re-reads the catalog and drops cached table objects (after the catalog changed).
    Status reloadCatalog();
    // The table whose definition starts on `page`, loaded on first use.
    Result<TableImpl*> tableAt(uint32_t page, const CatalogEntry* entry);

private:
    DatabaseImpl() = default;
    void applyProperties(TableLayout& layout, const CatalogEntry& entry) const;

    std::unique_ptr<Pager> m_pager;
    Header m_header;
    uint16_t m_textCodePage = 0;
    std::vector<CatalogEntry> m_catalog;
    std::map<uint32_t, std::unique_ptr<TableImpl>> m_tables;  // by definition page
};

}  // namespace jet
