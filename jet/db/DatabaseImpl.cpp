/*
 * Opens a Jet database file and reads its tables. Opening a file takes the file lock, recovers the
 * journal, opens the pager, reads the header, checks the password, picks a text code page, loads
 * the catalog and then opens the write side, in that order. The catalog is loaded by scanning the
 * catalog table's own rows. Table objects are built on first use from their definition page and
 * cached by that page in m_tables. Rows are reached either by a full scan or by RowId; both skip
 * any page that is not a data page owned by the table's definition page.
 */
#include "jet/db/DatabaseImpl.h"

#include "jet/row/Text.h"
#include "jet/schema/PropertyBlob.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

// Full scan: data pages in usage-map order, rows in slot order, forwarded rows followed, deleted rows skipped.
class ScanCursor : public Cursor {
public:
    // The page list is taken by value and fixed at creation, and one decoder is built for the
    // whole scan.
    ScanCursor(TableImpl& table, std::vector<uint32_t> pages)
        : m_table(table),
          m_pager(table.database().pager()),
          m_format(table.database().format()),
          m_pages(std::move(pages)),
          m_decoder(table.decoder()) {}

    // m_page being null means the next listed page must be loaded; pages that fail the type or
    // owner check are skipped without an error, and false is returned once the list runs out.
    Result<bool> next() override {
        for (;;) {
            if (!m_page) {
                if (m_pageIndex >= m_pages.size()) return false;
                auto pg = m_pager.page(m_pages[m_pageIndex++]);
                JET_TRY(pg);
                // The map may mark pages that are not (or no longer) this table's data pages.
                ByteView v = (*pg)->view();
                if (v.u8(0) != kPageData || v.u32(m_format.dataOwner) != m_table.def().definitionPage) continue;
                m_page = *pg;
                auto n = slotCount(m_pager, m_format, *m_page);
                JET_TRY(n);
                m_slotCount = *n;
                m_slot = 0;
            }
            // Dropping the page reference makes the next pass of the loop load the following
            // listed page.
            if (m_slot >= m_slotCount) {
                m_page.reset();
                continue;
            }
            uint16_t slot = m_slot++;
            auto loc = locateRow(m_pager, m_format, *m_page, slot);
            JET_TRY(loc);
            if (loc->deleted) continue;
            // resolve may point holder at another page when the row is forwarded, so a copy is
            // passed; m_page stays on the slot's page for the RowId and the remaining slots.
            PageRef holder = m_page;
            auto at = m_decoder.resolve(*loc, holder);
            JET_TRY(at);
            JET_TRY(m_decoder.decode(*holder, *at, m_row));
            // The id names the row's own slot, not the place its forwarded bytes were decoded
            // from.
            m_id = RowId{m_page->number, slot};
            return true;
        }
    }
    RowId rowId() const override { return m_id; }
    const Row& row() const override { return m_row; }

private:
    TableImpl& m_table;
    Pager& m_pager;
    const Format& m_format;
    std::vector<uint32_t> m_pages;
    size_t m_pageIndex = 0;
    PageRef m_page;
    uint16_t m_slot = 0, m_slotCount = 0;
    RowDecoder m_decoder;
    Row m_row;
    RowId m_id;
};

}  // namespace

// ---- TableImpl ----

TableImpl::TableImpl(DatabaseImpl& db, std::shared_ptr<TableLayout> layout) : m_db(db), m_layout(std::move(layout)) {}

// Builds a fresh decoder on each call, using the database's chosen text code page rather than the
// header's.
RowDecoder TableImpl::decoder() { return RowDecoder(m_db.pager(), m_db.format(), *m_layout, m_db.textCodePage()); }

// Applies the same page filter as the scan cursor, but reads every marked page up front: a map
// marking pages 5 and 9, where 9 is an index page, yields just {5}.
Result<std::vector<uint32_t>> TableImpl::dataPages() {
    auto pages = readUsageMap(m_db.pager(), m_db.format(), m_layout->ownedPages);
    JET_TRY(pages);
    std::vector<uint32_t> out;
    out.reserve(pages->size());
    const Format& f = m_db.format();
    for (uint32_t p : *pages) {
        auto pg = m_db.pager().page(p);
        JET_TRY(pg);
        ByteView v = (*pg)->view();
        if (v.u8(0) == kPageData && v.u32(f.dataOwner) == m_layout->def.definitionPage) out.push_back(p);
    }
    return out;
}

