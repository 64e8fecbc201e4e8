// The CSV import: records, conversion of each field to its column's type, and the all-or-none append.
#include "cli/CsvImport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

namespace cli {

namespace {

// 128-bit magnitude of decimal numbers (Numeric columns hold 96 bits).
__extension__ typedef unsigned __int128 U128;

// `quoted` tells an empty quoted field ("") from an empty unquoted one. convertField turns only
// the unquoted kind into Null, and the blank-line test in importCsv relies on the same difference.
struct CsvField {
    std::string text;
    bool quoted = false;
};

// A record whose quoted field holds line breaks spans several lines, and `line` keeps the first,
// so errors point where the record begins.
struct CsvRecord {
    size_t line = 0;  // line where the record starts
    std::vector<CsvField> fields;
};

// Reads RFC 4180 records: fields separated by commas, double quotes around fields that hold commas, quotes or line
// breaks, a doubled quote for a quote inside. A UTF-8 byte-order mark at the start is skipped.
class CsvReader {
public:
    // Skipping those three leading bytes keeps them out of the first header name, which would
    // otherwise fail the column lookup.
    explicit CsvReader(std::string data) : m_data(std::move(data)) {
        if (m_data.rfind("\xEF\xBB\xBF", 0) == 0) m_pos = 3;
    }

