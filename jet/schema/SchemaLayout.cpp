// Table-definition encoder and the small page builders used when tables are created.
// Layouts: docs/format.md, "Table definitions", "Usage maps", "Data pages", "Index pages".
#include "jet/schema/SchemaLayout.h"

#include "jet/Coding.h"
#include "jet/Format.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/row/Text.h"

#include <algorithm>
#include <cassert>

namespace jet::schema {

namespace {

// Numbers the engine writes before each column entry and logical index entry (Jet 4) and before each
// physical index entry.
constexpr uint32_t kTableMagic = 1625;
// Written only in Jet 4, before each physical index entry; Jet 3 entries carry no such number, and
// decoding skips it without checking its value.
constexpr uint32_t kIndexMagic = 1923;
// Physical index entries always hold this many column slots. Unused slots are written as column
// 0xFFFF and dropped again when read.
constexpr size_t kMaxIndexColumns = 10;

// Fixed byte sizes of the definition's pieces, used by the encoder's assert and the decoder's
// overrun checks. Each value is the sum of the fields those two functions read and write.
struct TdefSizes {
    size_t header;        // bytes up to the first physical-index row-count entry
    size_t realCount;     // per physical index, row-count entry
    size_t column;        // per column entry
    size_t realIndex;     // per physical index definition
    size_t logicalIndex;  // per logical index definition
};

// Worked Jet 4 sums: header 63 = 16 of page header and magic, 8 of row count and next autonumber,
// 16 reserved, 1 table kind, 6 of column counts and 16 of index counts and usage maps. A column
// entry is 25 = 1+4+2+2+2+4+1+1+4+2+2. Jet 3 drops the magic numbers and reserved bytes, giving 43
// and 18.
TdefSizes tdefSizes(JetVersion v) {
    if (v == JetVersion::Jet4) return {63, 12, 25, 52, 28};
    return {43, 8, 18, 39, 20};
}

// Appends little-endian fields to a caller's buffer. It holds only a reference, so the buffer must
// outlive it; encodeRow uses it to extend a row that is already partly built.
class Writer {
public:
    explicit Writer(Bytes& out) : m_out(out) {}
    void u8(uint8_t v) { m_out.push_back(v); }
    void u16(uint16_t v) { appendLe(m_out, v); }
    void u32(uint32_t v) { appendLe(m_out, v); }
    void zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    void bytes(const Bytes& b) { m_out.insert(m_out.end(), b.begin(), b.end()); }

private:
    Bytes& m_out;
};

}  // namespace

// Values are in FormatSizes field order. Any version other than Jet 4 gets the Jet 3 sizes.
FormatSizes formatSizes(JetVersion v) {
    if (v == JetVersion::Jet4) return {4096, 64, 14, 12, 0x1E0};
    return {2048, 128, 10, 8, 0xF8};
}

// Only these four types take a slot in a row's variable area. Every other type goes in the fixed
// area, except yes/no, which is kept in the null mask.
bool isVariable(ColumnType t) {
    return t == ColumnType::Text || t == ColumnType::Binary || t == ColumnType::Memo || t == ColumnType::LongBinary;
}

bool isLongValue(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::LongBinary; }

Result<std::vector<ColumnLayout>> planColumns(JetVersion v, const std::vector<ColumnSpec>& specs, uint16_t sortOrder,
                                              uint16_t codePage, uint16_t firstNumber, uint16_t fixedBytesBefore,
                                              uint16_t varSlotsBefore, uint16_t positionsBefore) {
    // The limit includes the numbers already used below firstNumber, so adding 5 columns when the
    // next number is 251 fails (251 + 5 = 256).
    if (size_t(firstNumber) + specs.size() > 255)
        return Status::invalidArgument("a table holds at most 255 columns", 3190);
    // On the first invalid spec the function returns at once, and the columns planned so far are
    // discarded.
    std::vector<ColumnLayout> out;
    // The fixed offset and the variable-slot counter continue from the existing row layout. A
    // column added later therefore lands after every fixed byte and variable slot that older rows
    // already use.
    uint32_t fixedAt = fixedBytesBefore;
    uint16_t varSlots = varSlotsBefore;
    for (size_t i = 0; i < specs.size(); ++i) {
        const ColumnSpec& s = specs[i];
        if (s.name.empty() || s.name.size() > 64)
            return Status::invalidArgument("invalid column name '" + s.name + "'", 3125);
        if (v == JetVersion::Jet3 && s.type == ColumnType::Numeric)
            return Status::invalidArgument("column '" + s.name + "': Jet 3 files have no decimal type", 3259);
        ColumnLayout c;
        c.def.name = s.name;
        c.def.type = s.type;
        // Number and position advance by one per spec, so the order of the specs decides the
        // column numbers.
        c.def.number = uint16_t(firstNumber + i);
        c.position = uint16_t(positionsBefore + i);
        c.def.required = s.required;
        c.def.allowZeroLength = s.allowZeroLength;
        c.def.defaultValue = s.defaultValue;
        c.def.sortOrder = sortOrder;
        // Only Jet 3 entries carry a per-column code page; Jet 4 entries store 0.
        c.def.codePage = v == JetVersion::Jet3 ? codePage : 0;
        switch (s.type) {
            case ColumnType::Text: {
                // A size of 0 means 50 characters. Jet 4 stores two bytes per character, so a
                // 100-character text gets length 200 there and 100 in Jet 3.
                uint16_t chars = s.size == 0 ? 50 : s.size;
                if (chars > 255)
                    return Status::invalidArgument("column '" + s.name + "': a text holds at most 255 characters",
                                                   3259);
                c.def.length = uint16_t(v == JetVersion::Jet4 ? chars * 2 : chars);
                break;
            }
            // Binary sizes of 0 or above 255 are clamped to 255 rather than rejected.
            case ColumnType::Binary: c.def.length = s.size == 0 || s.size > 255 ? 255 : s.size; break;
            case ColumnType::Memo:
            case ColumnType::LongBinary: c.def.length = 0; break;
            case ColumnType::Numeric:
                c.def.length = 17;
                c.def.precision = 18;
                break;
            default:
                // A fixedSize of 0 marks a type with no stored size, which is rejected.
                c.def.length = fixedSize(s.type);
                if (c.def.length == 0)
                    return Status::invalidArgument("column '" + s.name + "': unsupported type", 3259);
        }
        // This check runs after the size switch, so an unsupported type reports that error first.
        if (s.autoNumber && s.type != ColumnType::Long && s.type != ColumnType::Guid)
            return Status::invalidArgument("column '" + s.name + "': only long and GUID columns count by themselves",
                                           3259);
        c.def.fixed = !isVariable(s.type);
        c.def.flags = kColumnUpdatable;
        if (c.def.fixed) c.def.flags |= kColumnFixed;
        if (s.autoNumber && s.type == ColumnType::Long) {
            c.def.flags |= kColumnAutoLong;
            c.def.autoNumber = true;
        }
        if (s.autoNumber && s.type == ColumnType::Guid) {
            c.def.flags |= kColumnAutoGuid;
            c.def.autoGuid = true;
        }
        if (v == JetVersion::Jet4 && (s.type == ColumnType::Text || s.type == ColumnType::Memo))
            c.extraFlags = kColumnCompressedText;
        // A fixed column's varIndex records how many variable slots precede it; the slot counter
        // advances only for variable columns. Example: Text, Long and Memo get varIndex 0, 1 and
        // 1.
        if (c.def.fixed) {
            c.varIndex = varSlots;
            // A Boolean keeps fixedOffset 0 and adds nothing to the fixed area.
            if (s.type != ColumnType::Boolean) {  // yes/no values live in the null mask
                c.fixedOffset = uint16_t(fixedAt);
                fixedAt += c.def.length;
            }
        } else {
            c.varIndex = varSlots++;
        }
        out.push_back(std::move(c));
    }
    // The fixed area, counting the bytes before firstNumber's columns, may take at most half a
    // page: 2048 bytes in Jet 4 and 1024 in Jet 3.
    if (fixedAt > formatSizes(v).pageSize / 2) return Status::invalidArgument("record is too large", 3047);
    return out;
}

// Writes the block in stored order: header, per-index row counts, column entries, column names,
// physical index entries, logical index entries, index names, long-value map pairs, then a 0xFFFF
// terminator and eight zero bytes. The free-space and next-page fields stay 0 here and are filled
// by splitTableDefinition.
Result<Bytes> encodeTableDefinition(JetVersion v, const TableLayout& t, uint16_t codePage) {
    const bool jet4 = v == JetVersion::Jet4;
    // This is read only by the assert, so it is unused when asserts are compiled out.
    [[maybe_unused]] const TdefSizes z = tdefSizes(v);
    Bytes out;
    Writer w(out);
    // A first byte of 0x02 is what decodeTableDefinition requires of a definition block.
    w.u8(0x02);
    w.u8(0x01);
    if (jet4)
        w.u16(0);  // free space, set per page when split
    else {
        w.u8('V');
        w.u8('C');
    }
    w.u32(0);  // next page, set when split
    w.u32(0);  // length, set below
    if (jet4) w.u32(kTableMagic);
    w.u32(t.rowCount);
    w.u32(t.nextAutoNumber);
    if (jet4) {
        w.u8(0x01);
        w.zeros(3 + 4 + 8);
    }
    uint16_t varCount = 0;
    for (const auto& c : t.columns)
        if (!c.def.fixed) ++varCount;
    w.u8(t.system ? kTableSystem : kTableUser);
    // The recorded maximum never falls below the number of listed columns. A new table with
    // maxColumns 0 records its column count.
    w.u16(std::max<uint16_t>(t.maxColumns, uint16_t(t.columns.size())));
    w.u16(varCount);
    w.u16(uint16_t(t.columns.size()));
    w.u32(uint32_t(t.indexes.size()));
    w.u32(uint32_t(t.realIndexes.size()));
    w.u32(t.usedPages);
    w.u32(t.freePages);
    assert(out.size() == z.header);

    // Each physical index gets a row-count entry. Its first word, and in Jet 4 a third word, is
    // written as zero and skipped on reading.
    for (const auto& r : t.realIndexes) {
        w.u32(0);
        w.u32(r.rowCount);
        if (jet4) w.u32(0);
    }
    // Entries are written in the vector's order, and the names follow in the same order after all
    // entries. The decoder pairs names with entries by this order.
    for (const auto& c : t.columns) {
        w.u8(uint8_t(c.def.type));
        if (jet4) w.u32(kTableMagic);
        w.u16(c.def.number);
        w.u16(c.varIndex);
        w.u16(c.position);
        if (jet4) {
            // In Jet 4 these four bytes hold precision and scale for decimals and the sort order
            // for every other type.
            if (c.def.type == ColumnType::Numeric) {
                w.u8(c.def.precision);
                w.u8(c.def.scale);
                w.u16(0);
            } else {
                w.u16(c.def.sortOrder);
                w.u16(0);
            }
            w.u8(c.def.flags);
            w.u8(c.extraFlags);
            w.u32(0);
        } else {
            // The constant 1 in Jet 3 entries is skipped on decoding.
            w.u16(1);
            w.u16(c.def.sortOrder);
            w.u16(c.def.codePage);
            w.u8(c.def.flags);
        }
        w.u16(c.fixedOffset);
        w.u16(c.def.length);
    }
    for (const auto& c : t.columns) {
        // Names are length-prefixed with two bytes in Jet 4 and one byte in Jet 3. A name the code
        // page cannot encode aborts the whole block.
        auto name = encodeText(v, c.def.name, false, codePage);
        if (!name) return name.status();
        if (jet4)
            w.u16(uint16_t(name->size()));
        else
            w.u8(uint8_t(name->size()));
        w.bytes(*name);
    }
    for (const auto& r : t.realIndexes) {
        if (jet4) w.u32(kIndexMagic);
        for (size_t k = 0; k < kMaxIndexColumns; ++k) {
            if (k < r.columns.size()) {
                w.u16(r.columns[k].columnNumber);
                w.u8(r.columns[k].ascending ? 0x01 : 0x00);
            } else {
                w.u16(0xFFFF);
                w.u8(0);
            }
        }
        w.u32(r.usageMap);
        w.u32(r.rootPage);
        if (jet4) {
            w.u32(0);
            // The always-set bit is added here and removed when decoding, so
            // RealIndexLayout::flags never holds it.
            w.u8(uint8_t(r.flags | kIndexJet4Always));
            w.zeros(5);
        } else {
            w.u8(r.flags);
        }
    }
    for (const auto& l : t.indexes) {
        if (jet4) w.u32(kTableMagic);
        w.u32(l.number);
        // A logical index refers to its physical index by position in realIndexes.
        w.u32(l.realIndex);
        w.u8(l.relatedTableType);
        w.u32(uint32_t(l.relatedIndex));
        w.u32(l.relatedTablePage);
        w.u8(l.cascadeUpdates);
        w.u8(l.cascadeDeletes);
        w.u8(l.type);
        if (jet4) w.u32(0);
    }
    for (const auto& l : t.indexes) {
        auto name = encodeText(v, l.name, false, codePage);
        if (!name) return name.status();
        if (jet4)
            w.u16(uint16_t(name->size()));
        else
            w.u8(uint8_t(name->size()));
        w.bytes(*name);
    }
    // Each long-value map pair is keyed by column number. The 0xFFFF that follows cannot be a
    // column number planned by planColumns, which keeps numbers below 255.
    for (const auto& m : t.longValueMaps) {
        w.u16(m.columnNumber);
        w.u32(m.usedPages);
        w.u32(m.freePages);
    }
    w.u16(0xFFFF);
    w.zeros(8);
    // The length at offset 8 counts everything after the first eight bytes; for example, a
    // 500-byte block records 492.
    put32(out, 8, uint32_t(out.size() - 8));
    return out;
}

// The first page holds pageSize bytes of the block, and each further page holds pageSize - 8
// behind its own header. Jet 4 example: a 5000-byte block leaves 904 bytes, needing one
// continuation page, 2 pages in all; 8185 bytes leaves 4089, needing two more, 3 in all.
uint32_t tableDefinitionPageCount(JetVersion v, size_t blockSize) {
    const size_t ps = formatSizes(v).pageSize;
    if (blockSize <= ps) return 1;
    return uint32_t(1 + (blockSize - ps + (ps - 8) - 1) / (ps - 8));
}

// `pages` must have the count tableDefinitionPageCount gives for this block; only the assert
// checks it. Every page is zero-padded to full size.
std::vector<Bytes> splitTableDefinition(JetVersion v, const Bytes& block, const std::vector<uint32_t>& pages) {
    const size_t ps = formatSizes(v).pageSize;
    assert(pages.size() == tableDefinitionPageCount(v, block.size()));
    std::vector<Bytes> out;
    size_t at = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        Bytes page(ps, 0);
        size_t used;
        if (i == 0) {
            used = std::min(block.size(), ps);
            std::copy_n(block.begin(), used, page.begin());
            at = used;
        } else {
            // A continuation page repeats the block's first four bytes, and its payload starts at
            // offset 8.
            std::copy_n(block.begin(), 4, page.begin());
            size_t n = std::min(block.size() - at, ps - 8);
            std::copy_n(block.begin() + long(at), n, page.begin() + 8);
            at += n;
            used = n + 8;
        }
        // Jet 4 free space is page size minus the bytes used. A continuation carrying 904 bytes
        // records 4096 - 912 = 3184.
        if (v == JetVersion::Jet4) put16(page, 2, uint16_t(ps - used));
        // Pages are chained in the order given, and the last one points to 0.
        put32(page, 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        out.push_back(std::move(page));
    }
    return out;
}

// The root-page layout comes from IndexMaintenance::writeEmptyRoot, with tablePage recorded as the
// owner.
Bytes emptyIndexLeaf(JetVersion v, uint32_t tablePage) {
    const FormatSizes f = formatSizes(v);
    Bytes page(f.pageSize, 0);
    index::IndexMaintenance::writeEmptyRoot(page.data(), v, f.pageSize, tablePage);
    return page;
}

// Byte 0 stays 0 (the inline kind), bytes 1-4 hold startPage, and the bitmap starts at byte 5 with
// one bit per page. Example: startPage 100 and page 109 give bit 9, byte 6, mask 0x02. Jet 4
// covers 512 pages and Jet 3 covers 1024; pages outside that range are caught only by the assert.
Bytes inlineUsageMap(JetVersion v, uint32_t startPage, const std::vector<uint32_t>& pages) {
    const FormatSizes f = formatSizes(v);
    Bytes row(5 + f.usageMapBytes, 0);
    put32(row, 1, startPage);
    for (uint32_t p : pages) {
        assert(p >= startPage && p - startPage < f.usageMapBytes * 8);
        uint32_t bit = p - startPage;
        row[5 + bit / 8] |= uint8_t(1u << (bit % 8));
    }
    return row;
}

// These are the usable bytes after the header: 4082 in Jet 4 and 2038 in Jet 3. dataPage charges
// each row its size plus a two-byte slot against this.
uint32_t dataPageCapacity(JetVersion v) {
    const FormatSizes f = formatSizes(v);
    return f.pageSize - f.dataHeader;
}

Bytes dataPage(JetVersion v, uint32_t ownerPage, const std::vector<Bytes>& rows) {
    const FormatSizes f = formatSizes(v);
    size_t need = f.dataHeader;
    for (const auto& r : rows) need += r.size() + 2;
    // Rows that do not fit give an empty page rather than an error, so callers must test for
    // empty.
    if (need > f.pageSize) return {};
    Bytes page(f.pageSize, 0);
    page[0] = 0x01;
    page[1] = 0x01;
    put16(page, 2, uint16_t(f.pageSize - need));
    put32(page, 4, ownerPage);
    put16(page, f.rowCountOffset, uint16_t(rows.size()));
    // Rows are packed downward from the page end in slot order, so row 0 sits highest. Jet 4
    // example with rows of 10 and 20 bytes: need is 14 + 12 + 22 = 48 and free space 4048; row 0
    // lands at 4086, row 1 at 4066, and their slots are at offsets 14 and 16.
    size_t end = f.pageSize;
    for (size_t i = 0; i < rows.size(); ++i) {
        end -= rows[i].size();
        std::copy(rows[i].begin(), rows[i].end(), page.begin() + long(end));
        put16(page, f.rowCountOffset + 2 + 2 * i, uint16_t(end));
    }
    return page;
}

}  // namespace jet::schema

