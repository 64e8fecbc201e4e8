/*
 * Builds the stored bytes of a row from values already coerced to their column types. coerceValue
 * converts and range-checks one value against its ColumnDef and returns the engine's error
 * messages. encodeRow writes the column-count field and the fixed area, then encodes every
 * variable value up front so content refusals come before any long value reaches the sink. It
 * decides which long values stay inline within the remaining room. It ends the row with the offset
 * table, or the Jet 3 jump table, and the null mask, in the layout parseRowFields reads back.
 */
#include "jet/row/RowEncoder.h"
#include "jet/Coding.h"
#include "jet/row/RowCodec.h"
#include "jet/row/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

// g++ 12 reports a false free-nonheap-object through std::variant<..., std::string> moves into Result<Value>.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#include <cstring>
#include <limits>

namespace jet {

namespace {

constexpr RowLimits kJet3Limits{2048, 10, 8, 2012, 255, 2032};
constexpr RowLimits kJet4Limits{4096, 14, 12, 4060, 255, 4076};

// Flag bits of the first header word mark inline data or data in a single long-value row; the low
// 30 bits are the length.
constexpr uint32_t kLvInline = 0x80000000u;
constexpr uint32_t kLvSingle = 0x40000000u;
constexpr uint32_t kLvLengthMask = 0x3FFFFFFFu;
constexpr size_t kLvHeader = 12;

// Each error carries the engine's message text and error number.
Status tooLong(const ColumnDef& c) {
    return Status::constraint(
        "The field is too small to accept the amount of data you attempted to add.  Try "
        "inserting or pasting less data. (" +
            c.name + ")",
        3163);
}

Status conversionError(const ColumnDef& c) {
    return Status::invalidArgument("Data type conversion error. (" + c.name + ")", 3421);
}

Status overflow(const ColumnDef& c) {
    return Status::invalidArgument("Numeric field overflow. (" + c.name + ")", 3349);
}

// Integers are range-checked directly; other values go through numeric() and are rounded half to
// even, e.g. 2.5 becomes 2 and 3.5 becomes 4. The range test on the double precedes the cast, so
// NaN or huge values report overflow instead of converting out of range.
Result<Value> wholeNumber(const ColumnDef& c, const Value& v, int64_t lo, int64_t hi) {
    int64_t n;
    if (v.isInt()) {
        n = v.asInt();
    } else {
        auto d = numeric(v);
        if (!d) return conversionError(c);
        double r = std::nearbyint(*d);  // banker's rounding, as the engine rounds
        if (!(r >= double(lo) && r <= double(hi))) return overflow(c);
        n = int64_t(r);
    }
    if (n < lo || n > hi) return overflow(c);
    return Value(n);
}

void putDecimal(Bytes& out, size_t at, const Decimal& d) {
    // Mirrors decodeFixed: magnitude[0] goes to bytes 13 to 16 after the sign byte, and the zero
    // top word goes to bytes 1 to 4.
    out[at] = d.negative ? 0x80 : 0x00;
    // Four 32-bit words, the most significant first, each little-endian.
    uint32_t words[4] = {d.magnitude[0], d.magnitude[1], d.magnitude[2], 0};
    for (int w = 0; w < 4; ++w) putLe<uint32_t>(out.data() + at + 1 + size_t(12 - 4 * w), words[w]);
}

// Expects v non-null and already coerced to col.type; the narrowing casts here check no range,
// coerceValue does.
void writeFixed(Bytes& out, size_t at, const RowColumn& col, const Value& v) {
    switch (col.type) {
        case ColumnType::Byte: out[at] = uint8_t(v.asInt()); break;
        case ColumnType::Integer: putLe<int16_t>(out.data() + at, int16_t(v.asInt())); break;
        case ColumnType::Long: putLe<int32_t>(out.data() + at, int32_t(v.asInt())); break;
        case ColumnType::Currency: putLe<int64_t>(out.data() + at, v.asCurrency().scaled); break;
        case ColumnType::Single: putLe<float>(out.data() + at, float(v.asDouble())); break;
        case ColumnType::Double: putLe<double>(out.data() + at, v.asDouble()); break;
        case ColumnType::DateTime: putLe<double>(out.data() + at, v.asDate().days); break;
        case ColumnType::Guid: std::memcpy(out.data() + at, v.asGuid().data(), 16); break;
        case ColumnType::Numeric: putDecimal(out, at, v.asDecimal()); break;
        default: break;
    }
}

bool isLongValue(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::LongBinary; }

Result<Bytes> storedVariable(const RowLayout& layout, const RowColumn& col, const Value& v) {
    // Binary values pass through; anything else is taken as text, as coerceValue leaves it for
    // text columns.
    if (v.isBytes()) return v.asBytes();
    // Memo text longer than 1024 characters is never compressed.
    bool compress = col.compressedText && !(col.type == ColumnType::Memo && textLength(v.asText()) > 1024);
    return encodeText(layout.version, v.asText(), compress, layout.codePage);
}

}  // namespace

const RowLimits& RowLimits::of(JetVersion v) { return v == JetVersion::Jet3 ? kJet3Limits : kJet4Limits; }

Result<Value> coerceValue(const ColumnDef& c, JetVersion version, const Value& v) {
    // Null passes unchanged for every type.
    if (v.isNull()) return v;
    switch (c.type) {
        case ColumnType::Boolean: {
            if (v.isBool()) return v;
            auto d = numeric(v);
            if (!d) return conversionError(c);
            return Value(*d != 0.0);
        }
        case ColumnType::Byte: return wholeNumber(c, v, 0, 255);
        case ColumnType::Integer: return wholeNumber(c, v, -32768, 32767);
        case ColumnType::Long:
            return wholeNumber(c, v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        case ColumnType::Currency: {
            if (v.isCurrency()) return v;
            if (v.isInt()) {
                // The bound keeps the product inside int64: 922337203685477 * 10000 is just under
                // 2^63.
                if (v.asInt() > 922337203685477 || v.asInt() < -922337203685477) return overflow(c);
                return Value(Currency{v.asInt() * 10000});
            }
            auto d = numeric(v);
            if (!d) return conversionError(c);
            // Doubles are scaled to ten-thousandths and rounded; the negated comparison also
            // rejects NaN and infinities.
            double scaled = std::nearbyint(*d * 10000.0);
            if (!(std::fabs(scaled) < 9.2e18)) return overflow(c);
            return Value(Currency{int64_t(scaled)});
        }
        case ColumnType::Single:
        case ColumnType::Double: {
            auto d = numeric(v);
            if (!d) return conversionError(c);
            // Only finite values beyond float range overflow; infinities and NaN pass, and the
            // value stays a double until writeFixed narrows it.
            if (c.type == ColumnType::Single && std::isfinite(*d) &&
                std::fabs(*d) > double(std::numeric_limits<float>::max()))
                return overflow(c);
            return Value(*d);
        }
        case ColumnType::DateTime: {
            if (v.isDate()) return v;
            auto d = numeric(v);
            if (!d) return conversionError(c);
            return Value(DateTime{*d});
        }
        case ColumnType::Guid:
            if (v.isGuid()) return v;
            return conversionError(c);
        case ColumnType::Numeric:
            if (v.isDecimal()) return v;
            if (v.isInt()) {
                Decimal d;
                d.precision = c.precision;
                d.scale = 0;
                d.negative = v.asInt() < 0;
                // The magnitude is taken in unsigned arithmetic so the most negative int64 negates
                // without overflow.
                uint64_t m = d.negative ? uint64_t(0) - uint64_t(v.asInt()) : uint64_t(v.asInt());
                // E.g. 12 in a column of scale 2 is stored as 1200.
                for (int i = 0; i < c.scale; ++i) m *= 10;  // stored unscaled at the column's scale
                d.scale = c.scale;
                d.magnitude = {uint32_t(m), uint32_t(m >> 32), 0};
                return Value(d);
            }
            return conversionError(c);
        case ColumnType::Text:
        case ColumnType::Memo: {
            if (v.isText()) {
                // Only Text with a nonzero length is limited, in characters via maxChars; Memo is
                // not limited here.
                if (c.type == ColumnType::Text && c.length > 0 && textLength(v.asText()) > c.maxChars(version))
                    return tooLong(c);
                return v;
            }
            std::string s;
            if (v.isInt()) {
                s = std::to_string(v.asInt());
            } else if (v.isBool()) {
                s = v.asBool() ? "True" : "False";
            } else if (v.isDouble()) {
                // Doubles keep 15 significant digits, e.g. 0.1 becomes "0.1" rather than its full
                // binary expansion.
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.15g", v.asDouble());
                s = buf;
            } else {
                return conversionError(c);
            }
            if (c.type == ColumnType::Text && c.length > 0 && textLength(s) > c.maxChars(version)) return tooLong(c);
            Value converted(std::move(s));
            return converted;
        }
        case ColumnType::Binary:
        case ColumnType::LongBinary:
            if (v.isBytes()) {
                if (c.type == ColumnType::Binary && c.length > 0 && v.asBytes().size() > c.length) return tooLong(c);
                return v;
            }
            // Text becomes the bytes of its string, unchanged.
            if (v.isText()) return Value(Bytes(v.asText().begin(), v.asText().end()));
            return conversionError(c);
    }
    return conversionError(c);
}

Result<Bytes> encodeRow(const RowLayout& layout, const Row& values, LongValueSink& sink, size_t minSize) {
    const bool jet4 = layout.version == JetVersion::Jet4;
    const RowLimits& fmt = RowLimits::of(layout.version);
    const size_t countSize = jet4 ? 2 : 1;
    // The mask is sized by maxColumns, the count written into the row, not by the layout's
    // columns; markNotNull ignores numbers past it.
    const size_t maskSize = (size_t(layout.maxColumns) + 7) / 8;
    Bytes mask(maskSize, 0);
    auto markNotNull = [&](uint16_t number) {
        if (number / 8 < maskSize) mask[number / 8] |= uint8_t(1u << (number % 8));
    };

    // Fixed area: every fixed column keeps its full width, Null or not.
    size_t fixedEnd = 0;
    // Each fixed column ends at its offset plus the larger of its declared length and its type's
    // size, and the area reaches the furthest end.
    for (const auto& col : layout.columns)
        if (col.fixed && col.type != ColumnType::Boolean)
            fixedEnd =
                std::max<size_t>(fixedEnd, size_t(col.fixedOffset) + std::max<size_t>(col.length, fixedSize(col.type)));
    Bytes row(countSize + fixedEnd, 0);
    if (jet4)
        putLe<uint16_t>(row, 0, layout.maxColumns);
    else
        row[0] = uint8_t(layout.maxColumns);
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const auto& col = layout.columns[i];
        if (!col.fixed) continue;
        const Value& v = values[i];
        if (col.type == ColumnType::Boolean) {
            // Boolean stores no bytes: true sets the mask bit, while false and Null both leave it
            // clear.
            if (!v.isNull() && v.asBool()) markNotNull(col.number);
            continue;
        }
        if (v.isNull()) continue;
        markNotNull(col.number);
        writeFixed(row, countSize + col.fixedOffset, col, v);
    }

    // Variable columns in order of their offset-table entry.
    std::vector<size_t> varOrder;
    for (size_t i = 0; i < layout.columns.size(); ++i)
        if (!layout.columns[i].fixed) varOrder.push_back(i);
    std::sort(varOrder.begin(), varOrder.end(),
              [&](size_t a, size_t b) { return layout.columns[a].varIndex < layout.columns[b].varIndex; });

    // stored is indexed by column and holds each non-null variable value already encoded, so the
    // second pass writes exactly what was measured here.
    std::vector<Bytes> stored(layout.columns.size());
    size_t varBytes = 0;
    size_t longValues = 0;
    for (size_t i : varOrder) {
        if (values[i].isNull()) continue;
        auto bytes = storedVariable(layout, layout.columns[i], values[i]);
        // Refused before anything is written, like every refusal of the row's contents.
        if (!bytes) return Status::constraint(bytes.status().message(), bytes.status().engineError());
        stored[i] = std::move(*bytes);
        const RowColumn& col = layout.columns[i];
        // Jet 3 text length is checked in encoded bytes against the column length.
        if (!jet4 && col.type == ColumnType::Text && col.length > 0 && stored[i].size() > col.length)
            return Status::constraint(
                "The field is too small to accept the amount of data you attempted to add.  "
                "Try inserting or pasting less data.",
                3163);
        if (isLongValue(layout.columns[i].type))
            ++longValues;
        else
            varBytes += stored[i].size();
    }
    const size_t varCount = layout.varColumns;
    // E.g. Jet 4 with 3 variable columns and a 1-byte mask: 2 (end of data) + 6 (offsets) + 2
    // (count) + 1 = 11 bytes; Jet 3 uses one byte for each instead.
    const size_t trailer = varCount > 0 ? (jet4 ? 2 + 2 * varCount + 2 : 1 + varCount + 1) + maskSize : maskSize;
    // Room left for long values that stay in the row. A row too large even with every long value outside it is
    // refused before any long value is written.
    const size_t jumpReserve = jet4 ? 0 : (row.size() + varBytes + trailer + longValues * kLvHeader) / 256 + 1;
    long room = long(fmt.maxRowSize) - long(row.size() + varBytes + trailer + jumpReserve + longValues * kLvHeader);
    if (room < 0) return Status::constraint("Record is too large.", 3047);
    minSize = std::max<size_t>(minSize, 4);  // room for a forwarding pointer should the row grow later

    // offsets[k] is the start of entry k. Each column fills every unfilled entry up to its
    // varIndex with its own start, so unused entries and Null columns get zero-length spans.
    // Entries after the last column take the end of the data.
    std::vector<uint16_t> offsets(varCount, 0);
    size_t nextEntry = 0;
    for (size_t i : varOrder) {
        const auto& col = layout.columns[i];
        size_t start = row.size();
        if (!values[i].isNull()) {
            markNotNull(col.number);
            if (isLongValue(col.type)) {
                const Bytes& data = stored[i];
                if (data.size() > kLvLengthMask)
                    return Status::constraint(
                        "The field is too small to accept the amount of data you attempted "
                        "to add.  Try inserting or pasting less data.",
                        3163);
                Bytes head(kLvHeader, 0);
                uint32_t len = uint32_t(data.size());
                // Inline data uses up room, so long values earlier in varIndex order get first
                // claim on the row's space.
                if (data.size() <= kLongValueMaxInline && long(data.size()) <= room) {
                    putLe<uint32_t>(head, 0, len | kLvInline);
                    room -= long(data.size());
                    row.insert(row.end(), head.begin(), head.end());
                    row.insert(row.end(), data.begin(), data.end());
                } else {
                    // Data that fits one long-value row is flagged single; either way the pointer
                    // returned by the sink fills the header's second word.
                    bool single = data.size() <= fmt.maxLongValueRow;
                    auto ptr = sink.storeLongValue(data, single, col.number);
                    if (!ptr) return ptr.status();
                    putLe<uint32_t>(head, 0, len | (single ? kLvSingle : 0));
                    putLe<uint32_t>(head, 4, *ptr);
                    row.insert(row.end(), head.begin(), head.end());
                }
            } else {
                row.insert(row.end(), stored[i].begin(), stored[i].end());
            }
        }
        while (nextEntry <= col.varIndex && nextEntry < varCount) offsets[nextEntry++] = uint16_t(start);
    }
    while (nextEntry < varCount) offsets[nextEntry++] = uint16_t(row.size());
    const size_t eod = row.size();

    // Padding to minSize goes between the data and the trailer, so the offsets and eod are
    // unchanged.
    if (varCount == 0) {
        size_t total = row.size() + maskSize;
        if (total < minSize) row.resize(row.size() + (minSize - total), 0);
        row.insert(row.end(), mask.begin(), mask.end());
    } else if (jet4) {
        size_t total = eod + trailer;
        if (total < minSize) row.resize(row.size() + (minSize - total), 0);
        // Written in order: eod, the offsets from last to first, then the count, so reading back
        // from the mask finds the count, then entry 0, entry 1 and so on.
        appendLe<uint16_t>(row, uint16_t(eod));
        for (size_t k = varCount; k-- > 0;) appendLe<uint16_t>(row, offsets[k]);
        appendLe<uint16_t>(row, uint16_t(varCount));
        row.insert(row.end(), mask.begin(), mask.end());
    } else {
        // Jet 3: one-byte offsets; a jump table names, for each 256-byte boundary the row crosses, the first
        // offset entry (eod counts as entry varCount) that lies at or past it. Its size follows from the row
        // length, so the length is settled first.
        size_t pad = 0;
        size_t jumps = 0;
        // The jump count depends on the total length, which includes the jump bytes, so the loop
        // repeats until it settles. E.g. eod 254 with 2 entries and a 1-byte mask gives 259 bytes,
        // hence one jump byte, then 260 bytes, still one.
        for (;;) {
            size_t total = eod + pad + (varCount + 1) + jumps + 1 + maskSize;
            if (total < minSize) {
                pad += minSize - total;
                continue;
            }
            size_t need = (total - 1) / 256;
            if (need == jumps) break;
            jumps = need;
        }
        row.resize(row.size() + pad, 0);
        std::vector<size_t> entries(offsets.begin(), offsets.end());
        entries.push_back(eod);
        row.push_back(uint8_t(eod & 0xFF));
        for (size_t k = varCount; k-- > 0;) row.push_back(uint8_t(entries[k] & 0xFF));
        std::vector<uint8_t> jump(jumps, 0xFF);
        for (size_t j = 0; j < jumps; ++j) {
            for (size_t e = 0; e < entries.size(); ++e) {
                // A jump byte names the first entry whose offset reaches its boundary; it stays
                // 0xFF as a filler when none does, as with eod 254 above.
                if (entries[e] >= (j + 1) * 256) {
                    jump[j] = uint8_t(e);
                    break;
                }
            }
        }
        // Stored from the last jump to the first, so jump 0 sits just before the varCount byte.
        for (size_t j = jumps; j-- > 0;) row.push_back(jump[j]);
        row.push_back(uint8_t(varCount));
        row.insert(row.end(), mask.begin(), mask.end());
    }
    // The built size is checked again, since padding to minSize was not part of the room estimate.
    if (row.size() > fmt.maxRowSize) return Status::constraint("Record is too large.", 3047);
    return row;
}

}  // namespace jet