    // False at the end; error text in `error` for a malformed record.
    bool next(CsvRecord& rec, std::string& error) {
        // Scans one character at a time with two states: inside quotes, and just after a closing
        // quote. It returns false only when no data is left before a record starts, so a final
        // line break yields no extra empty record. A malformed record still returns true with
        // `error` set, so callers must check `error`. Example: `a,"b""c"` followed by a line break
        // gives the fields `a` and `b"c`.
        rec.fields.clear();
        if (m_pos >= m_data.size()) return false;
        rec.line = m_line;
        CsvField field;
        bool inQuotes = false, afterQuote = false;
        while (m_pos < m_data.size()) {
            char c = m_data[m_pos++];
            if (inQuotes) {
                if (c == '"') {
                    // A doubled quote inside quotes adds one quote and stays in quoted mode.
                    if (m_pos < m_data.size() && m_data[m_pos] == '"') {
                        field.text += '"';
                        ++m_pos;
                    } else {
                        inQuotes = false;
                        afterQuote = true;
                    }
                } else {
                    // A line break inside quotes is kept as text but still counted, so the line
                    // numbers of later records stay right.
                    if (c == '\n') ++m_line;
                    field.text += c;
                }
                continue;
            }
            if (c == ',') {
                rec.fields.push_back(std::move(field));
                field = CsvField{};
                afterQuote = false;
            } else if (c == '\r' || c == '\n') {
                // CR LF is taken as one break. A lone CR or LF also ends the record.
                if (c == '\r' && m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
                ++m_line;
                rec.fields.push_back(std::move(field));
                return true;
            } else if (c == '"' && field.text.empty() && !field.quoted) {
                inQuotes = true;
                field.quoted = true;
            } else if (afterQuote) {
                error = "line " + std::to_string(rec.line) + ": text after a closing quote";
                return true;
            } else {
                field.text += c;
            }
        }
        if (inQuotes) {
            error = "line " + std::to_string(rec.line) + ": quoted field not closed";
            return true;
        }
        // The last record is returned even when the data does not end with a line break.
        rec.fields.push_back(std::move(field));
        return true;
    }

private:
    std::string m_data;
    size_t m_pos = 0;
    size_t m_line = 1;
};

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<jet::DateTime> parseDate(const std::string& s) {
    int y, mo, d, h = 0, mi = 0, sec = 0;
    char tail = 0;
    // The trailing %c makes any text after the seconds raise the count to 7, which is rejected.
    int n = std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail);
    if (!(n == 3 || n == 6)) return std::nullopt;
    // A date-only value must be exactly YYYY-MM-DD. This rejects "2015-1-2" and trailing text such
    // as "2015-01-02x", which sscanf alone would accept with a count of 3.
    if (n == 3 && s.size() != 10) return std::nullopt;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The engine's dates run from the year 100 to 9999.
    if (y < 100 || y > 9999) return std::nullopt;
    // The days table allows 29 February in any year; non-leap years are ruled out just below.
    if (mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    double day = double(jet::dayNumber({y, unsigned(mo), unsigned(d)}));
    // The time becomes a fraction of a day, for example 06:00:00 → 21600/86400 = 0.25.
    double frac = (h * 3600 + mi * 60 + sec) / 86400.0;
    // Before 1899-12-30 the engine stores the day negative and the time positive.
    return jet::DateTime{day < 0 ? day - frac : day + frac};
}

// A decimal number with a dot as an integer scaled by 10^scale; nullopt when malformed or too large.
std::optional<std::pair<bool, U128>> parseScaled(const std::string& s, int scale) {
    size_t i = 0;
    bool negative = false;
    // The sign is returned apart from the magnitude, so the caller chooses how to apply it.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    U128 v = 0;
    // -1 means no dot seen yet. A second dot reaches the digit test and rejects the number.
    int decimals = -1;
    bool digits = false, dropped = false, roundUp = false;
    // Checking v against max/20 before v*10+digit keeps the multiplication well inside 128 bits.
    const U128 limit = ~static_cast<U128>(0) / 20;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits = true;
        if (decimals >= 0) {
            // Example with scale 2: "1.235" gathers 123, and the first dropped digit '5' rounds it
            // to 124. "1.2349" gives 123, because only the first dropped digit is looked at.
            if (decimals == scale) {
                // Digits past the column's scale: the first one rounds half up, the rest are dropped.
                if (!dropped) roundUp = c >= '5';
                dropped = true;
                continue;
            }
            ++decimals;
        }
        if (v > limit) return std::nullopt;
        v = v * 10 + unsigned(c - '0');
    }
    // A sign or dot with no digits, such as "-" or ".", is rejected.
    if (!digits) return std::nullopt;
    // Pads missing decimals, for example "7" at scale 4 → 70000.
    for (int k = std::max(decimals, 0); k < scale; ++k) v *= 10;
    if (roundUp) ++v;
    return std::make_pair(negative, v);
}

// The value of one CSV field for a column; error text when it does not convert.
std::optional<jet::Value> convertField(const CsvField& f, const jet::ColumnDef& c, std::string& error) {
    using jet::ColumnType;
    // An empty unquoted field is Null. A quoted "" stays empty text, which Text accepts and
    // numeric types reject.
    if (f.text.empty() && !f.quoted) return jet::Value();
    const std::string& s = f.text;
    auto bad = [&](const char* what) {
        error = "'" + s + "' is not " + what;
        return std::nullopt;
    };
    switch (c.type) {
        case ColumnType::Text:
        case ColumnType::Memo: return jet::Value(s);
        case ColumnType::Boolean: {
            std::string l = lower(s);
            // The comparison ignores case; "-1" is also true.
            if (l == "true" || l == "yes" || l == "-1" || l == "1") return jet::Value(true);
            if (l == "false" || l == "no" || l == "0") return jet::Value(false);
            return bad("a yes/no value");
        }
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long: {
            char* end = nullptr;
            errno = 0;
            // errno catches values outside the long long range, and *end catches trailing text
            // such as "12a".
            long long v = std::strtoll(s.c_str(), &end, 10);
            if (s.empty() || *end != '\0' || errno != 0) return bad("a whole number");
            return jet::Value(int64_t(v));
        }
        case ColumnType::Currency: {
            auto v = parseScaled(s, 4);
            // Currency keeps four decimals in a signed 64-bit integer, for example "12.5" →
            // 125000. A larger magnitude is rejected.
            if (!v || v->second > static_cast<U128>(INT64_MAX)) return bad("an amount");
            int64_t scaled = int64_t(v->second);
            return jet::Value(jet::Currency{v->first ? -scaled : scaled});
        }
        case ColumnType::Single:
        case ColumnType::Double: {
            std::istringstream in(s);
            // The classic locale makes the dot the decimal point whatever the global locale is.
            // The eof test rejects trailing text such as "1.5x".
            in.imbue(std::locale::classic());
            double d;
            if (!(in >> d) || !in.eof()) return bad("a number");
            return jet::Value(d);
        }
        case ColumnType::DateTime: {
            auto d = parseDate(s);
            if (!d) return bad("a date (YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, years 100 to 9999)");
            return jet::Value(*d);
        }
        case ColumnType::Numeric: {
            auto v = parseScaled(s, c.scale);
            // The magnitude must fit in 96 bits. It is stored as three 32-bit words, lowest first.
            if (!v || (v->second >> 96) != 0) return bad("a decimal number");
            jet::Decimal d;
            // "-0" is stored as not negative.
            d.negative = v->first && v->second != 0;
            d.precision = c.precision;
            d.scale = c.scale;
            d.magnitude = {uint32_t(v->second), uint32_t(v->second >> 32), uint32_t(v->second >> 64)};
            return jet::Value(d);
        }
        case ColumnType::Binary:
        case ColumnType::LongBinary: {
            // A 0x or 0X prefix means hex pairs, for example "0x0aFF" → bytes 0A FF. An odd total
            // length would leave half a byte. Without the prefix the text's own bytes are stored.
            if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
                if (s.size() % 2 != 0) return bad("hexadecimal bytes");
                jet::Bytes b;
                for (size_t i = 2; i < s.size(); i += 2) {
                    char* end = nullptr;
                    std::string pair = s.substr(i, 2);
                    long v = std::strtol(pair.c_str(), &end, 16);
                    if (*end != '\0') return bad("hexadecimal bytes");
                    b.push_back(uint8_t(v));
                }
                return jet::Value(b);
            }
            return jet::Value(jet::Bytes(s.begin(), s.end()));
        }
        case ColumnType::Guid: {
            // Braces and dashes are skipped wherever they appear; exactly 32 hex digits must
            // remain.
            std::string hex;
            for (char ch : s)
                if (std::isxdigit(static_cast<unsigned char>(ch)))
                    hex += ch;
                else if (ch != '{' && ch != '}' && ch != '-')
                    return bad("a GUID");
            if (hex.size() != 32) return bad("a GUID");
            jet::Guid g{};
            auto byteAt = [&](size_t i) { return uint8_t(std::strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16)); };
            // Text order: first three groups are little-endian in storage.
            static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
            // Example: text starting 00112233 is stored as 33 22 11 00. The next two pairs of
            // bytes are swapped too, and the last eight bytes stay in text order.
            for (int i = 0; i < 16; ++i) g[size_t(i)] = byteAt(size_t(order[i]));
            return jet::Value(g);
        }
    }
    return bad("convertible");
}

