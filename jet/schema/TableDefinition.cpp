/*
 * Parses a table definition into a TableLayout. The page chain is followed and joined into one
 * buffer, which is then read with one running position in stored order: header, per-index row
 * counts, column entries, column names, real index entries, logical index entries, index names,
 * and the long-value map list. Reader keeps the first shortfall as corruption against the first
 * page, with offsets into the joined buffer, so each step checks need() and returns r.status().
 * Columns are reordered by number once their names are read, their layouts moved alongside.
 */
#include "jet/schema/TableDefinition.h"

#include <algorithm>
#include <set>

#include "jet/row/Text.h"

namespace jet {

namespace {

// Guard against a chain of definition pages that never ends.
constexpr size_t kMaxDefinitionPages = 64;

bool knownType(uint8_t t) { return (t >= 0x01 && t <= 0x10 && t != 0x0E) || t == kColumnTypeBinaryFixed; }

class Reader {
public:
    Reader(const Pager& pager, uint32_t page, ByteView v) : m_pager(pager), m_page(page), m_v(v) {}
    // need() only reports: callers must stop on false. Only the first failure is kept; later ones
    // are dropped.
    bool need(size_t offset, size_t length) {
        if (m_v.has(offset, length)) return true;
        if (m_status.isOk())
            m_status = m_pager.corruption(m_page, offset,
                                          "table definition too short (" + std::to_string(m_v.size()) +
                                              " bytes, needs " + std::to_string(offset + length) + ")");
        return false;
    }
    void fail(size_t offset, const std::string& what) {
        if (m_status.isOk()) m_status = m_pager.corruption(m_page, offset, what);
    }
    const Status& status() const { return m_status; }
    ByteView v() const { return m_v; }

private:
    const Pager& m_pager;
    uint32_t m_page;
    ByteView m_v;
    Status m_status;
};

// A name: Jet 4 has a 2-byte length and UCS-2 (possibly compressed); Jet 3 a 1-byte length and code-page text.
bool readName(Reader& r, const Format& f, size_t& pos, uint16_t codePage, std::string& out) {
    // The length counts bytes, not characters: a Jet 4 name of 8 bytes takes 10 in all and moves
    // pos by 10. pos only moves past parts already checked.
    size_t lenSize = f.jet4() ? 2 : 1;
    if (!r.need(pos, lenSize)) return false;
    size_t len = f.jet4() ? r.v().u16(pos) : r.v().u8(pos);
    pos += lenSize;
    if (!r.need(pos, len)) return false;
    if (f.jet4())
        jet4TextToUtf8(r.v().sub(pos, len), out);
    else
        codePageToUtf8(r.v().sub(pos, len), codePage, out);
    pos += len;
    return true;
}

}  // namespace

Result<std::shared_ptr<TableLayout>> readTableDefinition(Pager& pager, const Format& f, uint32_t page,
                                                         uint16_t databaseCodePage) {
    auto layout = std::make_shared<TableLayout>();
    std::set<uint32_t> seen;
    // Each page's next pointer sits at offset 4 and zero ends the chain; the seen set stops at a
    // page met twice, and more than kMaxDefinitionPages pages end the walk.
    for (uint32_t p = page; p != 0;) {
        if (!seen.insert(p).second) return pager.corruption(p, 4, "cycle in the table-definition chain");
        if (seen.size() > kMaxDefinitionPages) return pager.corruption(p, 4, "table-definition chain too long");
        auto pg = pager.page(p);
        JET_TRY(pg);
        ByteView v = (*pg)->view();
        if (v.u8(0) != kPageTableDef)
            return pager.corruption(p, 0, "not a table-definition page (type " + std::to_string(v.u8(0)) + ")");
        layout->definitionPages.push_back(p);
        // The first page is copied whole, so the f.tdef* offsets are page offsets; continuation
        // pages drop their header, so the buffer runs on where the previous page's bytes ended.
        size_t from = layout->buffer.empty() ? 0 : f.continuationHeader;
        layout->buffer.insert(layout->buffer.end(), v.data() + from, v.data() + v.size());
        p = v.u32(4);
    }

    Reader r(pager, page, ByteView(layout->buffer.data(), layout->buffer.size()));
    ByteView v = r.v();
    TableDef& def = layout->def;
    def.definitionPage = page;
    if (!r.need(0, f.tdefHeaderSize)) return r.status();
    def.rowCount = v.u32(f.tdefRowCount);
    def.nextAutoNumber = v.u32(f.tdefAutoNumber);
    layout->tableType = v.u8(f.tdefTableType);
    def.system = layout->tableType == 0x53;
    layout->maxColumns = v.u16(f.tdefMaxColumns);
    layout->varColumns = v.u16(f.tdefVarColumns);
    uint16_t columnCount = v.u16(f.tdefColumnCount);
    uint32_t logicalCount = v.u32(f.tdefLogicalIndexCount);
    uint32_t realCount = v.u32(f.tdefRealIndexCount);
    layout->ownedPages = RowPointer::fromRaw(v.u32(f.tdefOwnedPages));
    layout->freePages = RowPointer::fromRaw(v.u32(f.tdefFreePages));
    // Each count must fit the buffer at its smallest entry size; this also bounds the loops below.
    if (realCount > 1000 || logicalCount > 1000 || realCount > v.size() / f.realIndexSize ||
        logicalCount > v.size() / f.logicalIndexSize || columnCount > v.size() / f.columnEntrySize)
        return pager.corruption(page, f.tdefColumnCount, "impossible column or index count");

    size_t pos = f.tdefHeaderSize;
    // One row-count block per real index comes first; its row count sits 4 bytes in, and the index
    // number is its position.
    for (uint32_t i = 0; i < realCount; ++i) {
        if (!r.need(pos, f.realIndexCountSize)) return r.status();
        RealIndexLayout ri;
        ri.number = int(i);
        ri.rowCount = v.u32(pos + 4);
        layout->realIndexes.push_back(ri);
        pos += f.realIndexCountSize;
    }

    for (uint16_t i = 0; i < columnCount; ++i) {
        if (!r.need(pos, f.columnEntrySize)) return r.status();
        uint8_t type = v.u8(pos + f.colType);
        if (!knownType(type)) return pager.corruption(page, pos, "unknown column type " + std::to_string(type));
        ColumnDef cd;
        ColumnLayout cl;
        cl.rawType = type;
        // Types the catalog uses for opaque data (0x0D, 0x11) are read as binary.
        cd.type = cl.type = (type == 0x0D || type == kColumnTypeBinaryFixed) ? ColumnType::Binary : ColumnType(type);
        cd.number = cl.number = v.u16(pos + f.colNumber);
        cl.varIndex = v.u16(pos + f.colVarIndex);
        cd.flags = v.u8(pos + f.colFlags);
        // The flag, not the type, says where a column lives: fixed-size types may sit in the variable area.
        cl.fixed = (cd.flags & kColumnFixed) != 0 || cd.type == ColumnType::Boolean;
        cd.fixed = cl.fixed;
        cl.fixedOffset = v.u16(pos + f.colFixedOffset);
        cd.length = cl.length = v.u16(pos + f.colLength);
        // Auto-number applies only to Long columns and auto-GUID only to Guid columns; the same
        // flag bits on other types are ignored.
        cd.autoNumber = cd.type == ColumnType::Long && (cd.flags & kColumnAutoLong) != 0;
        cd.autoGuid = cd.type == ColumnType::Guid && (cd.flags & kColumnAutoGuid) != 0;
        if (cd.type == ColumnType::Numeric) {
            cd.precision = v.u8(pos + f.colPrecision);
            cd.scale = v.u8(pos + f.colScale);
        }
        if (cd.type == ColumnType::Text || cd.type == ColumnType::Memo) {
            cd.sortOrder = v.u16(pos + f.colSortOrder);
            if (!f.jet4()) cd.codePage = cl.codePage = v.u16(pos + f.colCodePage);
        }
        if (f.jet4()) cl.compressedUnicode = (v.u8(pos + 16) & 0x01) != 0;
        // Recorded before the reordering below, so it points to the entry as stored even after the
        // column moves.
        cl.entryOffset = uint32_t(pos);
        def.columns.push_back(std::move(cd));
        layout->columns.push_back(cl);
        pos += f.columnEntrySize;
    }
    // Names follow all column entries, in stored order, which is why the reordering waits until
    // they are read.
    for (auto& c : def.columns) {
        if (!readName(r, f, pos, databaseCodePage, c.name)) return r.status();
    }
    // Column order: by column number.
    std::vector<size_t> order(def.columns.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting positions, then moving both arrays through them, keeps def.columns and
    // layout->columns parallel; stored numbers 2, 0, 1 give order 1, 2, 0, and equal numbers keep
    // stored order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return def.columns[a].number < def.columns[b].number; });
    {
        std::vector<ColumnDef> cols;
        std::vector<ColumnLayout> lays;
        for (size_t i : order) {
            cols.push_back(std::move(def.columns[i]));
            lays.push_back(layout->columns[i]);
        }
        def.columns = std::move(cols);
        layout->columns = std::move(lays);
    }

    for (auto& ri : layout->realIndexes) {
        if (!r.need(pos, f.realIndexSize)) return r.status();
        // Ten 3-byte key slots per real index: a column number and an order byte. A 0xFFFF slot is
        // skipped and later slots are still read.
        for (int k = 0; k < 10; ++k) {
            size_t at = pos + f.realIndexColumns + 3 * k;
            uint16_t col = v.u16(at);
            if (col == 0xFFFF) continue;
            ri.columns.push_back({col, v.u8(at + 2) == 0x01});  // 0x01 ascending
        }
        ri.usageMap = RowPointer::fromRaw(v.u32(pos + f.realIndexUsageMap));
        ri.rootPage = v.u32(pos + f.realIndexRoot);
        ri.flags = v.u8(pos + f.realIndexFlags);
        pos += f.realIndexSize;
    }

    for (uint32_t i = 0; i < logicalCount; ++i) {
        if (!r.need(pos, f.logicalIndexSize)) return r.status();
        IndexDef ix;
        ix.number = int(v.u32(pos + f.logicalNumber));
        ix.realIndex = int(v.u32(pos + f.logicalRealNumber));
        uint8_t type = v.u8(pos + f.logicalType);
        ix.primary = type == kIndexTypePrimary;
        ix.foreignKey = type == kIndexTypeForeign;
        if (ix.realIndex < 0 || uint32_t(ix.realIndex) >= realCount)
            return pager.corruption(page, pos,
                                    "logical index refers to missing real index " + std::to_string(ix.realIndex));
        const RealIndexLayout& ri = layout->realIndexes[size_t(ix.realIndex)];
        ix.columns = ri.columns;
        // A primary index is always unique; the rest comes from the real index's flags, so logical
        // indexes sharing a real index share them.
        ix.unique = (ri.flags & kIndexUnique) != 0 || ix.primary;
        ix.ignoreNulls = (ri.flags & kIndexIgnoreNulls) != 0;
        ix.required = (ri.flags & kIndexRequired) != 0;
        ix.rootPage = ri.rootPage;
        def.indexes.push_back(std::move(ix));
        pos += f.logicalIndexSize;
    }
    for (auto& ix : def.indexes) {
        if (!readName(r, f, pos, databaseCodePage, ix.name)) return r.status();
    }
    // Long-value columns' page maps, up to FF FF. A definition that ends before the list has none.
    while (r.v().has(pos, 2)) {
        const uint16_t column = r.v().u16(pos);
        if (column == 0xFFFF) break;
        // Entries are 10 bytes: column number, used-pages pointer, free-pages pointer. A column
        // number with under 8 bytes after it is corruption, unlike a list that just ends.
        if (!r.need(pos + 2, 8)) return r.status();
        layout->longValueMaps.push_back(
            {column, RowPointer::fromRaw(r.v().u32(pos + 2)), RowPointer::fromRaw(r.v().u32(pos + 6))});
        pos += 10;
    }
    return layout;
}

// Returns the position in def.columns, which is in column-number order, not the column number; the
// first name match wins, and -1 means none.
int TableDef::findColumn(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, name)) return int(i);
    return -1;
}

}  // namespace jet