namespace jet::schema {

// The header's first word is the data length with the top bit set, so 5 bytes give 0x80000005. The
// other eight header bytes stay zero, and the data follows them.
Bytes inlineLongValue(const Bytes& data) {
    Bytes out(12, 0);
    put32(out, 0, uint32_t(data.size()) | 0x80000000u);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Result<Bytes> encodeRow(JetVersion v, const std::vector<ColumnLayout>& columns,
                        const std::vector<std::optional<Bytes>>& fields) {
    // Fields pair with columns by index; only this assert checks their counts.
    assert(fields.size() == columns.size());
    const bool jet4 = v == JetVersion::Jet4;
    uint16_t columnCount = 0, varCount = 0;
    size_t fixedSize = 0;
    for (const auto& c : columns) {
        // The column count is the highest column number plus one, not the number of entries, so
        // gaps left in the numbering still get mask bits.
        columnCount = std::max<uint16_t>(columnCount, uint16_t(c.def.number + 1));
        if (c.def.fixed) {
            // The fixed area ends where the furthest fixed column ends; booleans add nothing.
            if (c.def.type != ColumnType::Boolean)
                fixedSize = std::max<size_t>(fixedSize, c.fixedOffset + c.def.length);
        } else {
            varCount = std::max<uint16_t>(varCount, uint16_t(c.varIndex + 1));
        }
    }
    const size_t countBytes = jet4 ? 2 : 1;
    Bytes row(countBytes + fixedSize, 0);
    // One mask bit per column number, rounded up to whole bytes: 9 columns need 2.
    Bytes mask((columnCount + 7) / 8, 0);
    std::vector<const Bytes*> varData(varCount, nullptr);
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnLayout& c = columns[i];
        // A Null field leaves its mask bit clear and, in a variable column, leaves its slot empty.
        if (!fields[i]) continue;
        const Bytes& f = *fields[i];
        // For yes/no the mask bit is the value, set only by a nonzero first byte. An empty or zero
        // field reads as false.
        if (c.def.type == ColumnType::Boolean) {
            if (!f.empty() && f[0]) mask[c.def.number / 8] |= uint8_t(1u << (c.def.number % 8));
            continue;
        }
        mask[c.def.number / 8] |= uint8_t(1u << (c.def.number % 8));
        if (c.def.fixed) {
            if (f.size() != c.def.length) return Status::invalidArgument("field '" + c.def.name + "' has a wrong size");
            // Fixed offsets are relative to the fixed area, which starts after the count bytes.
            std::copy(f.begin(), f.end(), row.begin() + long(countBytes + c.fixedOffset));
        } else {
            varData[c.varIndex] = &f;
        }
    }
    if (jet4)
        put16(row, 0, columnCount);
    else
        row[0] = uint8_t(columnCount);
    // Variable data goes in slot order. An empty slot records the same offset as the next slot,
    // giving length zero. Offsets count from the row's start, count bytes included.
    std::vector<size_t> offsets;
    for (const Bytes* d : varData) {
        offsets.push_back(row.size());
        if (d) row.insert(row.end(), d->begin(), d->end());
    }
    const size_t eod = row.size();
    // Jet 3 writes offsets as single bytes, so data, offset table, end-of-data byte, slot count
    // and mask together must fit in 255 bytes. Rows with no variable columns skip this check.
    if (!jet4 && varCount > 0 && eod + varCount + 2 + mask.size() > 255)
        return Status::invalidArgument("row too long for a Jet 3 row without jump table");
    if (varCount > 0) {
        // Jet 4 example: a Long (number 0) and a two-byte text (number 1, slot 0) put data at
        // bytes 2-7, so data ends at 8. The trailer 8, 6, 1 takes six bytes, then one mask byte,
        // for 15 bytes in all.
        if (jet4) {
            Writer w(row);
            w.u16(uint16_t(eod));
            for (size_t i = offsets.size(); i-- > 0;) w.u16(uint16_t(offsets[i]));
            w.u16(varCount);
        } else {
            row.push_back(uint8_t(eod));
            for (size_t i = offsets.size(); i-- > 0;) row.push_back(uint8_t(offsets[i]));
            row.push_back(uint8_t(varCount));
        }
    }
    row.insert(row.end(), mask.begin(), mask.end());
    return row;
}

}  // namespace jet::schema

