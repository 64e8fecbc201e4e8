// The concrete engine objects behind jet/Jet.h: a database over a Pager with its header and catalog, and
// tables over their decoded definitions. The write side extends these classes.
// Format: docs/format.md, "Natural order", "Damaged files".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jet/Format.h"
#include "jet/Jet.h"
#include "jet/file/Header.h"
#include "jet/file/Journal.h"
#include "jet/file/LockFile.h"
#include "jet/file/PageWriter.h"
#include "jet/file/Pager.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/index/IndexUpkeep.h"
#include "jet/row/RowCodec.h"
#include "jet/schema/Catalog.h"
#include "jet/schema/TableDefinition.h"
#include "jet/space/PageAllocator.h"

#include <chrono>

namespace jet {

class DatabaseImpl;

class TableImpl : public Table {
public:
    TableImpl(DatabaseImpl& db, std::shared_ptr<TableLayout> layout);
    ~TableImpl() override;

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

    // Write side (TableWriter.cpp, IndexUpkeep.cpp).
    // Index upkeep of this table; null when it has no index.
    index::IndexMaintenance* indexes();
    // The long-value rows that the live row at `id` uses (for the integrity check).
    Result<std::vector<RowPointer>> longValueRowsOf(RowId id);
    // Re-reads the row count and autonumber counter after a rollback.
    Status refreshCounters();
    // Re-reads the definition in place after the table's schema changed (SchemaOps.cpp); `entry` gives the
    // name and the column properties when not null.
    Status reloadDefinition(const CatalogEntry* entry);
    // The integrity check of the long-value columns' page maps (LongValueMaps.cpp): every page a value lies on is in
    // its column's map, the maps list long-value pages of one column only, the free maps lie inside the used ones.
    Status verifyLongValueMaps(const std::string& where, std::vector<std::string>& problems);

private:
    struct StoredRow {
        RowLocation header;  // the row's own slot
        RowLocation data;    // where its bytes are (the same slot unless forwarded)
        Row values;
        Bytes bytes;
        RowFields fields;
    };
    Result<StoredRow> locateStored(RowId id);
    Result<Row> completeRow(const NewRow& values, bool forInsert, const Row* oldRow);
    Status writeCounters(int rowDelta, const Row* inserted);
    // The highest value of an autonumber column (0 when no row holds a positive one): through an index on the
    // column when there is one, else by a scan.
    Result<int64_t> highestAutoNumber(size_t column);
    // Moves the autonumber seed past the column's highest value, so that a generated number never collides.
    Status settleAutoNumberSeed(size_t column);
    Result<Page*> pageForRow(size_t length);
    Status freeLongValues(const uint8_t* row, size_t length, const RowFields& fields);
    // The long-value rows (single rows and every row of a chain) that a stored row's memo and OLE fields use.
    struct LongValueRow {
        RowPointer at;
        uint16_t column;  // ColumnDef::number
    };
    Status longValueRows(const uint8_t* row, size_t length, const RowFields& fields, std::vector<LongValueRow>& out);
    Status offerPage(uint32_t page);
    bool growInPlace(RowId id, const RowLocation& at, const Bytes& bytes);
    Status retireMovedBytes(const StoredRow& stored);
    // Refuses a change of a system table's rows made outside the engine's own calls.
    Status permitted(const char* refusal, int number) const;

    uint32_t m_insertPage = 0;   // data page that takes new rows
    bool m_seedSettled = false;  // the autonumber seed has been checked against the rows (since the last reload)
    std::map<uint16_t, uint32_t> m_longValuePages;  // per long-value column, the page that takes new values
    std::unique_ptr<TableIndexIo> m_indexIo;
    std::unique_ptr<index::IndexMaintenance> m_indexes;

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
    bool inTransaction() const override { return m_inTransaction; }
    Status autoCommit() override;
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

    // Write side (DatabaseWriter.cpp).
    ~DatabaseImpl() override;
    PageWriter& writer() { return *m_writer; }
    PageAllocator& allocator() { return *m_allocator; }
    // Around each row change: beginChange() refuses writing to a read-only file; endChange() commits when outside
    // an explicit transaction and the last commit is old enough; failChange() undoes a change that failed half-way
    // (everything since the last commit) and returns the failure.
    Status beginChange();
    Status endChange();
    Status failChange(Status failure);
    // Commits pending changes made outside an explicit transaction now.
    Status flush();
    // Schema side (SchemaOps.cpp): a table was created or altered since the last commit; a rollback then re-reads
    // the catalog and the cached definitions (table objects handed out stay valid).
    void noteSchemaChange() { m_schemaChanged = true; }
    Status refreshSchema();
    // The system tables take rows only from the engine's own calls (tables and columns created, their access
    // entries): a scope of this kind marks such a call; outside one, changing a system table's rows is refused with
    // the engine's no-permission errors (3107 add, 3108 edit, 3109 delete).
    class EngineWrite {
    public:
        explicit EngineWrite(DatabaseImpl& db) : m_db(db) { ++m_db.m_engineWrites; }
        ~EngineWrite() { --m_db.m_engineWrites; }
        EngineWrite(const EngineWrite&) = delete;
        EngineWrite& operator=(const EngineWrite&) = delete;

    private:
        DatabaseImpl& m_db;
    };
    bool engineWriting() const { return m_engineWrites > 0; }
    // Referential integrity of the relationships the file defines (3200 / 3201).
    Status checkRelations(TableImpl& table, const Row* oldRow, const Row* newRow);

private:
    DatabaseImpl() = default;
    void applyProperties(TableLayout& layout, const CatalogEntry& entry) const;
    struct Relation {
        std::string name, primary, foreign;
        std::vector<std::string> primaryColumns, foreignColumns;
        bool cascadeUpdate = false, cascadeDelete = false;
    };
    Status loadRelations();
    // The integrity check's look at the catalog (Check.cpp).
    bool definitionPresent(const CatalogEntry& entry, const std::set<uint32_t>& freePages);
    void verifyCatalog(const std::set<uint32_t>& freePages, std::vector<std::string>& problems);
    Result<std::vector<RowId>> findRows(TableImpl& table, const std::vector<int>& columns,
                                        const std::vector<Value>& key);
    static Status recoverJournal(file::Env& env, const std::string& path, bool readOnly);
    static Journal::Identity identityOf(const Header& header);
    Status openWriteSide(const std::string& path);
    Status commitPending();
    Status rollbackPending();

    std::unique_ptr<Pager> m_pager;
    Header m_header;
    uint16_t m_textCodePage = 0;
    std::vector<CatalogEntry> m_catalog;
    std::map<uint32_t, std::unique_ptr<TableImpl>> m_tables;  // by definition page
    std::unique_ptr<LockFile> m_lock;
    std::unique_ptr<PageWriter> m_writer;
    std::unique_ptr<PageAllocator> m_allocator;
    bool m_inTransaction = false;
    bool m_schemaChanged = false;
    std::vector<std::unique_ptr<TableImpl>> m_retiredTables;  // created by an undone change, kept for their users
    int m_engineWrites = 0;
    int m_cascadeDepth = 0;                            // cascaded changes under way: they never commit by themselves
    const Relation* m_cascading = nullptr;             // a key update being carried to the referencing rows
    std::optional<std::vector<Relation>> m_relations;  // enforced relationships, read on first use
    std::chrono::steady_clock::time_point m_lastCommit;
};

}  // namespace jet
