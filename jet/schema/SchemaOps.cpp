// Creating tables and adding columns on an open database: the definition pages through the page writer and the
// allocator, the catalog row through MSysObjects' own table, then the cached catalog and table kept in step.
#include <algorithm>
#include <cctype>

#include "jet/db/DatabaseImpl.h"
#include "jet/file/PageWriter.h"
#include "jet/row/Text.h"
#include "jet/schema/CatalogNames.h"
#include "jet/schema/PropertyBlob.h"
#include "jet/schema/SchemaEditor.h"
#include "jet/space/PageAllocator.h"

namespace jet {

namespace {

// The page layer of an open database as the schema code sees it.
class EnginePages : public schema::SchemaPages {
public:
    // The info is copied once; a zero code page in it is replaced by the database's text code
    // page, so schema code always gets the code page text is stored in.
    explicit EnginePages(DatabaseImpl& db) : m_db(db) {
        m_info = db.info();
        if (m_info.codePage == 0) m_info.codePage = db.textCodePage();
    }
    const DatabaseInfo& info() const override { return m_info; }
    uint16_t textCodePage() const override { return m_db.textCodePage(); }
    // Reads go straight to the pager; writes below go through the page writer's modify, and new
    // pages come from the page allocator.
    Result<Bytes> readPage(uint32_t page) override {
        auto p = m_db.pager().page(page);
        if (!p) return p.status();
        return (*p)->bytes;
    }
    Status writePage(uint32_t page, const Bytes& data) override {
        auto p = m_db.writer().modify(page);
        if (!p) return p.status();
        (*p)->bytes = data;
        return Status::ok();
    }
    Result<uint32_t> allocatePage() override {
        auto p = m_db.allocator().allocate();
        if (!p) return p.status();
        return (*p)->number;
    }

private:
    DatabaseImpl& m_db;
    DatabaseInfo m_info;
};

// Failures found before anything was written need no undo.
bool beforeAnyWrite(const Status& s) {
    return s.code() == StatusCode::InvalidArgument || s.code() == StatusCode::Constraint;
}

}  // namespace

Result<Table*> DatabaseImpl::createTable(const TableSpec& spec) {
    JET_TRY(schema::validateTableSpec(spec));
    // The duplicate check runs before beginChange: a name already used by a table (compared with
    // sameName) fails without opening a change.
    for (const auto& e : m_catalog)
        if (e.isTable() && sameName(e.name, spec.name))
            return Status::invalidArgument("Table '" + spec.name + "' already exists.", 3010);
    JET_TRY(beginChange());
    EnginePages io(*this);
    auto stored = schema::writeNewTable(io, spec);
    // pages[0] is the first definition page: the catalog row points to it, and cached tables are
    // keyed by it.
    if (!stored) return beforeAnyWrite(stored.status()) ? stored.status() : failChange(stored.status());
    std::vector<ColumnDef> columns;
    for (const auto& c : stored->layout.columns) columns.push_back(c.def);
    noteSchemaChange();
    EngineWrite engine(*this);
    // The catalog row is written while the EngineWrite guard lives; the cached catalog gets the
    // entry only after that write succeeded.
    auto entry = schema::addCatalogEntry(*this, spec.name, stored->pages[0], columns);
    if (!entry) return failChange(entry.status());
    m_catalog.push_back(std::move(*entry));
    JET_TRY(endChange());
    return table(spec.name);
}

// The column goes into the definition pages first, then into the catalog row, and the cached
// definition is re-read last; required, zero-length and default settings are not part of what the
// pages give back, so they are carried over by hand.
Status TableImpl::addColumn(const ColumnSpec& column) {
    JET_TRY(m_db.beginChange());
    const uint32_t page = def().definitionPage;
    EnginePages io(m_db);
    auto added = schema::writeNewColumn(io, page, column);
    if (!added) return beforeAnyWrite(added.status()) ? added.status() : m_db.failChange(added.status());
    m_db.noteSchemaChange();
    ColumnDef withProperties = *added;
    withProperties.required = column.required;
    withProperties.allowZeroLength = column.allowZeroLength;
    withProperties.defaultValue = column.defaultValue;
    DatabaseImpl::EngineWrite engine(m_db);
    Status s = schema::addColumnToCatalog(m_db, page, withProperties);
    if (!s) return m_db.failChange(s);
    // The cached definition is re-read in place: table objects handed out keep referring to it.
    std::vector<ColumnDef> before = def().columns;
    // With no catalog entry, reloadDefinition keeps the name and system flag and applies no
    // property blob, so every column comes back without its settings; the loop below restores them
    // by column number, and a number missing from the snapshot is the new column.
    Status r = reloadDefinition(nullptr);
    if (!r) return m_db.failChange(r);
    for (auto& c : m_layout->def.columns) {
        auto old = std::find_if(before.begin(), before.end(), [&](const ColumnDef& b) { return b.number == c.number; });
        if (old != before.end()) {
            c.required = old->required;
            c.allowZeroLength = old->allowZeroLength;
            c.defaultValue = old->defaultValue;
        } else if (c.number == withProperties.number) {
            c.required = withProperties.required;
            c.allowZeroLength = withProperties.allowZeroLength;
            c.defaultValue = withProperties.defaultValue;
        }
    }
    return m_db.endChange();
}

// A null `entry` keeps the cached name and system flag and skips the property blob; refreshSchema
// passes the catalog row so both come from it.
Status TableImpl::reloadDefinition(const CatalogEntry* entry) {
    const uint32_t page = def().definitionPage;
    auto fresh = readTableDefinition(m_db.pager(), m_db.format(), page, m_db.textCodePage());
    if (!fresh) return fresh.status();
    const std::string name = entry ? entry->name : def().name;
    const bool system = entry ? entry->isSystem() : def().system;
    // Index upkeep refers to the definition; it is rebuilt on next use.
    m_indexes.reset();
    m_indexIo.reset();
    *m_layout = std::move(**fresh);
    m_layout->def.name = name;
    m_layout->def.system = system;
    if (entry && !entry->lvProp.empty()) {
        auto blob = PropertyBlob::decode(m_db.info().version, entry->lvProp);
        if (blob) applyColumnProperties(m_db.info().version, *blob, m_layout->def);
    }
    return refreshCounters();
}

Status DatabaseImpl::refreshSchema() {
    m_schemaChanged = false;
    // Each table is moved back only when the catalog reloaded, a table row still names its page
    // (or it is the catalog itself), the page lies inside the file and its definition re-reads; a
    // failed catalog reload retires every table.
    auto kept = std::move(m_tables);
    m_tables.clear();
    Status s = reloadCatalog();
    for (auto& [page, table] : kept) {
        const CatalogEntry* entry = nullptr;
        for (const auto& e : m_catalog)
            if (e.isTable() && e.definitionPage() == page) entry = &e;
        if (s && (entry || page == kCatalogPage) && page < m_pager->pageCount() && table->reloadDefinition(entry)) {
            m_tables[page] = std::move(table);
            continue;
        }
        // A table whose creation was undone: its object stays alive for whoever holds it.
        m_retiredTables.push_back(std::move(table));
    }
    return s;
}

}  // namespace jet