// Adds an "error N: " prefix only when the status carries a nonzero engine number.
std::string engineText(const jet::Status& s) {
    std::string out = s.engineError() ? "error " + std::to_string(s.engineError()) + ": " : std::string();
    return out + s.message();
}

bool binaryColumn(const jet::ColumnDef& c) {
    return c.type == jet::ColumnType::Binary || c.type == jet::ColumnType::LongBinary;
}

}  // namespace

// Walks the bytes once and returns the first fault, with its 1-based byte position. For example,
// "a" followed by a lone 0xC3 reports a sequence cut short at byte 2.
std::string textFault(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        const std::string at = " at byte " + std::to_string(i + 1);
        if (c == 0) return "a NUL character" + at;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        // The lead byte sets the sequence length and its first payload bits. Continuation bytes
        // 0x80–0xBF as leads, and bytes 0xF5–0xFF, fall to the invalid branch.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else if (c == 0xC0 || c == 0xC1) {
            return "an overlong UTF-8 encoding" + at;
        } else {
            return "invalid UTF-8" + at;
        }
        if (i + length > n) return "invalid UTF-8 (a sequence cut short)" + at;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return "invalid UTF-8" + at;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Two-byte overlongs are already caught by the 0xC0/0xC1 lead test, so only three- and
        // four-byte forms are checked here.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)) return "an overlong UTF-8 encoding" + at;
        if (cp >= 0xD800 && cp <= 0xDFFF) return "a UTF-16 surrogate encoded in UTF-8" + at;
        if (cp > 0x10FFFF) return "invalid UTF-8 (past U+10FFFF)" + at;
        i += length;
    }
    return {};
}

