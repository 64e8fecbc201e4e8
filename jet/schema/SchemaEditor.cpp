// Creating tables and adding columns. Layout: docs/format.md, "Table definitions", "Usage maps", "Properties".
#include "jet/schema/SchemaEditor.h"

#include <algorithm>
#include <cctype>

#include "jet/Coding.h"
#include "jet/row/Text.h"
#include "jet/schema/AccessControl.h"
#include "jet/schema/CatalogNames.h"
#include "jet/schema/DatabaseCreator.h"
#include "jet/schema/PropertyBlob.h"

namespace jet::schema {

namespace {

// Compared against std::string::size, so the limit is 64 bytes of UTF-8, not 64 characters.
constexpr size_t kMaxNameLength = 64;

// Every name rule in this file reports through this one message, with code 3125.
Status invalidName(const std::string& name) {
    return Status::invalidArgument("'" + name +
                                       "' is not a valid name. Make sure that it does not include invalid "
                                       "characters or punctuation and that it is not too long.",
                                   3125);
}

// Refuses empty names, names over the length limit, a leading space, the characters . ! ` [ ] and
// control bytes below 0x20. A trailing space and bytes of 0x80 and above pass.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == ' ') return false;
    for (char c : name)
        if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// Rows on a page holding usage maps: appends `rows` when they fit. Returns the slots used, or none.
std::optional<std::vector<uint8_t>> appendRows(JetVersion v, Bytes& page, const std::vector<Bytes>& rows) {
    // The page keeps its free-byte count at offset 2 and its row count at rowCountOffset. One
    // 2-byte offset per slot follows the row count, and rows fill the page downward from its end.
    const FormatSizes f = formatSizes(v);
    uint16_t count = get16(page, f.rowCountOffset);
    size_t need = 0;
    for (const auto& r : rows) need += r.size() + 2;
    // Each row costs its own bytes plus a 2-byte slot entry. More than 255 rows is refused because
    // slot numbers are returned as uint8_t, and nothing is written when the rows do not fit.
    if (get16(page, 2) < need || count + rows.size() > 255) return std::nullopt;
    // Finds where the lowest existing row starts, using the low 13 bits of each slot entry; with
    // no rows it stays at the page size. Example: with rows starting at 4000 and 3950, a 30-byte
    // row goes to 3920 as slot 2, and free space drops by 32.
    size_t lowest = f.pageSize;
    for (uint16_t i = 0; i < count; ++i)
        lowest = std::min<size_t>(lowest, get16(page, f.rowCountOffset + 2 + 2 * i) & 0x1FFF);
    std::vector<uint8_t> slots;
    for (const auto& r : rows) {
        lowest -= r.size();
        std::copy(r.begin(), r.end(), page.begin() + long(lowest));
        put16(page, f.rowCountOffset + 2 + 2 * count, uint16_t(lowest));
        slots.push_back(uint8_t(count++));
    }
    put16(page, f.rowCountOffset, count);
    put16(page, 2, uint16_t(get16(page, 2) - need));
    return slots;
}

// Places usage-map rows on new pages of their own; returns their row pointers in order.
Result<std::vector<uint32_t>> placeMaps(SchemaPages& io, const std::vector<Bytes>& rows) {
    const JetVersion v = io.info().version;
    // Rows per page is computed from the first row's size and applied to all rows. A capacity of
    // 3000 with 100-byte rows gives 29 per page. Empty input allocates no page and returns no
    // pointers.
    const uint32_t perPage = dataPageCapacity(v) / uint32_t(rows.empty() ? 1 : rows[0].size() + 2);
    std::vector<uint32_t> pointers;
    for (size_t at = 0; at < rows.size(); at += perPage) {
        std::vector<Bytes> chunk(rows.begin() + long(at), rows.begin() + long(std::min(rows.size(), at + perPage)));
        auto page = io.allocatePage();
        if (!page) return page.status();
        // Each chunk goes on a freshly allocated page with row k in slot k, so the pointers come
        // back in the order of `rows`.
        JET_TRY(io.writePage(*page, dataPage(v, 0, chunk)));
        for (size_t k = 0; k < chunk.size(); ++k) pointers.push_back(rowPointer(*page, uint8_t(k)));
    }
    return pointers;
}

Status writeDefinition(SchemaPages& io, const TableLayout& layout, std::vector<uint32_t>& pages) {
    const JetVersion v = io.info().version;
    auto encoded = encodeTableDefinition(v, layout, io.textCodePage());
    if (!encoded) return encoded.status();
    const Bytes& block = *encoded;
    // Pages already in the chain are reused in order, and new ones are allocated only when the
    // block needs more. `pages` is then cut to the pages actually used, so the caller holds the
    // current chain.
    const uint32_t need = tableDefinitionPageCount(v, block.size());
    while (pages.size() < need) {
        auto p = io.allocatePage();
        if (!p) return p.status();
        pages.push_back(*p);
    }
    std::vector<uint32_t> used(pages.begin(), pages.begin() + need);
    auto out = splitTableDefinition(v, block, used);
    for (size_t i = 0; i < out.size(); ++i) JET_TRY(io.writePage(used[i], out[i]));
    // Pages the definition no longer needs stay allocated but out of the chain.
    pages = used;
    return Status::ok();
}

}  // namespace

// Follows the chain through the next-page number at offset 4 until it reads 0. The first page is
// kept whole, and its 32-bit value at offset 8 plus 8 gives the total length; later pages add
// everything after their 8-byte head. Example: a stated 5000 on 4096-byte pages reads 4096 + 4088
// bytes, then cuts the block to 5008.
Result<StoredDefinition> readTableDefinition(SchemaPages& io, uint32_t firstPage) {
    const JetVersion v = io.info().version;
    const size_t ps = formatSizes(v).pageSize;
    StoredDefinition out;
    Bytes block;
    uint32_t page = firstPage;
    size_t length = 0;
    while (page != 0) {
        // A page seen twice, or a chain longer than 65 pages, is reported as a loop instead of
        // being followed forever.
        if (out.pages.size() > 64 || std::find(out.pages.begin(), out.pages.end(), page) != out.pages.end())
            return Status::corruption("table definition at page " + std::to_string(firstPage) + ": page chain loops");
        auto data = io.readPage(page);
        if (!data) return data.status();
        if (data->size() != ps || (*data)[0] != 0x02)
            return Status::corruption("table definition at page " + std::to_string(firstPage) + ": page " +
                                      std::to_string(page) + " is not a definition page");
        if (block.empty()) {
            length = get32(*data, 8) + 8;
            block = *data;
        } else {
            block.insert(block.end(), data->begin() + 8, data->end());
        }
        out.pages.push_back(page);
        page = get32(*data, 4);
    }
    // Keeps the resize below from ever growing the block with zero bytes.
    if (length > block.size())
        return Status::corruption("table definition at page " + std::to_string(firstPage) + ": shorter than stated");
    block.resize(length);
    auto layout = decodeTableDefinition(v, block, io.textCodePage());
    if (!layout) return layout.status();
    out.layout = std::move(*layout);
    return out;
}

// The checks run in a fixed order, names compare case-insensitively, and the first failure is
// returned. Column names must be valid and distinct. Index names must be valid and distinct, with
// at most one primary key and one to ten columns. Each index column must exist in the spec and
// must not be a long-value type.
Status validateTableSpec(const TableSpec& spec) {
    if (!validName(spec.name)) return invalidName(spec.name);
    if (spec.columns.empty())
        return Status::invalidArgument("No field defined--cannot append TableDef or Index.", 3264);
    for (size_t i = 0; i < spec.columns.size(); ++i) {
        if (!validName(spec.columns[i].name)) return invalidName(spec.columns[i].name);
        for (size_t k = 0; k < i; ++k)
            if (sameName(spec.columns[i].name, spec.columns[k].name))
                return Status::invalidArgument("Cannot define field more than once.", 3191);
    }
    bool primary = false;
    for (size_t i = 0; i < spec.indexes.size(); ++i) {
        const IndexSpec& x = spec.indexes[i];
        if (!validName(x.name)) return invalidName(x.name);
        for (size_t k = 0; k < i; ++k)
            if (sameName(x.name, spec.indexes[k].name)) return Status::invalidArgument("Index already exists.", 3284);
        if (x.primary && primary) return Status::invalidArgument("Primary key already exists.", 3283);
        primary = primary || x.primary;
        if (x.columns.empty() || x.columns.size() > 10)
            return Status::invalidArgument("Invalid field definition '" + x.name +
                                               "' in definition of index or "
                                               "relationship.",
                                           3284);
        for (const auto& entry : x.columns) {
            const std::string& col = entry.first;  // a plain reference: lambdas below capture it
            auto it = std::find_if(spec.columns.begin(), spec.columns.end(),
                                   [&](const ColumnSpec& c) { return sameName(c.name, col); });
            if (it == spec.columns.end())
                return Status::invalidArgument("Invalid field definition '" + col +
                                                   "' in definition of index or "
                                                   "relationship.",
                                               3264);
            if (isLongValue(it->type))
                return Status::invalidArgument("Can't create index on the given field '" + col + "'.", 3156);
        }
    }
    return Status::ok();
}

namespace {

// Definitions keep names in the file's encoding (Jet 3: its code page): a name it cannot hold is refused, not
// stored altered.
Status storableName(SchemaPages& io, const std::string& name) {
    // Only whether the encoding succeeds matters. The encoded bytes are discarded, and a failure
    // becomes the invalid-name error.
    if (!encodeText(io.info().version, name, false, io.textCodePage())) return invalidName(name);
    return Status::ok();
}

// Column properties of Jet 3 files hold their text in code page 1252 as well: a default value it cannot hold is
// refused with the conversion error rather than stored with "?" in place of the characters it lacks.
Status storableProperties(JetVersion v, const ColumnSpec& column) {
    // Jet 4 files and columns without a default value pass unchecked; otherwise the conversion's
    // own error is returned.
    if (v != JetVersion::Jet3 || !column.defaultValue) return Status::ok();
    auto bytes = utf8ToCodePage(*column.defaultValue, 1252);
    return bytes ? Status::ok() : bytes.status();
}

}  // namespace

// Everything that can be refused is checked before any page is allocated. A sort order of 0 falls
// back to 1033, and a code page of 0 falls back to 1252.
Result<StoredDefinition> writeNewTable(SchemaPages& io, const TableSpec& spec) {
    JET_TRY(validateTableSpec(spec));
    const DatabaseInfo& info = io.info();
    const JetVersion v = info.version;
    JET_TRY(storableName(io, spec.name));
    for (const auto& c : spec.columns) {
        JET_TRY(storableName(io, c.name));
        JET_TRY(storableProperties(v, c));
    }
    for (const auto& x : spec.indexes) JET_TRY(storableName(io, x.name));
    auto columns = planColumns(v, spec.columns, info.sortOrder == 0 ? 1033 : info.sortOrder,
                               info.codePage == 0 ? 1252 : info.codePage);
    if (!columns) return columns.status();

    StoredDefinition out;
    TableLayout& t = out.layout;
    t.columns = std::move(*columns);
    t.maxColumns = uint16_t(t.columns.size());

    // The first definition page is allocated before the index leaves, because each empty leaf
    // records it.
    auto first = io.allocatePage();
    if (!first) return first.status();
    out.pages.push_back(*first);

    // The maps are built in a fixed order: the table's used and free pages, then a used/free pair
    // for each long-value column in column order, then one map per index.
    std::vector<Bytes> maps = {inlineUsageMap(v, 0, {}), inlineUsageMap(v, 0, {})};
    for (const auto& c : t.columns)
        if (isLongValue(c.def.type)) {
            maps.push_back(inlineUsageMap(v, 0, {}));
            maps.push_back(inlineUsageMap(v, 0, {}));
        }
    std::vector<uint32_t> roots;
    for (size_t i = 0; i < spec.indexes.size(); ++i) {
        auto root = io.allocatePage();
        if (!root) return root.status();
        JET_TRY(io.writePage(*root, emptyIndexLeaf(v, *first)));
        roots.push_back(*root);
        // Each index map starts at the root page rounded down to a multiple of 8 and marks that
        // root. Root 1234, for example, gives a start of 1232.
        maps.push_back(inlineUsageMap(v, *root - *root % 8, {*root}));
    }
    auto pointers = placeMaps(io, maps);
    if (!pointers) return pointers.status();
    // m walks the pointers in exactly the order the maps were built above. A change to either
    // order must be made to both.
    size_t m = 0;
    t.usedPages = (*pointers)[m++];
    t.freePages = (*pointers)[m++];
    for (const auto& c : t.columns)
        if (isLongValue(c.def.type)) {
            uint32_t used = (*pointers)[m++];
            t.longValueMaps.push_back({c.def.number, used, (*pointers)[m++]});
        }
    for (size_t i = 0; i < spec.indexes.size(); ++i) {
        const IndexSpec& x = spec.indexes[i];
        RealIndexLayout r;
        for (const auto& [col, asc] : x.columns)
            for (const auto& c : t.columns)
                if (sameName(c.def.name, col)) r.columns.push_back({c.def.number, asc});
        r.rootPage = roots[i];
        r.usageMap = (*pointers)[m++];
        // A primary key is always flagged unique and required, while ignoreNulls is copied as
        // given.
        r.flags = uint8_t((x.unique || x.primary ? kIndexUnique : 0) | (x.ignoreNulls ? kIndexIgnoreNulls : 0) |
                          (x.primary ? kIndexRequired : 0));
        t.realIndexes.push_back(std::move(r));
        LogicalIndexLayout l;
        l.name = x.name;
        // Logical and real indexes pair one to one, and both are numbered by their position in the
        // spec.
        l.number = uint32_t(i);
        l.realIndex = uint32_t(i);
        l.type = x.primary ? kIndexTypePrimary : kIndexTypeNormal;
        t.indexes.push_back(std::move(l));
    }
    // out.pages holds only the first page at this point. writeDefinition appends more pages if the
    // encoded definition needs them.
    JET_TRY(writeDefinition(io, t, out.pages));
    return out;
}

// The adjusted layout is written back onto the same chain, reusing its pages.
Status rewriteTableDefinition(SchemaPages& io, uint32_t firstPage, const std::function<void(TableLayout&)>& adjust) {
    auto stored = readTableDefinition(io, firstPage);
    if (!stored) return stored.status();
    adjust(stored->layout);
    return writeDefinition(io, stored->layout, stored->pages);
}

Result<ColumnDef> writeNewColumn(SchemaPages& io, uint32_t firstPage, const ColumnSpec& column) {
    const DatabaseInfo& info = io.info();
    const JetVersion v = info.version;
    auto stored = readTableDefinition(io, firstPage);
    if (!stored) return stored.status();
    TableLayout& t = stored->layout;
    // A repeated name is checked first and reported as a constraint error, before the name's own
    // validity is tested.
    for (const auto& c : t.columns)
        if (sameName(c.def.name, column.name)) return Status::constraint("Cannot define field more than once.", 3191);
    if (!validName(column.name)) return invalidName(column.name);
    JET_TRY(storableName(io, column.name));
    JET_TRY(storableProperties(v, column));
    // The column is refused when either the column count or the recorded maximum has reached 255.
    if (t.columns.size() >= 255 || t.maxColumns >= 255)
        return Status::invalidArgument("Too many fields defined.", 3190);

    // fixedEnd is where the existing fixed data ends, with boolean columns adding no bytes.
    // varSlots is one past the highest variable index. The new column is planned after both.
    uint16_t fixedEnd = 0, varSlots = 0;
    for (const auto& c : t.columns) {
        if (c.def.fixed && c.def.type != ColumnType::Boolean)
            fixedEnd = std::max<uint16_t>(fixedEnd, uint16_t(c.fixedOffset + c.def.length));
        if (!c.def.fixed) varSlots = std::max<uint16_t>(varSlots, uint16_t(c.varIndex + 1));
    }
    // The new number is past every number in use and at least maxColumns, so numbers no longer in
    // use are not handed out again. Columns 0, 1 and 5 with maxColumns 4 give 6.
    uint16_t number = std::max<uint16_t>(t.maxColumns, uint16_t(t.columns.size()));
    for (const auto& c : t.columns) number = std::max<uint16_t>(number, uint16_t(c.def.number + 1));
    auto planned =
        planColumns(v, {column}, info.sortOrder == 0 ? 1033 : info.sortOrder, info.codePage == 0 ? 1252 : info.codePage,
                    number, fixedEnd, varSlots, uint16_t(t.columns.size()));
    if (!planned) return planned.status();
    ColumnLayout added = std::move((*planned)[0]);

    if (isLongValue(added.def.type)) {
        // Its two usage maps go beside the table's own when there is room, else on a page of their own.
        std::vector<Bytes> rows = {inlineUsageMap(v, 0, {}), inlineUsageMap(v, 0, {})};
        // The page is taken from the table's used-pages pointer shifted right by 8.
        uint32_t mapPage = t.usedPages >> 8;
        auto page = io.readPage(mapPage);
        if (!page) return page.status();
        std::vector<uint32_t> pointers;
        // Appending is tried only when the page passes these two header checks and the rows fit.
        // Otherwise pointers stays empty and the maps go on a new page.
        if ((*page)[0] == 0x01 && get32(*page, 4) == 0) {
            if (auto slots = appendRows(v, *page, rows)) {
                JET_TRY(io.writePage(mapPage, *page));
                for (uint8_t s : *slots) pointers.push_back(rowPointer(mapPage, s));
            }
        }
        if (pointers.empty()) {
            auto placed = placeMaps(io, rows);
            if (!placed) return placed.status();
            pointers = *placed;
        }
        t.longValueMaps.push_back({added.def.number, pointers[0], pointers[1]});
    }
    t.columns.push_back(added);
    // Set one past the number just assigned, so later numbers keep increasing.
    t.maxColumns = uint16_t(number + 1);
    JET_TRY(writeDefinition(io, t, stored->pages));
    return added.def;
}

namespace {

// The catalog table is looked up on every call.
Result<Table*> catalogTable(Database& db) { return db.table(catalog::kObjects); }

// Case-insensitive position of a catalog column, or -1 when the catalog lacks it.
int columnAt(const TableDef& def, const char* name) {
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (sameName(def.columns[i].name, name)) return int(i);
    return -1;
}

}  // namespace

Result<CatalogEntry> addCatalogEntry(Database& db, const std::string& name, uint32_t definitionPage,
                                     const std::vector<ColumnDef>& columns) {
    auto objects = catalogTable(db);
    if (!objects) return objects.status();
    Table& t = **objects;
    const TableDef& def = t.def();
    const JetVersion v = db.info().version;
    // One cell per catalog column. `set` skips columns the catalog lacks, and any cell still unset
    // is filled with a default value before the insert.
    NewRow row(def.columns.size());
    auto set = [&](const char* column, const Value& value) {
        int at = columnAt(def, column);
        if (at >= 0) row[size_t(at)].emplace(value);
    };
    // DateCreate and DateUpdate share one timestamp, and the Id is the definition page number.
    const DateTime now = currentDateTime();
    set(catalog::kId, Value(int64_t(definitionPage)));
    set(catalog::kParentId, Value(int64_t(catalog::kTablesContainerId)));
    set(catalog::kName, Value(name));
    set(catalog::kType, Value(int64_t(catalog::kTypeTable)));
    set(catalog::kDateCreate, Value(now));
    set(catalog::kDateUpdate, Value(now));
    // The access entries are computed here but stored only after the catalog row has been
    // inserted.
    auto access = access::newTableAccess(db, int32_t(definitionPage));
    if (!access) return access.status();
    set(catalog::kOwner, Value(access->owner));
    set(catalog::kFlags, Value(int64_t(0)));
    PropertyBlob props;
    // Properties come from the given column definitions, in their order. An encoding failure
    // returns before any row is inserted.
    for (const auto& c : columns) JET_TRY(addColumnProperties(v, props, c));
    auto lvProp = props.encode(v);
    if (!lvProp) return lvProp.status();
    CatalogEntry entry;
    entry.id = int32_t(definitionPage);
    entry.parentId = catalog::kTablesContainerId;
    entry.name = name;
    entry.type = catalog::kTypeTable;
    entry.lvProp = std::move(*lvProp);
    set(catalog::kLvProp, Value(entry.lvProp));
    for (auto& cell : row)
        if (!cell) cell.emplace();
    auto id = t.insert(row);
    if (!id) return id.status();
    JET_TRY(access::addEntries(db, access->entries));
    return entry;
}

Status addColumnToCatalog(Database& db, uint32_t definitionPage, const ColumnDef& column) {
    auto objects = catalogTable(db);
    if (!objects) return objects.status();
    Table& t = **objects;
    const TableDef& def = t.def();
    const JetVersion v = db.info().version;
    // DateUpdate is optional: without it, the row is still updated.
    const int idAt = columnAt(def, catalog::kId), parentAt = columnAt(def, catalog::kParentId),
              propAt = columnAt(def, catalog::kLvProp), updateAt = columnAt(def, catalog::kDateUpdate);
    if (idAt < 0 || parentAt < 0 || propAt < 0) return Status::corruption("MSysObjects lacks its Id or LvProp field");
    auto cursor = t.scan();
    if (!cursor) return cursor.status();
    while (true) {
        auto more = (*cursor)->next();
        if (!more) return more.status();
        if (!*more) break;
        const Row& r = (*cursor)->row();
        const Value& id = r[size_t(idAt)];
        const Value& parent = r[size_t(parentAt)];
        // A row matches when the low 24 bits of its Id equal the page number and its parent is the
        // tables container. Every other row is skipped.
        if (!id.isInt() || (id.asInt() & 0x00FFFFFF) != int64_t(definitionPage) || !parent.isInt() ||
            parent.asInt() != catalog::kTablesContainerId)
            continue;
        Row updated = r;
        PropertyBlob props;
        const Value& old = r[size_t(propAt)];
        if (old.isBytes() && !old.asBytes().empty()) {
            auto decoded = PropertyBlob::decode(v, old.asBytes());
            if (decoded) props = std::move(*decoded);  // an unreadable list is replaced rather than kept
        }
        JET_TRY(addColumnProperties(v, props, column));
        auto lvProp = props.encode(v);
        if (!lvProp) return lvProp.status();
        updated[size_t(propAt)] = Value(std::move(*lvProp));
        if (updateAt >= 0) updated[size_t(updateAt)] = Value(currentDateTime());
        // Only the first matching row is updated, and the scan ends there.
        return t.update((*cursor)->rowId(), updated);
    }
    // Reached only when the whole scan finds no matching row.
    return Status::corruption("no catalog row for the table at page " + std::to_string(definitionPage));
}

}  // namespace jet::schema