// The usage map is read once here, so the cursor only visits pages that were marked when it was
// created.
Result<std::unique_ptr<Cursor>> TableImpl::scan() {
    auto pages = readUsageMap(m_db.pager(), m_db.format(), m_layout->ownedPages);
    JET_TRY(pages);
    return std::unique_ptr<Cursor>(new ScanCursor(*this, std::move(*pages)));
}

Result<Row> TableImpl::read(RowId id) {
    Pager& pager = m_db.pager();
    const Format& f = m_db.format();
    // Page 0 and numbers past the file's end are refused with 3167 before any page is read.
    if (id.page == 0 || id.page >= pager.pageCount())
        return Status::notFound("no row at page " + std::to_string(id.page), 3167);
    auto pg = pager.page(id.page);
    JET_TRY(pg);
    PageRef page = *pg;
    ByteView v = page->view();
    if (v.u8(0) != kPageData || v.u32(f.dataOwner) != m_layout->def.definitionPage)
        return Status::notFound("page " + std::to_string(id.page) + " holds no rows of '" + m_layout->def.name + "'",
                                3167);
    auto n = slotCount(pager, f, *page);
    JET_TRY(n);
    // The slot is range-checked against the page's slot count before locateRow reads it.
    if (id.slot >= *n) return Status::notFound("no row " + std::to_string(id.slot), 3167);
    auto loc = locateRow(pager, f, *page, id.slot);
    JET_TRY(loc);
    if (loc->deleted) return Status::notFound("Record is deleted.", 3167);
    RowDecoder dec = decoder();
    // For a forwarded row, resolve may move page to the page holding the bytes, which decode then
    // reads.
    auto at = dec.resolve(*loc, page);
    JET_TRY(at);
    Row row;
    JET_TRY(dec.decode(*page, *at, row));
    return row;
}

// ---- DatabaseImpl ----

Result<std::unique_ptr<Database>> Database::open(const std::string& path, const OpenOptions& options) {
    auto db = DatabaseImpl::openFile(path, options);
    JET_TRY(db);
    return std::unique_ptr<Database>(std::move(*db));
}

Result<std::unique_ptr<DatabaseImpl>> DatabaseImpl::openFile(const std::string& path, const OpenOptions& options) {
    std::unique_ptr<DatabaseImpl> db(new DatabaseImpl);
    file::Env& env = file::Env::orDefault(options.env);
    // A file without write permission opens for reading, even for a user the system would let write it.
    const bool readOnly = options.readOnly || env.writeProtected(path);
    // A missing path is reported as 3024 before any lock is taken.
    if (!env.exists(path)) return Status::notFound("Could not find file '" + path + "'.", 3024);
    // Readers share the file and keep an exclusive user out, and the reverse; the journal is only looked at by a
    // user that holds its lock.
    auto lock = readOnly ? LockFile::acquireShared(path, options.lockWaitMs, env) : LockFile::acquire(path, env);
    JET_TRY(lock);
    db->m_lock = std::move(*lock);
    // The journal is replayed while the lock is held and before the pager opens, so the pager
    // reads the recovered file.
    JET_TRY(recoverJournal(env, path, readOnly));
    auto pager = Pager::open(path, readOnly, options.cachePages, &env);
    JET_TRY(pager);
    db->m_pager = std::move(*pager);
    auto header = readHeader(*db->m_pager);
    JET_TRY(header);
    db->m_header = std::move(*header);
    JET_TRY(checkPassword(db->m_header, options.password));
    // A textCodePage of 0 in the options means the code page stored in the header.
    db->m_textCodePage = options.textCodePage != 0 ? options.textCodePage : db->m_header.info.codePage;
    JET_TRY(db->reloadCatalog());
    JET_TRY(db->openWriteSide(path));
    return db;
}