namespace jet::schema {

// A logical index whose realIndex lies outside realIndexes keeps default columns, flags and root
// page. Layouts from decodeTableDefinition never contain one, since decoding rejects them.
TableDef tableDefOf(const TableLayout& layout, const std::string& name, uint32_t definitionPage) {
    TableDef t;
    t.name = name;
    t.definitionPage = definitionPage;
    t.system = layout.system;
    t.rowCount = layout.rowCount;
    t.nextAutoNumber = layout.nextAutoNumber;
    for (const auto& c : layout.columns) t.columns.push_back(c.def);
    for (const auto& l : layout.indexes) {
        IndexDef d;
        d.name = l.name;
        d.number = int(l.number);
        d.realIndex = int(l.realIndex);
        d.primary = l.type == kIndexTypePrimary;
        d.foreignKey = l.type == kIndexTypeForeign;
        if (l.realIndex < layout.realIndexes.size()) {
            const RealIndexLayout& r = layout.realIndexes[l.realIndex];
            d.columns = r.columns;
            d.unique = (r.flags & kIndexUnique) != 0;
            d.ignoreNulls = (r.flags & kIndexIgnoreNulls) != 0;
            d.required = (r.flags & kIndexRequired) != 0;
            d.rootPage = r.rootPage;
        }
        t.indexes.push_back(std::move(d));
    }
    return t;
}

}  // namespace jet::schema