// The header is read and mapped before any transaction starts. Then every record is converted and
// inserted inside one transaction, which is committed only after the last row. Any failure after
// begin rolls back and reports zero rows imported.
CsvImportResult importCsv(jet::Database& db, jet::Table& table, const std::string& data, const std::string& csvName) {
    CsvImportResult result;
    auto fail = [&](std::string line, jet::Status status = {}) {
        result.failure = std::move(line);
        result.status = std::move(status);
        result.imported = 0;
        return result;
    };
    CsvReader csv(data);
    const jet::TableDef& def = table.def();

    CsvRecord rec;
    std::string error;
    // A missing or malformed header fails before db.begin, so no rollback is needed.
    if (!csv.next(rec, error) || !error.empty())
        return fail(csvName + ": " + (error.empty() ? "no header row" : error));
    std::vector<int> target;
    for (const auto& f : rec.fields) {
        // target[i] is the table column position of CSV field i. A column named twice is rejected,
        // so no cell is written twice.
        int pos = def.findColumn(f.text);
        if (pos < 0) return fail(csvName + ": line 1, column '" + f.text + "': no such column in " + def.name);
        for (int t : target)
            if (t == pos) return fail(csvName + ": line 1, column '" + f.text + "' named twice");
        target.push_back(pos);
    }

    // The rollback's own status is ignored, so the reported failure is always the one that caused
    // it.
    auto failAll = [&](const std::string& line, jet::Status status = {}) {
        (void)db.rollback();
        return fail(line, std::move(status));
    };
    if (auto s = db.begin(); !s) return fail(engineText(s), s);
    size_t imported = 0;
    while (csv.next(rec, error)) {
        if (!error.empty()) return failAll(csvName + ": " + error + "; nothing imported");
        // Only a line holding a single empty unquoted field is blank; a line holding just "" is
        // converted like any other.
        if (rec.fields.size() == 1 && rec.fields[0].text.empty() && !rec.fields[0].quoted) continue;  // blank line
        if (rec.fields.size() != target.size())
            return failAll(csvName + ": line " + std::to_string(rec.line) + ": " + std::to_string(rec.fields.size()) +
                           " fields, the header has " + std::to_string(target.size()) + "; nothing imported");
        // The row has one slot per table column; columns absent from the header keep what NewRow
        // gives them.
        jet::NewRow row(def.columns.size());
        for (size_t i = 0; i < target.size(); ++i) {
            const auto& col = def.columns[size_t(target[i])];
            // Bytes of a binary column are taken as they come; everything else is text first.
            std::string fault = binaryColumn(col) ? std::string() : textFault(rec.fields[i].text);
            std::optional<jet::Value> v;
            if (fault.empty()) v = convertField(rec.fields[i], col, fault);
            if (!v)
                return failAll(csvName + ": line " + std::to_string(rec.line) + ", column '" + col.name +
                               "': " + fault + "; nothing imported");
            row[size_t(target[i])] = *v;
        }
        auto id = table.insert(row);
        if (!id) {
            // Name the column the engine's message is about, when it names one.
            std::string column;
            // Uses the first header column whose name appears in the engine's message.
            for (size_t i = 0; i < target.size() && column.empty(); ++i) {
                const auto& name = def.columns[size_t(target[i])].name;
                if (id.status().message().find(name) != std::string::npos) column = ", column '" + name + "'";
            }
            return failAll(csvName + ": line " + std::to_string(rec.line) + column + ": " + engineText(id.status()) +
                               "; nothing imported",
                           id.status());
        }
        ++imported;
    }
    // A failed commit is reported as it is, without a rollback here.
    if (auto s = db.commit(); !s) return fail(engineText(s), s);
    result.imported = imported;
    return result;
}

}  // namespace cli