Status DatabaseImpl::reloadCatalog() {
    // Cached table objects are destroyed here; tableAt builds them again from their definition
    // pages on next use.
    m_tables.clear();
    m_catalog.clear();
    auto layout = readTableDefinition(*m_pager, format(), kCatalogPage, m_textCodePage);
    if (!layout.isOk()) {
        // Page 2 of every Jet file holds the catalog; a file without it is not a usable database.
        return Status(StatusCode::Corruption, layout.status().message(), 3343);
    }
    (*layout)->def.name = catalog::kObjects;
    (*layout)->def.system = true;
    const TableDef& def = (*layout)->def;
    // Only Id, Name, Type and Flags are required; a missing ParentId or LvProp column gives -1,
    // which intOf reads as 0 and the property check skips.
    int cId = def.findColumn(catalog::kId), cParent = def.findColumn(catalog::kParentId),
        cName = def.findColumn(catalog::kName), cType = def.findColumn(catalog::kType),
        cFlags = def.findColumn(catalog::kFlags), cProp = def.findColumn(catalog::kLvProp);
    if (cId < 0 || cName < 0 || cType < 0 || cFlags < 0)
        return Status(StatusCode::Corruption, "'" + path() + "': the catalog lacks its Id, Name, Type or Flags column",
                      3343);
    auto owned = std::make_unique<TableImpl>(*this, *layout);
    TableImpl* objects = owned.get();
    // Registering the catalog table under its definition page lets tableAt hand out this same
    // object instead of reading page 2 again.
    m_tables[kCatalogPage] = std::move(owned);
    auto cur = objects->scan();
    JET_TRY(cur);
    for (;;) {
        auto more = (*cur)->next();
        JET_TRY(more);
        if (!*more) break;
        const Row& r = (*cur)->row();
        CatalogEntry e;
        // Yields 0 for an absent column or for a value that is not an integer, such as a null.
        auto intOf = [&](int c) -> int64_t { return c >= 0 && r[size_t(c)].isInt() ? r[size_t(c)].asInt() : 0; };
        e.id = int32_t(intOf(cId));
        e.parentId = int32_t(intOf(cParent));
        if (r[size_t(cName)].isText()) e.name = r[size_t(cName)].asText();
        // Only the low seven bits are kept, so a stored type of 0x81 becomes 1.
        e.type = int(intOf(cType) & 0x7F);
        e.flags = uint32_t(intOf(cFlags));
        if (cProp >= 0 && r[size_t(cProp)].isBytes()) e.lvProp = r[size_t(cProp)].asBytes();
        m_catalog.push_back(std::move(e));
    }
    return Status::ok();
}

Result<std::vector<std::string>> DatabaseImpl::tableNames(bool includeSystem) {
    std::vector<std::string> names;
    for (const auto& e : m_catalog)
        if (e.isTable() && (includeSystem || !e.isSystem())) names.push_back(e.name);
    return names;
}

Result<Table*> DatabaseImpl::table(std::string_view name) {
    for (const auto& e : m_catalog) {
        // Names are compared with sameName, and the first matching table entry wins.
        if (!e.isTable() || !sameName(e.name, name)) continue;
        auto t = tableAt(e.definitionPage(), &e);
        JET_TRY(t);
        return static_cast<Table*>(*t);
    }
    return Status::notFound("The Microsoft Jet database engine cannot find the input table or query '" +
                                std::string(name) + "'.  Make sure it exists and that its name is spelled correctly.",
                            3078);
}

Result<TableImpl*> DatabaseImpl::tableAt(uint32_t page, const CatalogEntry* entry) {
    auto it = m_tables.find(page);
    // On a cache hit the entry argument is ignored, so the name and properties set at first load
    // stay.
    if (it != m_tables.end()) return it->second.get();
    auto layout = readTableDefinition(*m_pager, format(), page, m_textCodePage);
    JET_TRY(layout);
    // Without an entry, the layout keeps what readTableDefinition produced and gets no column
    // properties.
    if (entry) {
        (*layout)->def.name = entry->name;
        (*layout)->def.system = entry->isSystem();
        applyProperties(**layout, *entry);
    }
    auto t = std::make_unique<TableImpl>(*this, *layout);
    TableImpl* raw = t.get();
    m_tables[page] = std::move(t);
    return raw;
}

void DatabaseImpl::applyProperties(TableLayout& layout, const CatalogEntry& entry) const {
    // An empty property blob leaves the column defaults untouched.
    if (entry.lvProp.empty()) return;
    auto blob = PropertyBlob::decode(format().version, entry.lvProp);
    // Properties are advisory: a damaged list leaves the defaults.
    if (blob.isOk()) applyColumnProperties(format().version, *blob, layout.def);
}

}  // namespace jet
