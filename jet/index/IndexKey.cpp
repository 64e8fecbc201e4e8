/*
 * Turns column values into byte strings whose plain unsigned byte order matches the order of the
 * values, one run per index column. appendKey picks an encoding by column type and hands the work
 * to the integer, floating, binary and text helpers. A descending column complements the bytes so
 * that the same comparison gives the reverse order. keyColumns builds the per-column descriptions
 * from a table and an index definition, and rowKey joins the runs of a whole row in index-column
 * order.
 */
#include "jet/index/IndexKey.h"

#include <cmath>
#include <cstring>

namespace jet::index {

namespace {

// Ascending Null (0x00) sorts below the ascending value flag (0x7F), and descending Null (0xFF)
// sorts above the descending flag (0x80).
constexpr uint8_t kAscStart = 0x7F;
constexpr uint8_t kDescStart = 0x80;
constexpr uint8_t kAscNull = 0x00;
constexpr uint8_t kDescNull = 0xFF;

// The bitwise complement of every byte from `from` to the end reverses the order of that tail.
void flip(Bytes& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

void putBigEndian(Bytes& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Whole numbers: two's complement, big-endian, top bit flipped.
void signedKey(Bytes& out, int64_t v, int bytes, bool ascending) {
    size_t at = out.size();
    putBigEndian(out, static_cast<uint64_t>(v), bytes);
    // Flipping the top bit puts negative numbers below positive ones. For example, a 16-bit -1 (FF
    // FF) becomes 7F FF and 1 (00 01) becomes 80 01.
    out[at] ^= 0x80;
    if (!ascending) flip(out, at);
}

// Floating values: IEEE bits big-endian; positive values flip the sign bit, negative ones flip every bit.
void floatKey(Bytes& out, uint64_t bits, int bytes, bool ascending) {
    size_t at = out.size();
    putBigEndian(out, bits, bytes);
    bool negative = (out[at] & 0x80) != 0;
    if (!negative) out[at] ^= 0x80;
    // Raw negative bits grow with magnitude, so ascending negatives need every bit flipped, and
    // descending positives flip again after the sign flip. For example, ascending 1.0f gives
    // 3F800000 → BF800000 and -1.0f gives BF800000 → 407FFFFF, so -1 sorts first.
    if (negative == ascending) flip(out, at);
}

// Binary values: runs of 8 bytes, each followed by 9 when more follow, the last zero-padded and followed by its
// length. Descending flips everything but the 9s.
void binaryKey(Bytes& out, const uint8_t* data, size_t len, bool ascending) {
    size_t pos = 0;
    // For example, 10 bytes give the first 8 bytes, then 9, then the last 2 bytes, 6 zero bytes
    // and the length 2. A final run length of 1 to 8 always stays below the 9 marker, and an empty
    // value appends nothing.
    while (len - pos > 8) {
        size_t at = out.size();
        out.insert(out.end(), data + pos, data + pos + 8);
        if (!ascending) flip(out, at);
        out.push_back(9);
        pos += 8;
    }
    if (len - pos > 0) {
        size_t at = out.size();
        size_t n = len - pos;
        out.insert(out.end(), data + pos, data + len);
        out.insert(out.end(), 8 - n, 0);
        out.push_back(static_cast<uint8_t>(n));
        // The final run's length byte is complemented too, while the 9 markers pushed above are
        // not.
        if (!ascending) flip(out, at);
    }
}

bool asInteger(const Value& v, int64_t& out) {
    if (v.isInt())
        out = v.asInt();
    else if (v.isBool())
        out = v.asBool() ? -1 : 0;
    else if (v.isDouble()) {
        double d = v.asDouble();
        // A double is accepted only when it is finite and whole, and the 9.2e18 bound keeps the
        // cast inside int64.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18) return false;
        out = static_cast<int64_t>(d);
    } else if (v.isCurrency()) {
        // Currency is held scaled by 10000, so it counts as an integer only with no fractional
        // part.
        if (v.asCurrency().scaled % 10000) return false;
        out = v.asCurrency().scaled / 10000;
    } else
        return false;
    return true;
}

bool asDouble(const Value& v, double& out) {
    auto n = numeric(v);
    if (n) out = *n;
    return n.isOk();
}

Status badValue(const KeyColumn& c) {
    return Status::invalidArgument("value does not fit an index column of type " +
                                   std::to_string(static_cast<int>(c.type)));
}

}  // namespace

Status appendKey(Bytes& out, const Value& value, const KeyColumn& c) {
    const bool asc = c.ascending;
    if (c.type == ColumnType::Boolean) {
        // Booleans are never Null in a key; Null counts as false.
        bool b = !value.isNull() && ((value.isBool() && value.asBool()) || (value.isInt() && value.asInt() != 0));
        out.push_back(asc ? kAscStart : kDescStart);
        // Ascending gives true 0x00 and false 0xFF. Descending gives true 0xFF and false 0x00.
        out.push_back(b == asc ? 0x00 : 0xFF);
        return Status::ok();
    }
    if (value.isNull()) {
        out.push_back(asc ? kAscNull : kDescNull);
        return Status::ok();
    }
    // Every failure path cuts `out` back to this mark, so a rejected value leaves no partial run.
    const size_t mark = out.size();
    out.push_back(asc ? kAscStart : kDescStart);
    switch (c.type) {
        case ColumnType::Byte: {
            int64_t v;
            // Byte columns take 0–255 only, and descending stores the complement.
            if (!asInteger(value, v) || v < 0 || v > 255) break;
            out.push_back(static_cast<uint8_t>(asc ? v : ~v));
            return Status::ok();
        }
        case ColumnType::Integer:
        case ColumnType::Long: {
            int64_t v;
            int bytes = c.type == ColumnType::Integer ? 2 : 4;
            if (!asInteger(value, v)) break;
            if (bytes == 2 ? (v < INT16_MIN || v > INT16_MAX) : (v < INT32_MIN || v > INT32_MAX)) break;
            signedKey(out, v, bytes, asc);
            return Status::ok();
        }
        case ColumnType::Currency: {
            int64_t scaled;
            if (value.isCurrency())
                scaled = value.asCurrency().scaled;
            else {
                double d;
                if (!asDouble(value, d)) break;
                // A non-currency value is scaled to currency units and rounded, so 1.23456 becomes
                // 12346.
                scaled = static_cast<int64_t>(std::llround(d * 10000.0));
            }
            signedKey(out, scaled, 8, asc);
            return Status::ok();
        }
        case ColumnType::Single: {
            double d;
            if (!asDouble(value, d)) break;
            // A Single key is taken from the value narrowed to float, so doubles that round to the
            // same float key alike.
            float f = static_cast<float>(d);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            floatKey(out, bits, 4, asc);
            return Status::ok();
        }
        case ColumnType::Double:
        // A date/time is keyed by its double bits.
        case ColumnType::DateTime: {
            double d;
            if (!asDouble(value, d)) break;
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            floatKey(out, bits, 8, asc);
            return Status::ok();
        }
        case ColumnType::Text:
        case ColumnType::Memo: {
            if (!value.isText()) break;
            detail::appendTextIndexKey(out, value.asText(), c.order, asc, c.codePage);
            return Status::ok();
        }
        case ColumnType::Guid: {
            if (!value.isGuid()) break;
            // Stored with its first three groups little-endian; keyed in the order the text form reads.
            const Guid& g = value.asGuid();
            // Bytes 0–3, 4–5 and 6–7 are reversed in their groups, and the last 8 bytes are kept
            // in order.
            uint8_t b[16] = {g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6]};
            std::memcpy(b + 8, g.data() + 8, 8);
            // 16 bytes become two runs, 8 bytes, 9, 8 bytes and the length 8, which is 18 bytes
            // after the flag.
            binaryKey(out, b, 16, asc);
            return Status::ok();
        }
        case ColumnType::Binary: {
            if (!value.isBytes()) break;
            binaryKey(out, value.asBytes().data(), value.asBytes().size(), asc);
            return Status::ok();
        }
        case ColumnType::Numeric: {
            if (!value.isDecimal()) break;
            const Decimal& d = value.asDecimal();
            size_t at = out.size();
            // A negative sign with an all-zero magnitude is treated as non-negative.
            bool negative = d.negative && (d.magnitude[0] | d.magnitude[1] | d.magnitude[2]) != 0;
            out.push_back(negative ? 0x80 : 0x00);
            putBigEndian(out, 0, 4);
            // The layout is a sign byte, four zero bytes, and then the three 32-bit magnitude
            // words from most to least significant.
            for (int w = 2; w >= 0; --w) putBigEndian(out, d.magnitude[static_cast<size_t>(w)], 4);
            if (negative == asc) flip(out, at);
            // The first byte is written after any flip, so it is 0x00 for a negative value and
            // 0xFF otherwise in both directions.
            out[at] = negative ? 0x00 : 0xFF;
            return Status::ok();
        }
        default:
            out.resize(mark);
            return Status::notSupported("columns of type " + std::to_string(static_cast<int>(c.type)) +
                                        " cannot be indexed");
    }
    out.resize(mark);
    return badValue(c);
}

std::vector<KeyColumn> keyColumns(const TableDef& table, const IndexDef& index, TextOrder defaultOrder) {
    std::vector<KeyColumn> out;
    for (const IndexColumnDef& ic : index.columns) {
        KeyColumn k;
        k.ascending = ic.ascending;
        // Every column gets the same text order, and codePage stays 0 for the caller to set. If no
        // table column matches, the type stays Text and the scale stays 0.
        k.order = defaultOrder;
        for (const ColumnDef& col : table.columns) {
            if (col.number != ic.columnNumber) continue;
            k.type = col.type;
            k.scale = col.scale;
            break;
        }
        out.push_back(k);
    }
    return out;
}

Status rowKey(Bytes& out, const Row& row, const std::vector<int>& columnPos, const std::vector<KeyColumn>& columns) {
    static const Value kNull;
    size_t room = out.size();
    for (int pos : columnPos) {
        const bool text = pos >= 0 && static_cast<size_t>(pos) < row.size() && row[static_cast<size_t>(pos)].isText();
        // The space reserved is an estimate, 2 bytes per text byte plus 8, or 18 for any other
        // value.
        room += text ? 2 * row[static_cast<size_t>(pos)].asText().size() + 8 : 18;
    }
    out.reserve(room);
    for (size_t i = 0; i < columns.size(); ++i) {
        int pos = columnPos[i];
        // A negative or out-of-range position keys as Null. `columnPos` must have at least as many
        // entries as `columns`.
        const Value& v = pos >= 0 && static_cast<size_t>(pos) < row.size() ? row[static_cast<size_t>(pos)] : kNull;
        // On failure, the runs of earlier columns stay in `out`, and only the failing column's run
        // is removed.
        JET_TRY(appendKey(out, v, columns[i]));
    }
    return Status::ok();
}

}  // namespace jet::index