namespace jet::schema {

namespace {

// Reads little-endian fields with no bounds checks of its own, so every read must be covered by an
// earlier has() call.
class Reader {
public:
    Reader(const Bytes& b, size_t at) : m_b(b), m_at(at) {}
    bool has(size_t n) const { return m_at + n <= m_b.size(); }
    uint8_t u8() { return m_b[m_at++]; }
    uint16_t u16() {
        const uint16_t v = get16(m_b, m_at);
        m_at += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t v = get32(m_b, m_at);
        m_at += 4;
        return v;
    }
    void skip(size_t n) { m_at += n; }
    size_t at() const { return m_at; }
    const uint8_t* here() const { return m_b.data() + m_at; }

private:
    const Bytes& m_b;
    size_t m_at;
};

}  // namespace

Result<TableLayout> decodeTableDefinition(JetVersion v, const Bytes& block, uint16_t codePage) {
    const bool jet4 = v == JetVersion::Jet4;
    const TdefSizes z = tdefSizes(v);
    auto bad = [](const std::string& what) { return Status::corruption("table definition: " + what); };
    if (block.size() < z.header || block[0] != 0x02) return bad("not a table definition page");
    TableLayout t;
    // Reading starts past the page header and Jet 4 magic, at 16 bytes in Jet 4 and 12 in Jet 3,
    // so the stored length and chain fields are never read.
    Reader r(block, jet4 ? 16 : 12);
    t.rowCount = r.u32();
    t.nextAutoNumber = r.u32();
    // These are the 16 Jet 4 bytes the encoder writes as 0x01 followed by fifteen zeros.
    r.skip(jet4 ? 16 : 0);
    t.system = r.u8() == kTableSystem;
    t.maxColumns = r.u16();
    r.u16();  // variable columns, recounted from the entries
    uint16_t columnCount = r.u16();
    uint32_t logicalCount = r.u32();
    uint32_t realCount = r.u32();
    t.usedPages = r.u32();
    t.freePages = r.u32();
    // Capping the counts before multiplying keeps the overrun checks below from overflowing on
    // garbage counts.
    if (realCount > 1000 || logicalCount > 1000) return bad("impossible index count");
    // One bulk check covers every row-count entry and column entry, so their reads need no further
    // checks. Names are variable-length and checked one at a time.
    if (!r.has(realCount * z.realCount + columnCount * z.column)) return bad("column entries overrun the block");
    for (uint32_t i = 0; i < realCount; ++i) {
        RealIndexLayout ri;
        r.u32();
        ri.rowCount = r.u32();
        if (jet4) r.u32();
        t.realIndexes.push_back(std::move(ri));
    }
    for (uint16_t i = 0; i < columnCount; ++i) {
        ColumnLayout c;
        c.def.type = ColumnType(r.u8());
        if (jet4) r.u32();
        c.def.number = r.u16();
        c.varIndex = r.u16();
        c.position = r.u16();
        if (jet4) {
            if (c.def.type == ColumnType::Numeric) {
                c.def.precision = r.u8();
                c.def.scale = r.u8();
                r.u16();
            } else {
                c.def.sortOrder = r.u16();
                r.u16();
            }
            c.def.flags = r.u8();
            c.extraFlags = r.u8();
            r.u32();
        } else {
            r.u16();
            c.def.sortOrder = r.u16();
            c.def.codePage = r.u16();
            c.def.flags = r.u8();
        }
        c.fixedOffset = r.u16();
        c.def.length = r.u16();
        // autoGuid also requires the GUID type, while autoNumber follows the flag alone.
        c.def.fixed = (c.def.flags & kColumnFixed) != 0;
        c.def.autoNumber = (c.def.flags & kColumnAutoLong) != 0;
        c.def.autoGuid = c.def.type == ColumnType::Guid && (c.def.flags & kColumnAutoGuid) != 0;
        t.columns.push_back(std::move(c));
    }
    // Reads one length-prefixed name and decodes it in the given code page. It returns false when
    // the prefix or the name would run past the block.
    auto readName = [&](std::string& out) -> bool {
        size_t n;
        if (jet4) {
            if (!r.has(2)) return false;
            n = r.u16();
        } else {
            if (!r.has(1)) return false;
            n = r.u8();
        }
        if (!r.has(n)) return false;
        out = decodeText(v, ByteView(r.here(), n), codePage);
        r.skip(n);
        return true;
    };
    for (auto& c : t.columns)
        if (!readName(c.def.name)) return bad("column names overrun the block");
    if (!r.has(realCount * z.realIndex + logicalCount * z.logicalIndex)) return bad("index entries overrun the block");
    for (auto& ri : t.realIndexes) {
        if (jet4) r.u32();
        for (size_t k = 0; k < kMaxIndexColumns; ++k) {
            uint16_t col = r.u16();
            uint8_t order = r.u8();
            // Empty slots are dropped, so columns holds only the slots in use, in stored order.
            if (col != 0xFFFF) ri.columns.push_back({col, order != 0});
        }
        ri.usageMap = r.u32();
        ri.rootPage = r.u32();
        if (jet4) {
            r.u32();
            ri.flags = uint8_t(r.u8() & ~kIndexJet4Always);
            r.skip(5);
        } else {
            ri.flags = r.u8();
        }
    }
    for (uint32_t i = 0; i < logicalCount; ++i) {
        LogicalIndexLayout l;
        if (jet4) r.u32();
        l.number = r.u32();
        l.realIndex = r.u32();
        l.relatedTableType = r.u8();
        l.relatedIndex = int32_t(r.u32());
        l.relatedTablePage = r.u32();
        l.cascadeUpdates = r.u8();
        l.cascadeDeletes = r.u8();
        l.type = r.u8();
        if (jet4) r.u32();
        // This guarantees that every logical index resolves to an entry in realIndexes.
        if (l.realIndex >= realCount) return bad("logical index names a missing physical index");
        t.indexes.push_back(std::move(l));
    }
    for (auto& l : t.indexes)
        if (!readName(l.name)) return bad("index names overrun the block");
    // Pairs are read up to a 0xFFFF column number. A block that ends before the terminator is
    // accepted, but a pair cut short is corruption.
    while (r.has(2)) {
        uint16_t col = r.u16();
        if (col == 0xFFFF) break;
        if (!r.has(8)) return bad("long-value usage maps overrun the block");
        LongValueMaps m;
        m.columnNumber = col;
        m.usedPages = r.u32();
        m.freePages = r.u32();
        t.longValueMaps.push_back(m);
    }
    // Sorting happens after the names are attached, so each name stays with its entry while the
    // columns end up in column-number order.
    std::sort(t.columns.begin(), t.columns.end(),
              [](const ColumnLayout& a, const ColumnLayout& b) { return a.def.number < b.def.number; });
    return t;
}

}  // namespace jet::schema
