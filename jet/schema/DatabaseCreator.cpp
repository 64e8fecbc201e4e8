// New database files. Layout: docs/format.md, "Header page", "A new database".
#include "jet/schema/DatabaseCreator.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

#include "jet/Coding.h"
#include "jet/file/Env.h"
#include "jet/file/Header.h"
#include "jet/file/Rc4.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/row/Text.h"
#include "jet/schema/AccessControl.h"
#include "jet/schema/CatalogNames.h"
#include "jet/schema/PropertyBlob.h"
#include "jet/schema/SchemaLayout.h"

namespace jet {

namespace {

using schema::ColumnLayout;
using schema::TableLayout;

// ---- header page ------------------------------------------------------------------------------------------

Result<Bytes> headerPage(const CreateOptions& o, DateTime created) {
    // Jet 4 and Jet 3 differ below in where the date, sort order and password mask go, and in how
    // many bytes the masking pass covers.
    const bool jet4 = o.version == JetVersion::Jet4;
    const size_t ps = schema::formatSizes(o.version).pageSize;
    Bytes p(ps, 0);
    const char* id = "Standard Jet DB";
    p[1] = 0x01;
    std::memcpy(&p[4], id, std::strlen(id));
    p[0x14] = jet4 ? 0x01 : 0x00;
    // Fixed words at the start of the masked area, as the engine writes them.
    const uint8_t lead[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                            0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    // Everything copied into the masked area before the cipher pass runs is enciphered with it, so
    // these words are stored enciphered, not as they read here.
    std::memcpy(&p[kHeaderMaskedOffset], lead, sizeof lead);
    put16(p, 0x3C, 1252);  // code page
    put32(p, 0x3E, 0);     // database key: pages are not encoded

    // The password in the file's encoding (Jet 3: code page 1252): one it cannot hold is refused, not stored
    // altered.
    auto stored = encodeText(o.version, o.password, false, 1252);
    // The encoding can fail (for example, a character the code page lacks); that is reported with
    // code 3031 rather than storing a substituted password.
    if (!stored) return Status::invalidArgument("Not a valid password.", 3031);
    Bytes password = std::move(*stored);
    const size_t room = jet4 ? 40 : 20;
    // The limit applies to the encoded bytes, not to characters: 40 bytes for Jet 4, 20 for Jet 3.
    if (password.size() > room) return Status::invalidArgument("Not a valid password.", 3031);
    if (!password.empty()) std::memcpy(&p[0x42], password.data(), password.size());  // no password: nothing to copy
    if (jet4) {
        // The creation date is stored as a double count of days; the same value seeds the password
        // mask below, so a reader needs both to recover the password.
        putLe<double>(p, kHeaderCreated, created.days);
        put16(p, 0x6E, o.sortOrder);
        p[0x6E + 3] = uint8_t(o.sortVersion);
        // The mask is the creation date's whole days cut to a 32-bit integer, written as 4
        // little-endian bytes.
        Bytes mask = leBytes<uint32_t>(uint32_t(int32_t(created.days)));
        // The mask repeats every 4 bytes over all 40 bytes of room, including unused zero bytes
        // after a short password. For example, byte 6 is XORed with mask byte 2. This must happen
        // before the cipher pass below, which then covers the result.
        for (size_t k = 0; k < room; ++k) p[0x42 + k] ^= mask[k % 4];
        // Version stamp after the masked area.
        const uint8_t tail[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
        std::memcpy(&p[kHeaderMaskedOffset + 128], tail, sizeof tail);
    } else {
        put16(p, 0x38, 1);
        put16(p, 0x3A, o.sortOrder);
    }
    // The fixed-key RC4 pass runs last over the masked area, 128 bytes for Jet 4 and 126 for Jet
    // 3. Any write into that range after this call would be stored in plain form.
    rc4Apply(kHeaderMaskKey, &p[kHeaderMaskedOffset], jet4 ? 128 : 126);
    // The table of ones the engine keeps in the last 512 bytes of the header page.
    const size_t table = ps - 512;
    p[table] = 0x01;
    p[table + 1] = 0x01;
    for (size_t k = table + 3; k < ps; k += 2) p[k] = 0x01;
    return p;
}

// ---- system tables -----------------------------------------------------------------------------------------

struct SysColumn {
    // SysColumn describes one column of a system table. The order of the list gives each column
    // its number, which SysIndex refers to.
    const char* name;
    ColumnType type;
    uint8_t flags;    // as stored; fixed bit included
    // Only layoutOf doubles this length, and only for Jet 4.
    uint16_t length;  // Jet 3 bytes; Jet 4 doubles text and binary of system tables
};

// SysIndex describes one index of a system table. `number` is both its logical number and the
// position of its physical index once they are sorted.
struct SysIndex {
    const char* name;
    uint32_t number;
    // Column numbers are positions in the table's column list. For example, {1, 2} in MSysObjects
    // is ParentId then Name.
    std::vector<std::pair<uint16_t, bool>> columns;  // column number, ascending
    uint8_t flags;
    uint8_t type;
};

struct SysTable {
    const char* name;
    bool engineTable;  // the engine's own tables; otherwise the front end's
    // These flags say which file versions get the table; buildNewDatabase drops the table when the
    // flag for the version being built is false.
    bool jet3, jet4;
    std::vector<SysColumn> columns;
    std::vector<SysIndex> indexes;  // in the order their names sort
};

constexpr uint8_t F = 0x13, V = 0x12, B = 0x32;  // fixed, variable, owner-style binary (system tables)
constexpr auto L = ColumnType::Long, T = ColumnType::Text, M = ColumnType::Memo, O = ColumnType::LongBinary,
               Y = ColumnType::Binary, I = ColumnType::Integer, D = ColumnType::DateTime;

// The order matters. MSysObjects must stay first, since it gets page 2 and layouts[0]. MSysACEs
// must stay second, since buildNewDatabase reaches it at position 1 and asserts that it is there.
std::vector<SysTable> systemTables() {
    return {
        {catalog::kObjects,
         true,
         true,
         true,
         {{"Id", L, F, 4},
          {"ParentId", L, F, 4},
          {"Name", T, V, 255},
          {"Type", I, F, 2},
          {"DateCreate", D, F, 8},
          {"DateUpdate", D, F, 8},
          {"Owner", Y, B, 255},
          {"Flags", L, F, 4},
          {"Database", M, V, 0},
          {"Connect", M, V, 0},
          {"ForeignName", T, V, 255},
          {"RmtInfoShort", Y, V, 255},
          {"RmtInfoLong", O, V, 0},
          {"Lv", O, V, 0},
          {"LvProp", O, V, 0},
          {"LvModule", O, V, 0},
          {"LvExtra", O, V, 0}},
         {{"Id", 1, {{0, true}}, schema::kIndexUnique, schema::kIndexTypePrimary},
          {"ParentIdName", 0, {{1, true}, {2, true}}, schema::kIndexUnique, schema::kIndexTypeNormal}}},
        {catalog::kAces,
         true,
         true,
         true,
         {{"ObjectId", L, F, 4}, {"SID", Y, B, 255}, {"ACM", L, F, 4}, {"FInheritable", ColumnType::Boolean, F, 1}},
         {{"ObjectId", 0, {{0, true}}, schema::kIndexRequired, schema::kIndexTypeNormal}}},
        {catalog::kQueries,
         true,
         true,
         true,
         {{"ObjectId", L, F, 4},
          {"Attribute", ColumnType::Byte, F, 1},
          {"Order", Y, V, 255},
          {"Name1", T, V, 255},
          {"Name2", T, V, 255},
          {"Expression", M, V, 0},
          {"Flag", I, F, 2}},
         {{"ObjectIdAttribute",
           0,
           {{0, true}, {1, true}, {2, true}},
           schema::kIndexUnique,
           schema::kIndexTypePrimary}}},
        {catalog::kRelationships,
         true,
         true,
         true,
         {{"szRelationship", T, V, 255},
          {"grbit", L, F, 4},
          {"ccolumn", L, F, 4},
          {"icolumn", L, F, 4},
          {"szObject", T, V, 255},
          {"szColumn", T, V, 255},
          {"szReferencedObject", T, V, 255},
          {"szReferencedColumn", T, V, 255}},
         {{"szObject", 1, {{4, true}}, schema::kIndexIgnoreNulls, schema::kIndexTypeNormal},
          {"szReferencedObject", 2, {{6, true}}, schema::kIndexIgnoreNulls, schema::kIndexTypeNormal},
          {"szRelationship", 0, {{0, true}}, schema::kIndexIgnoreNulls, schema::kIndexTypeNormal}}},
        {catalog::kAccessObjects,
         false,
         false,
         true,
         {{"Data", ColumnType(0x11), 0x03, 3992}, {"ID", L, 0x02, 4}},
         {{"AOIndex", 0, {{1, true}}, schema::kIndexUnique | schema::kIndexRequired, schema::kIndexTypePrimary}}},
        {catalog::kModules2,
         false,
         true,
         false,
         {{"Name", T, 0x02, 255},
          {"Type", L, 0x02, 4},
          {"Version", L, 0x06, 4},
          {"ReplicationVersion", L, 0x02, 4},
          {"Flags", L, 0x02, 4},
          {"Module", O, 0x02, 0},
          {"Form", O, 0x02, 0},
          {"TypeInfo", O, 0x02, 0}},
         {{"Index1", 0, {{0, true}, {1, true}, {2, false}}, schema::kIndexRequired, schema::kIndexTypeNormal}}},
        {catalog::kModules, false, true, false, {{"__A__", T, 0x02, 255}}, {}},
    };
}

// Jet 4 has one more column in MSysQueries.
void versionColumns(JetVersion v, SysTable& t) {
    // The column is appended, so it takes the next column number after Flag.
    if (v == JetVersion::Jet4 && std::strcmp(t.name, catalog::kQueries) == 0) t.columns.push_back({"LvExtra", L, F, 4});
}

// layoutOf turns a SysTable into column layouts. It numbers columns in order and places fixed
// columns by running offsets and variable columns by running slots.
std::vector<ColumnLayout> layoutOf(JetVersion v, const SysTable& t, uint16_t sortOrder) {
    std::vector<ColumnLayout> out;
    uint16_t fixedAt = 0, varSlots = 0, n = 0;
    for (const auto& s : t.columns) {
        ColumnLayout c;
        c.def.name = s.name;
        c.def.type = s.type;
        c.def.number = n;
        c.def.flags = s.flags;
        c.def.fixed = (s.flags & schema::kColumnFixed) != 0;
        c.def.autoNumber = (s.flags & schema::kColumnAutoLong) != 0;
        c.def.length = s.length;
        // In Jet 4, engine tables double both Text and Binary lengths, while front-end tables
        // double only Text. For example, Name 255 becomes 510.
        if (v == JetVersion::Jet4 && t.engineTable && (s.type == T || s.type == Y))
            c.def.length = uint16_t(s.length * 2);
        if (v == JetVersion::Jet4 && !t.engineTable && s.type == T) c.def.length = uint16_t(s.length * 2);
        c.def.sortOrder = sortOrder;
        // Jet 3 columns record code page 1252; Jet 4 columns record 0.
        c.def.codePage = v == JetVersion::Jet3 ? 1252 : 0;
        // In Jet 4 every column of an engine table gets position 0; elsewhere the position is the
        // column number.
        c.position = v == JetVersion::Jet4 && t.engineTable ? 0 : n;
        if (c.def.fixed) {
            // A fixed column shares the current variable slot number without using it up. Only a
            // variable column advances varSlots.
            c.varIndex = varSlots;
            // Boolean columns get no fixed offset and take no fixed bytes. Other fixed columns are
            // laid end to end: a Long then an Integer sit at 0 and 4, leaving the next at 6.
            if (s.type != ColumnType::Boolean) {
                c.fixedOffset = fixedAt;
                fixedAt = uint16_t(fixedAt + c.def.length);
            }
        } else {
            c.varIndex = varSlots++;
        }
        out.push_back(std::move(c));
        ++n;
    }
    return out;
}

// ---- catalog rows ------------------------------------------------------------------------------------------

struct CatalogObject {
    // `id` is written to MSysObjects.Id. For tables it is the definition page number, which
    // CatalogEntry::definitionPage recovers from the low 24 bits.
    int32_t id;
    int32_t parentId;
    std::string name;
    int16_t type;
    int32_t flags;
    Bytes owner;
    // Only MSysDb gets a property list; for every other object LvProp stays null.
    std::optional<Bytes> lvProp;
};

// catalogRow builds one MSysObjects row from a CatalogObject. Fields are found by column name, and
// any column that is not set here stays null in the encoded row.
Result<Bytes> catalogRow(JetVersion v, const std::vector<ColumnLayout>& cols, const CatalogObject& o, DateTime now) {
    std::vector<std::optional<Bytes>> f(cols.size());
    auto at = [&](const char* name) -> std::optional<Bytes>& {
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].def.name == name) return f[i];
        // Reached only if a catalog name is missing from the layout; in builds without asserts it
        // falls back to the first field.
        assert(false);
        return f[0];
    };
    at(catalog::kId) = leBytes<uint32_t>(uint32_t(o.id));
    at(catalog::kParentId) = leBytes<uint32_t>(uint32_t(o.parentId));
    // The name is encoded in the version's text form and may fail; the failure goes back to the
    // caller unchanged.
    auto name = encodeText(v, o.name);
    if (!name) return name.status();
    at(catalog::kName) = std::move(*name);
    at(catalog::kType) = leBytes<uint16_t>(uint16_t(o.type));
    // DateCreate and DateUpdate both get the database's creation time.
    at(catalog::kDateCreate) = leBytes<double>(now.days);
    at(catalog::kDateUpdate) = leBytes<double>(now.days);
    at(catalog::kOwner) = o.owner;
    at(catalog::kFlags) = leBytes<uint32_t>(uint32_t(o.flags));
    if (o.lvProp) at(catalog::kLvProp) = schema::inlineLongValue(*o.lvProp);
    return schema::encodeRow(v, cols, f);
}

// Packs rows into as few data pages as they need, in order.
std::vector<std::vector<Bytes>> packRows(JetVersion v, const std::vector<Bytes>& rows) {
    std::vector<std::vector<Bytes>> pages;
    size_t used = 0;
    const size_t room = schema::dataPageCapacity(v);
    for (const auto& r : rows) {
        // Each row costs its own size plus 2 bytes. With 100 bytes of room, rows of 60 and 40 take
        // 62, then 62 + 42 = 104 > 100, so the second row opens a new page.
        if (pages.empty() || used + r.size() + 2 > room) {
            pages.emplace_back();
            used = 0;
        }
        pages.back().push_back(r);
        used += r.size() + 2;
    }
    return pages;
}

// Index pages of a file being built in memory; the system tables' indexes never need a second page.
class MemoryPages : public index::IndexPageIo {
public:
    MemoryPages(Bytes& file, uint32_t pageSize) : m_file(file), m_pageSize(pageSize) {}
    uint32_t pageSize() const override { return m_pageSize; }
    // readPage and writePage work directly on the caller's file buffer. A page past its end is
    // reported as corruption.
    Status readPage(uint32_t page, uint8_t* out) override {
        if ((size_t(page) + 1) * m_pageSize > m_file.size()) return Status::corruption("no such page");
        std::memcpy(out, m_file.data() + size_t(page) * m_pageSize, m_pageSize);
        return Status::ok();
    }
    Status writePage(uint32_t page, const uint8_t* data) override {
        if ((size_t(page) + 1) * m_pageSize > m_file.size()) return Status::corruption("no such page");
        std::memcpy(m_file.data() + size_t(page) * m_pageSize, data, m_pageSize);
        return Status::ok();
    }
    // Index maintenance can use only the leaves already laid out. If it needs another page, this
    // refusal ends the build.
    Result<uint32_t> allocatePage() override { return Status::notSupported("catalog index outgrows its page"); }
    Status freePage(uint32_t) override { return Status::notSupported("catalog index page release"); }

private:
    Bytes& m_file;
    uint32_t m_pageSize;
};

}  // namespace

// buildNewDatabase plans every page number first, then builds usage maps and definitions that
// point at those pages. It copies each page into one zero-filled image and finally feeds the
// catalog and ACE rows through index maintenance to fill the empty leaves.
Result<Bytes> buildNewDatabase(const CreateOptions& o, DateTime created) {
    const JetVersion v = o.version;
    const schema::FormatSizes fs = schema::formatSizes(v);
    const size_t ps = fs.pageSize;
    // A sort order of 0 means 1033 for the columns and the index maintenance below; headerPage is
    // given the options as they came in.
    const uint16_t sortOrder = o.sortOrder == 0 ? 1033 : o.sortOrder;

    auto header = headerPage(o, created);
    if (!header) return header.status();

    std::vector<SysTable> tables;
    for (auto& t : systemTables()) {
        // Tables not meant for this version are skipped before any page or catalog row is
        // assigned, so they leave no trace.
        if (v == JetVersion::Jet4 ? !t.jet4 : !t.jet3) continue;
        versionColumns(v, t);
        tables.push_back(std::move(t));
    }

    // Page plan: 0 header, 1 global usage map, then one definition page per table (MSysObjects first, at
    // page 2), the pages holding usage maps, one empty leaf per index, and MSysObjects' data pages.
    uint32_t next = 2;
    std::vector<uint32_t> tdefPage;
    // Definition pages are 2, 3, 4, … in table order, so MSysObjects is on page 2 and MSysACEs on
    // page 3.
    for (size_t i = 0; i < tables.size(); ++i) tdefPage.push_back(next++);

    std::vector<std::vector<ColumnLayout>> layouts;
    for (const auto& t : tables) layouts.push_back(layoutOf(v, t, sortOrder));

    // Catalog rows.
    const Bytes engineOwner = access::sid(v, access::Account::Engine),
                adminOwner = access::sid(v, access::Account::Admin);
    // The three fixed containers are children of the root and owned by the engine account.
    std::vector<CatalogObject> objects = {
        {catalog::kTablesContainerId,
         catalog::kRootId,
         "Tables",
         catalog::kTypeContainer,
         catalog::kFlagSystemObject,
         engineOwner,
         {}},
        {catalog::kDatabasesContainerId,
         catalog::kRootId,
         "Databases",
         catalog::kTypeContainer,
         catalog::kFlagSystemObject,
         engineOwner,
         {}},
        {catalog::kRelationshipsContainerId,
         catalog::kRootId,
         "Relationships",
         catalog::kTypeContainer,
         catalog::kFlagSystemObject,
         engineOwner,
         {}},
    };
    {
        PropertyBlob dbProps;
        PropertyBlock own;
        // The stored text depends only on the version.
        auto accessVersion = encodeText(v, v == JetVersion::Jet4 ? "08.50" : "07.53");
        if (!accessVersion) return accessVersion.status();
        own.properties.push_back({"AccessVersion", uint8_t(ColumnType::Text), false, std::move(*accessVersion)});
        dbProps.blocks.push_back(std::move(own));
        auto lvProp = dbProps.encode(v);
        if (!lvProp) return lvProp.status();
        objects.push_back({catalog::kMSysDbId, catalog::kDatabasesContainerId, "MSysDb", catalog::kTypeDatabase,
                           catalog::kFlagSystemObject, adminOwner, std::move(*lvProp)});
    }
    // Each table's catalog id is its definition page. Engine tables are marked as system objects
    // and owned by the engine; front-end tables are hidden-system and owned by Admin.
    for (size_t i = 0; i < tables.size(); ++i)
        objects.push_back({int32_t(tdefPage[i]),
                           catalog::kTablesContainerId,
                           tables[i].name,
                           catalog::kTypeTable,
                           tables[i].engineTable ? catalog::kFlagSystemObject : catalog::kFlagHiddenSystem,
                           tables[i].engineTable ? engineOwner : adminOwner,
                           {}});
    const char* containers[] = {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts", "SysRel"};
    // The remaining containers take ids upward from 0x80000000, so DataAccessPages is 0x80000000
    // and SysRel is 0x80000005. Their flags are 0.
    int32_t containerId = int32_t(0x80000000u);
    for (const char* c : containers)
        objects.push_back({containerId++, catalog::kRootId, c, catalog::kTypeContainer, 0, adminOwner, {}});

    std::vector<Bytes> catalogRows;
    for (const auto& obj : objects) {
        // layouts[0] is MSysObjects' layout because that table is first and kept for both
        // versions.
        auto row = catalogRow(v, layouts[0], obj, created);
        if (!row) return row.status();
        catalogRows.push_back(std::move(*row));
    }
    auto catalogPages = packRows(v, catalogRows);

    // Access-control entries of those objects, in MSysACEs (the second table).
    const size_t acesAt = 1;
    assert(std::strcmp(tables[acesAt].name, catalog::kAces) == 0);
    std::vector<std::pair<std::string, int32_t>> named;
    for (const auto& obj : objects) named.emplace_back(obj.name, obj.id);
    // newDatabaseEntries receives the objects as (name, id) pairs in catalog order.
    const std::vector<access::Entry> entries = access::newDatabaseEntries(v, named);
    std::vector<Bytes> aceRows;
    for (const auto& e : entries) {
        // Columns are matched by name; a column with no match would stay null.
        std::vector<std::optional<Bytes>> f(layouts[acesAt].size());
        for (size_t c = 0; c < f.size(); ++c) {
            const std::string& n = layouts[acesAt][c].def.name;
            if (n == catalog::kAceObjectId)
                f[c] = leBytes<uint32_t>(uint32_t(e.objectId));
            else if (n == catalog::kAceSid)
                f[c] = e.sid;
            else if (n == catalog::kAceRights)
                f[c] = leBytes<uint32_t>(uint32_t(e.rights));
            else if (n == catalog::kAceInheritable)
                f[c] = Bytes{uint8_t(e.inheritable ? 1 : 0)};
        }
        auto row = schema::encodeRow(v, layouts[acesAt], f);
        if (!row) return row.status();
        aceRows.push_back(std::move(*row));
    }
    auto acePages = packRows(v, aceRows);

    // Usage-map rows: per table its two maps, two per long-value column, one per index.
    struct MapRow {
        std::vector<uint32_t> pages;
    };
    std::vector<MapRow> maps;
    std::vector<TableLayout> defs(tables.size());
    std::vector<std::vector<uint32_t>> leafOf(tables.size());
    // A map row is 5 bytes plus the inline map. Dividing the page capacity by the row plus its 2
    // bytes of overhead gives how many fit per page.
    const uint32_t mapRowSize = 5 + fs.usageMapBytes;
    const uint32_t mapsPerPage = schema::dataPageCapacity(v) / (mapRowSize + 2);
    size_t mapCount = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        // This count must equal the number of newMap calls made later: two per table, two per
        // long-value column and one per index. Otherwise newMap would point past the map pages
        // reserved here.
        mapCount += 2 + tables[i].indexes.size();
        for (const auto& c : tables[i].columns)
            if (schema::isLongValue(c.type)) mapCount += 2;
    }
    // This is a rounded-up division: 25 maps at 10 per page need 3 pages.
    const uint32_t mapPages = uint32_t((mapCount + mapsPerPage - 1) / mapsPerPage);
    const uint32_t firstMapPage = next;
    next += mapPages;
    auto newMap = [&](std::vector<uint32_t> pages) {
        size_t k = maps.size();
        maps.push_back({std::move(pages)});
        // Map k goes to row k % mapsPerPage of page firstMapPage + k / mapsPerPage. With 10 per
        // page, map 13 is row 3 of the second map page. The page-filling loop further down writes
        // the maps in the same order.
        return schema::rowPointer(firstMapPage + uint32_t(k / mapsPerPage), uint8_t(k % mapsPerPage));
    };
    for (size_t i = 0; i < tables.size(); ++i)
        for (size_t k = 0; k < tables[i].indexes.size(); ++k) leafOf[i].push_back(next++);
    std::vector<uint32_t> catalogDataPages, aceDataPages;
    for (size_t k = 0; k < catalogPages.size(); ++k) catalogDataPages.push_back(next++);
    for (size_t k = 0; k < acePages.size(); ++k) aceDataPages.push_back(next++);
    const uint32_t pageCount = next;
    // The global map and each table's maps are inline, so the whole file must fit in their bits.
    // For example, 64 map bytes cover 512 pages.
    if (pageCount > fs.usageMapBytes * 8) return Status::notSupported("system tables outgrow an inline usage map");

    for (size_t i = 0; i < tables.size(); ++i) {
        const SysTable& t = tables[i];
        TableLayout& d = defs[i];
        d.system = t.engineTable;
        d.columns = layouts[i];
        d.maxColumns = uint16_t(d.columns.size());
        // Only MSysObjects and MSysACEs get rows; every other table starts with no data pages.
        std::vector<uint32_t> dataPages = i == 0        ? catalogDataPages
                                          : i == acesAt ? aceDataPages
                                                        : std::vector<uint32_t>{};
        d.rowCount = i == 0 ? uint32_t(catalogRows.size()) : i == acesAt ? uint32_t(aceRows.size()) : 0;
        // The used-pages map and the free-pages map both list the table's data pages.
        d.usedPages = newMap(dataPages);
        d.freePages = newMap(dataPages);
        for (const auto& c : d.columns)
            if (schema::isLongValue(c.def.type)) {
                uint32_t used = newMap({});
                uint32_t freeMap = newMap({});
                d.longValueMaps.push_back({c.def.number, used, freeMap});
            }
        // Physical indexes in logical-number order; logical entries in the order their names sort.
        std::vector<const SysIndex*> byNumber;
        for (const auto& x : t.indexes) byNumber.push_back(&x);
        // Sorting by number makes the k-th physical index the one numbered k, with its root on the
        // k-th leaf reserved for this table. This works because each table's numbers are 0, 1, …
        // with none repeated, as in MSysRelationships' 1, 2, 0.
        std::sort(byNumber.begin(), byNumber.end(), [](auto* a, auto* b) { return a->number < b->number; });
        for (size_t k = 0; k < byNumber.size(); ++k) {
            schema::RealIndexLayout r;
            for (auto [col, asc] : byNumber[k]->columns) r.columns.push_back({col, asc});
            r.rootPage = leafOf[i][k];
            r.usageMap = newMap({r.rootPage});
            r.flags = byNumber[k]->flags;
            // The index row count is set ahead to the table's count; the leaves are filled to
            // match at the end of the build.
            r.rowCount = d.rowCount;
            d.realIndexes.push_back(std::move(r));
        }
        for (const auto& x : t.indexes) {
            schema::LogicalIndexLayout l;
            l.name = x.name;
            l.number = x.number;
            // Logical index n points at physical index n, which the sort above placed at position
            // n.
            l.realIndex = x.number;
            l.type = x.type;
            d.indexes.push_back(std::move(l));
        }
    }

    // Pages not written below remain all zero bytes.
    Bytes file(size_t(pageCount) * ps, 0);
    auto place = [&](uint32_t page, const Bytes& bytes) {
        assert(bytes.size() == ps);
        std::copy(bytes.begin(), bytes.end(), file.begin() + long(size_t(page) * ps));
    };
    place(0, *header);

    // Global usage map: a set bit marks a page that is free or beyond the end of the file.
    {
        std::vector<uint32_t> freePages;
        // Pages from pageCount up to the map's limit are marked free; no page inside the file is.
        // With 20 pages and 64 map bytes, pages 20 to 511 are listed.
        for (uint32_t p = pageCount; p < fs.usageMapBytes * 8; ++p) freePages.push_back(p);
        Bytes page =
            schema::dataPage(v, 1, {schema::inlineUsageMap(v, 0, freePages), schema::inlineUsageMap(v, 0, {})});
        place(1, page);
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        auto encoded = schema::encodeTableDefinition(v, defs[i], 1252);
        if (!encoded) return encoded.status();
        const Bytes& block = *encoded;
        // Each system table's definition must fit on its single reserved page.
        if (schema::tableDefinitionPageCount(v, block.size()) != 1)
            return Status::notSupported("system table definition larger than a page");
        place(tdefPage[i], schema::splitTableDefinition(v, block, {tdefPage[i]})[0]);
        // Each empty leaf records the definition page of the table it indexes.
        for (uint32_t leaf : leafOf[i]) place(leaf, schema::emptyIndexLeaf(v, tdefPage[i]));
    }
    for (uint32_t k = 0; k < mapPages; ++k) {
        std::vector<Bytes> rows;
        // Map page k holds maps k·mapsPerPage up to the next page's first map, which matches the
        // row pointers newMap returned.
        for (size_t m = k * mapsPerPage; m < maps.size() && m < (k + 1) * mapsPerPage; ++m)
            rows.push_back(schema::inlineUsageMap(v, 0, maps[m].pages));
        place(firstMapPage + k, schema::dataPage(v, 0, rows));
    }
    for (size_t k = 0; k < catalogPages.size(); ++k) {
        // Each data page records its table's definition page as its owner.
        Bytes page = schema::dataPage(v, tdefPage[0], catalogPages[k]);
        assert(!page.empty());
        place(catalogDataPages[k], page);
    }
    for (size_t k = 0; k < acePages.size(); ++k) {
        Bytes page = schema::dataPage(v, tdefPage[acesAt], acePages[k]);
        assert(!page.empty());
        place(aceDataPages[k], page);
    }

    // The catalog's rows go into MSysObjects' indexes.
    MemoryPages io(file, uint32_t(ps));
    TableDef objectsDef = schema::tableDefOf(defs[0], catalog::kObjects, tdefPage[0]);
    DatabaseInfo info;
    info.version = v;
    info.pageSize = uint32_t(ps);
    info.pageCount = pageCount;
    info.codePage = 1252;
    info.sortOrder = sortOrder;
    index::IndexMaintenance indexes(objectsDef, info, io);
    size_t objectAt = 0;
    // Pages and slots are walked in the order packRows filled them, so objectAt follows `objects`,
    // and each RowId names the row's actual page and slot.
    for (size_t k = 0; k < catalogPages.size(); ++k)
        for (size_t slot = 0; slot < catalogPages[k].size(); ++slot, ++objectAt) {
            const CatalogObject& obj = objects[objectAt];
            // Only Id, ParentId, Name and Type are filled, by position; they cover both
            // MSysObjects indexes (Id, and ParentId with Name).
            Row row(objectsDef.columns.size());
            row[0] = Value(int64_t(obj.id));
            row[1] = Value(int64_t(obj.parentId));
            row[2] = Value(obj.name);
            row[3] = Value(int64_t(obj.type));
            // A failure from index maintenance, such as a leaf needing another page, ends the
            // build with that status.
            JET_TRY(indexes.addRow(RowId{catalogDataPages[k], uint16_t(slot)}, row));
        }
    TableDef acesDef = schema::tableDefOf(defs[acesAt], catalog::kAces, tdefPage[acesAt]);
    index::IndexMaintenance aceIndexes(acesDef, info, io);
    size_t entryAt = 0;
    for (size_t k = 0; k < acePages.size(); ++k)
        for (size_t slot = 0; slot < acePages[k].size(); ++slot, ++entryAt) {
            const access::Entry& e = entries[entryAt];
            Row row(acesDef.columns.size());
            // ACE values are matched to columns by name, as when the rows were encoded.
            for (size_t c = 0; c < acesDef.columns.size(); ++c) {
                const std::string& n = acesDef.columns[c].name;
                if (n == catalog::kAceObjectId)
                    row[c] = Value(int64_t(e.objectId));
                else if (n == catalog::kAceSid)
                    row[c] = Value(e.sid);
                else if (n == catalog::kAceRights)
                    row[c] = Value(int64_t(e.rights));
                else if (n == catalog::kAceInheritable)
                    row[c] = Value(e.inheritable);
            }
            JET_TRY(aceIndexes.addRow(RowId{aceDataPages[k], uint16_t(slot)}, row));
        }
    return file;
}

// Database::create writes the file, then opens it through the normal path with the same password
// and environment. The returned database is whatever open reads back.
Result<std::unique_ptr<Database>> Database::create(const std::string& path, const CreateOptions& options) {
    JET_TRY(writeNewDatabase(path, options));
    OpenOptions open;
    open.password = options.password;
    open.env = options.env;
    return Database::open(path, open);
}

Status writeNewDatabase(const std::string& path, const CreateOptions& options) {
    file::Env& env = file::Env::orDefault(options.env);
    // An existing path is refused with code 3204 before any bytes are built.
    if (env.exists(path)) return Status::invalidArgument("Database already exists.", 3204);
    // The current time becomes the creation date, which also seeds the header's password mask.
    auto bytes = buildNewDatabase(options, currentDateTime());
    if (!bytes) return bytes.status();

    // Written whole under a name of its own, then given its real name: nobody ever sees half a new file.
    const std::string temp = path + ".vorlix-new";
    // Truncate clears any leftover temporary file from an earlier run.
    auto opened = env.open(temp, file::OpenMode::Truncate);
    JET_TRY(opened);
    std::unique_ptr<file::File> out = std::move(*opened);
    Status written = out->write(0, bytes->data(), bytes->size());
    // sync runs only after a successful write, so the first failure is the one reported.
    if (written) written = out->sync();
    // The file is closed before linking, so the link sees all of its bytes.
    out.reset();
    // link() refuses to replace a file that appeared meanwhile, unlike rename().
    if (written) written = env.link(temp, path);
    (void)env.remove(temp);
    // An InvalidArgument failure while `path` now exists means the link met a file that appeared
    // meanwhile; it is reported like the early existence check.
    if (!written && env.exists(path) && written.code() == StatusCode::InvalidArgument)
        return Status::invalidArgument("Database already exists.", 3204);
    // Syncing the folder makes the new name itself durable, not just the file's bytes.
    if (written) written = env.syncFolder(path);
    return written;
}

}  // namespace jet
