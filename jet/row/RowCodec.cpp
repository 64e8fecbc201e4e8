/*
 * Turns a stored row into one Value per column. parseRowFields reads the column count and the null
 * mask at the row's end. When the table has variable columns, it also reads the offset table in
 * front of the mask (and the Jet 3 jump table), checking each bound. RowDecoder::resolve follows
 * forwarding pointers to the slot that holds the bytes. decode then parses the fields into a
 * member reused across rows and passes each column to decodeColumn, which picks the fixed area,
 * the variable area or a long value and converts the bytes by column type.
 */
#include "jet/row/RowCodec.h"

#include <cstring>

#include "jet/row/LongValue.h"
#include "jet/row/Text.h"

namespace jet {

namespace {
// Forwarding pointers lead to another slot; more than this many hops is a loop.
constexpr int kMaxForwardHops = 8;
}  // namespace

Value decodeFixed(ColumnType type, ByteView b) {
    switch (type) {
        case ColumnType::Byte: return Value(int64_t(b.u8(0)));
        // Casting through int16_t or int32_t sign-extends the stored word before it widens to
        // int64_t.
        case ColumnType::Integer: return Value(int64_t(int16_t(b.u16(0))));
        case ColumnType::Long: return Value(int64_t(int32_t(b.u32(0))));
        case ColumnType::Currency: return Value(Currency{int64_t(b.u64(0))});
        case ColumnType::Single: return Value(double(b.f32(0)));
        case ColumnType::Double: return Value(b.f64(0));
        case ColumnType::DateTime: return Value(DateTime{b.f64(0)});
        case ColumnType::Guid: {
            Guid g;
            std::memcpy(g.data(), b.data(), 16);
            return Value(g);
        }
        case ColumnType::Numeric: {
            Decimal d;
            // Byte 0 carries the sign in its top bit; bytes 1 to 4 hold the top word, which is not
            // read.
            d.negative = (b.u8(0) & 0x80) != 0;
            // Four 32-bit words, most significant first; the top word is always zero for 28 digits.
            d.magnitude[2] = b.u32(5);
            d.magnitude[1] = b.u32(9);
            d.magnitude[0] = b.u32(13);
            return Value(d);
        }
        default: return Value();
    }
}

Status parseRowFields(const Pager& pager, const Format& f, bool tableHasVarColumns, ByteView row, uint32_t page,
                      size_t offset, RowFields& out) {
    const size_t n = row.size();
    auto bad = [&](const std::string& what) { return pager.corruption(page, offset, "row " + what); };
    if (n < f.rowColumnCountSize) return bad("is empty");
    // The count field is two bytes in Jet 4 and one in Jet 3; decodeColumn treats columns numbered
    // at or past it as absent.
    out.columnCount = f.jet4() ? row.u16(0) : row.u8(0);
    size_t maskSize = (size_t(out.columnCount) + 7) / 8;
    if (n < f.rowColumnCountSize + maskSize) return bad("too short for its null mask");
    // The mask holds one bit per stored column, rounded up to whole bytes, and ends the row: e.g.
    // 10 columns give a 2-byte mask.
    out.nullMask = row.sub(n - maskSize, maskSize);
    out.varCount = 0;
    out.varOffsets.clear();
    if (!tableHasVarColumns) return Status::ok();

    size_t tail = n - maskSize;  // end of what precedes the null mask
    if (f.jet4()) {
        if (tail < 2 + f.rowColumnCountSize) return bad("too short for its variable-column count");
        out.varCount = row.u16(tail - 2);
        size_t tableStart = tail - 2;
        // The varCount + 1 two-byte entries, the last being the end of the variable data, must fit
        // between the count field and the varCount word.
        if (size_t(out.varCount) + 1 > (tableStart - f.rowColumnCountSize) / 2)
            return bad("variable-column count " + std::to_string(out.varCount) + " does not fit");
        out.varOffsets.resize(size_t(out.varCount) + 1);
        for (size_t i = 0; i <= out.varCount; ++i) out.varOffsets[i] = row.u16(tableStart - 2 - 2 * i);
    } else {
        if (tail < 1 + f.rowColumnCountSize) return bad("too short for its variable-column count");
        out.varCount = row.u8(tail - 1);
        // One jump byte per 256-byte boundary the row crosses: e.g. a 300-byte row has one.
        size_t jumps = (n - 1) / 256;
        // Room is needed for the jump bytes, varCount offset bytes, the end-of-data byte and the
        // varCount byte.
        if (jumps + 2 + out.varCount > tail - f.rowColumnCountSize)
            return bad("variable-column count " + std::to_string(out.varCount) + " does not fit");
        size_t jumpStart = tail - 1;            // jump entry j at jumpStart - 1 - j
        size_t tableStart = jumpStart - jumps;  // offset entry i at tableStart - 1 - i
        size_t eodPos = tableStart - 1 - out.varCount;
        // If the end-of-data byte itself lies before the last boundary, no entry can reach that
        // boundary and its jump byte is not counted. E.g. a 260-byte row with 2 entries has its
        // end byte at 254, so its one jump byte is dropped.
        if (jumps > 0 && eodPos / 256 < jumps) --jumps;  // the last jump entry is a filler
        out.varOffsets.resize(size_t(out.varCount) + 1);
        size_t used = 0;
        for (size_t i = 0; i <= out.varCount; ++i) {
            while (used < jumps && row.u8(jumpStart - 1 - used) == i) ++used;
            out.varOffsets[i] = uint16_t(row.u8(tableStart - 1 - i) + 256 * used);
        }
    }
    // Offsets rise and stay inside the row, before the offset table.
    size_t limit = n - maskSize;
    for (size_t i = 0; i <= out.varCount; ++i) {
        if (out.varOffsets[i] < f.rowColumnCountSize || out.varOffsets[i] > limit ||
            (i > 0 && out.varOffsets[i] < out.varOffsets[i - 1]))
            return bad("variable-column offset " + std::to_string(out.varOffsets[i]) + " out of order or range");
    }
    return Status::ok();
}

RowDecoder::RowDecoder(Pager& pager, const Format& format, const TableLayout& layout, uint16_t textCodePage)
    : m_pager(pager), m_format(format), m_layout(layout), m_codePage(textCodePage) {}

Result<RowLocation> RowDecoder::resolve(RowLocation loc, PageRef& page) {
    if (loc.deleted) return Status::notFound("row deleted", 3167);
    // Each hop reads the 4-byte pointer at the start of the current slot and loads the target page
    // into `page`. It checks the page is a data page whose owner field names this table's
    // definition page before locating the slot.
    for (int hop = 0; loc.forwarded; ++hop) {
        if (hop >= kMaxForwardHops) return m_pager.corruption(loc.page, loc.start, "loop of forwarded rows");
        if (loc.end - loc.start < 4) return m_pager.corruption(loc.page, loc.start, "forwarding pointer too short");
        RowPointer to = RowPointer::fromRaw(page->view().u32(loc.start));
        auto pg = m_pager.page(to.page);
        JET_TRY(pg);
        page = *pg;
        ByteView v = page->view();
        if (v.u8(0) != kPageData || v.u32(m_format.dataOwner) != m_layout.def.definitionPage)
            return m_pager.corruption(to.page, 0, "forwarding pointer leads to a page of another table");
        auto count = slotCount(m_pager, m_format, *page);
        JET_TRY(count);
        if (to.row >= *count) return m_pager.corruption(to.page, m_format.dataRowCount, "forwarded row missing");
        auto next = locateRow(m_pager, m_format, *page, to.row);
        JET_TRY(next);
        loc = *next;
        // The target slot is flagged deleted so that scans skip it; its bytes are the row.
        if (loc.deleted) {
            loc.deleted = false;
            // The start is re-read from the slot word with its flag bits masked off, the end from
            // locateRow is kept, and both are checked against the slot area.
            uint16_t raw = v.u16(m_format.dataSlots + 2 * to.row);
            loc.start = raw & kRowOffsetMask;
            if (loc.start < m_format.dataSlots || loc.start > loc.end)
                return m_pager.corruption(to.page, m_format.dataSlots + 2 * to.row, "forwarded row out of bounds");
        }
    }
    return loc;
}

Status RowDecoder::decode(const Page& page, const RowLocation& loc, Row& out) {
    // loc must already be resolved; a forwarding slot passed here would be parsed as a row.
    ByteView row = page.view().sub(loc.start, loc.end - loc.start);
    // m_fields is reused for every row, so its offset vector is not reallocated each time, and a
    // RowDecoder decodes one row at a time.
    JET_TRY(parseRowFields(m_pager, m_format, m_layout.varColumns > 0, row, page.number, loc.start, m_fields));
    const size_t count = m_layout.columns.size();
    out.resize(count);
    for (size_t i = 0; i < count; ++i) JET_TRY(decodeColumn(i, row, m_fields, page.number, loc.start, out[i]));
    return Status::ok();
}

Status RowDecoder::decodeColumn(size_t index, ByteView row, const RowFields& fields, uint32_t pageNo, size_t rowStart,
                                Value& out) {
    const ColumnLayout& c = m_layout.columns[index];
    // Columns numbered past the stored count read as absent, so they decode as Null, or as false
    // for Boolean.
    bool present = c.number < fields.columnCount && (fields.nullMask.u8(c.number / 8) & (1u << (c.number % 8))) != 0;
    if (c.type == ColumnType::Boolean) {
        // Boolean has no stored bytes: the mask bit is the value.
        out = Value(present);
        return Status::ok();
    }
    if (!present) {
        out = Value();
        return Status::ok();
    }
    ByteView data;
    if (c.fixed) {
        size_t size = fixedSize(c.type);
        // Types without a fixed size take their width from the column length and fall through to
        // the switch below; fixedOffset counts from after the column-count field.
        if (size == 0) size = c.length;
        size_t at = m_format.rowColumnCountSize + size_t(c.fixedOffset);
        if (!row.has(at, size))
            return m_pager.corruption(pageNo, rowStart,
                                      "fixed column '" + m_layout.def.columns[index].name + "' lies outside its row");
        data = row.sub(at, size);
        if (fixedSize(c.type) != 0) {
            out = decodeFixed(c.type, data);
            if (c.type == ColumnType::Numeric) {
                Decimal d = out.asDecimal();
                d.precision = m_layout.def.columns[index].precision;
                d.scale = m_layout.def.columns[index].scale;
                out = Value(d);
            }
            return Status::ok();
        }
    } else {
        // A varIndex past the row's stored varCount decodes as Null.
        if (c.varIndex >= fields.varCount) {
            out = Value();
            return Status::ok();
        }
        uint16_t from = fields.varOffsets[c.varIndex], to = fields.varOffsets[c.varIndex + 1u];
        data = row.sub(from, size_t(to - from));
    }
    switch (c.type) {
        case ColumnType::Text: {
            std::string s;
            // Jet 4 text goes through jet4TextToUtf8; older text uses the database code page when
            // it is nonzero, else the column's own.
            if (m_format.jet4())
                jet4TextToUtf8(data, s);
            else
                codePageToUtf8(data, m_codePage != 0 ? m_codePage : c.codePage, s);
            out = Value(std::move(s));
            return Status::ok();
        }
        case ColumnType::Binary: out = Value(Bytes(data.data(), data.data() + data.size())); return Status::ok();
        case ColumnType::Memo:
        case ColumnType::LongBinary: {
            m_scratch.clear();
            // m_scratch is cleared first because readLongValue appends. The field's position for
            // error messages is the row start plus the field's distance into the row.
            JET_TRY(
                readLongValue(m_pager, m_format, data, pageNo, rowStart + size_t(data.data() - row.data()), m_scratch));
            if (c.type == ColumnType::LongBinary) {
                out = Value(Bytes(m_scratch.begin(), m_scratch.end()));
            } else {
                std::string s;
                ByteView b(m_scratch.data(), m_scratch.size());
                if (m_format.jet4())
                    jet4TextToUtf8(b, s);
                else
                    codePageToUtf8(b, m_codePage != 0 ? m_codePage : c.codePage, s);
                out = Value(std::move(s));
            }
            return Status::ok();
        }
        default: {
            // A fixed type stored in the variable area: decode when the bytes suffice.
            size_t size = fixedSize(c.type);
            // A shorter field is corruption, while bytes beyond the type's size are ignored.
            if (data.size() < size)
                return m_pager.corruption(pageNo, rowStart,
                                          "column '" + m_layout.def.columns[index].name + "' is shorter than its type");
            out = decodeFixed(c.type, data);
            return Status::ok();
        }
    }
}

}  // namespace jet
