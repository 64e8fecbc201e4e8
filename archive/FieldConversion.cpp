/*
 * Converts a value assigned to a field into the column's stored type. Text columns go through a
 * text form and numeric columns through a double, with range checks that raise a conversion error
 * or a too-small-field error. Dates are parsed from and formatted to a count of days whose
 * fraction is the time of day.
 */
#include "archive/FieldConversion.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "archive/EngineErrors.h"
#include "archive/TextCompare.h"

namespace archive {

using jet::ColumnType;
using jet::Value;

namespace {

// Bytes are widened to unsigned char before isspace, so chars above 127 do not reach it as
// negative values.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool validDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // The Gregorian leap rule applies: February 1900 has 28 days and February 2000 has 29.
    int dim = kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
    return d <= dim;
}

std::optional<double> parseNumber(const std::string& text) {
    std::string s = trim(text);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const char* b = s.data();
    // from_chars does not accept a leading '+', so one is skipped. The whole trimmed text must be
    // consumed and the result finite, so "12abc", "inf" and "nan" all fail.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

double requireNumber(const Value& v) {
    auto n = jet::numeric(v);
    if (!n) errors::conversionError();
    return *n;
}

double toNumber(const Value& v) {
    if (v.isText()) {
        auto n = parseNumber(v.asText());
        if (n) return *n;
        std::string t = trim(v.asText());
        // Text that is not a number may still be True or Yes, giving -1, or False or No, giving 0.
        // Any other text raises a conversion error.
        if (compareText(t, "True") == 0 || compareText(t, "Yes") == 0) return -1;
        if (compareText(t, "False") == 0 || compareText(t, "No") == 0) return 0;
        errors::conversionError();
    }
    return requireNumber(v);
}

std::string numberText(double d) {
    // Whole values under 1e15 in magnitude print through int64, so 1e14 prints as
    // "100000000000000". Other values use the shortest round-trip form.
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    return std::string(buf, p);
}

std::string toText(const Value& v) {
    if (v.isText()) return v.asText();
    if (v.isInt()) return std::to_string(v.asInt());
    if (v.isBool()) return v.asBool() ? "True" : "False";
    if (v.isDate()) return formatDate(v.asDate());
    // Currency holds ten-thousandths: a scaled value of 12345 prints as "1.2345".
    if (v.isCurrency()) return numberText(static_cast<double>(v.asCurrency().scaled) / 10000.0);
    if (v.isDecimal()) return v.asDecimal().toString();
    if (v.isDouble()) return numberText(v.asDouble());
    errors::conversionError();
}

int64_t wholeInRange(double d, double lo, double hi) {
    double r = std::nearbyint(d);  // halves to even, as the engine rounds
    // The negated test also rejects NaN. Example: 255.5 rounds to 256, which is too large for a
    // Byte.
    if (!(r >= lo && r <= hi)) errors::conversionError();
    return static_cast<int64_t>(r);
}

}  // namespace

std::optional<jet::DateTime> parseDate(const std::string& text) {
    std::string s = trim(text);
    int a = 0, b = 0, c = 0, hh = 0, mm = 0, ss = 0;
    int n = 0;
    int y, m, d;
    char sep1 = 0, sep2 = 0;
    // The date needs three numbers with the same separator twice, so "12/03-2021" fails. %n
    // records how far the date reached so the time is read from what follows.
    if (std::sscanf(s.c_str(), "%d%c%d%c%d%n", &a, &sep1, &b, &sep2, &c, &n) != 5 || sep1 != sep2) return std::nullopt;
    // A dash after a first number above 31 reads year-month-day. Otherwise the order is
    // day-month-year, and a two-digit year below 30 goes to the 2000s: "1/2/29" gives 2029 and
    // "1/2/30" gives 1930.
    if (sep1 == '-' && a > 31) {
        y = a, m = b, d = c;
    } else if (sep1 == '/' || sep1 == '.' || sep1 == '-') {
        d = a, m = b, y = c;
        if (y < 100) y += y < 30 ? 2000 : 1900;
    } else {
        return std::nullopt;
    }
    std::string rest = trim(s.substr(static_cast<size_t>(n)));
    if (!rest.empty()) {
        int k = std::sscanf(rest.c_str(), "%d:%d:%d", &hh, &mm, &ss);
        // A time needs at least hours and minutes; seconds default to 0.
        if (k < 2 || hh > 23 || mm > 59 || ss > 59 || hh < 0 || mm < 0 || ss < 0) return std::nullopt;
    }
    if (!validDate(y, m, d)) return std::nullopt;
    double days = static_cast<double>(jet::dayNumber({y, unsigned(m), unsigned(d)}));
    double frac = (hh * 3600 + mm * 60 + ss) / 86400.0;
    // For a negative day number the fraction is subtracted, so its size is the time of day
    // whatever the sign. Example: day -2 at 06:00 gives -2.25.
    return jet::DateTime{days >= 0 ? days + frac : days - frac};
}

std::string formatDate(jet::DateTime dt) {
    double whole = std::trunc(dt.days);
    // formatDate reverses parseDate: days are truncated toward zero and the fraction is taken as a
    // positive time. A time that rounds to zero seconds prints the date alone.
    double frac = std::fabs(dt.days - whole);
    const jet::CivilDate date = jet::civilDate(static_cast<int64_t>(whole));
    const int y = date.year, m = int(date.month), d = int(date.day);
    long secs = std::lround(frac * 86400.0);
    char buf[48];
    if (secs == 0)
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    else
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02ld:%02ld:%02ld", d, m, y, secs / 3600, secs / 60 % 60,
                      secs % 60);
    return buf;
}

Value convertForColumn(const Value& v, const jet::ColumnDef& col, jet::JetVersion version) {
    if (v.isNull()) return v;
    switch (col.type) {
        case ColumnType::Text:
        case ColumnType::Memo: {
            std::string s = toText(v);
            // Only Text columns have a length limit, measured against the maximum for the file's
            // version; Memo has none.
            if (col.type == ColumnType::Text && textLength(s) > col.maxChars(version)) errors::fieldTooSmall();
            return Value(std::move(s));
        }
        // Any nonzero number is true, so "Yes", which converts to -1, gives true.
        case ColumnType::Boolean: return Value(toNumber(v) != 0);
        case ColumnType::Byte: return Value(wholeInRange(toNumber(v), 0, 255));
        case ColumnType::Integer: return Value(wholeInRange(toNumber(v), -32768, 32767));
        case ColumnType::Long: return Value(wholeInRange(toNumber(v), -2147483648.0, 2147483647.0));
        case ColumnType::Currency: {
            if (v.isCurrency()) return v;
            // Whole numbers are scaled exactly. Other values are scaled by 10000 and rounded to
            // the nearest unit, and values beyond 9.2e18 are refused to stay inside int64.
            if (v.isInt()) return Value(jet::Currency{v.asInt() * 10000});
            double d = toNumber(v) * 10000.0;
            if (std::fabs(d) > 9.2e18) errors::conversionError();
            return Value(jet::Currency{std::llround(d)});
        }
        case ColumnType::Single:
        case ColumnType::Double: {
            double d = toNumber(v);
            if (col.type == ColumnType::Single && std::fabs(d) > std::numeric_limits<float>::max())
                errors::conversionError();
            // A Single value is rounded through float and then stored as a double.
            return Value(col.type == ColumnType::Single ? static_cast<double>(static_cast<float>(d)) : d);
        }
        case ColumnType::DateTime: {
            if (v.isDate()) return v;
            if (v.isText()) {
                // Text is tried first as a date and then as a plain number of days.
                auto d = parseDate(v.asText());
                if (!d) {
                    auto n = parseNumber(v.asText());
                    if (!n) errors::conversionError();
                    return Value(jet::DateTime{*n});
                }
                return Value(*d);
            }
            return Value(jet::DateTime{requireNumber(v)});
        }
        case ColumnType::Binary:
        case ColumnType::LongBinary: {
            if (v.isBytes()) {
                // Binary columns hold at most col.length bytes, while LongBinary has no limit.
                // Text becomes one byte per char.
                if (col.type == ColumnType::Binary && v.asBytes().size() > col.length) errors::fieldTooSmall();
                return v;
            }
            if (v.isText()) return Value(jet::Bytes(v.asText().begin(), v.asText().end()));
            errors::conversionError();
        }
        case ColumnType::Guid:
            if (v.isGuid()) return v;
            errors::conversionError();
        case ColumnType::Numeric:
            if (v.isDecimal()) return v;
            // Stored as the engine's decimal; whole numbers and floats are handed to it as they are.
            if (v.isText()) return Value(toNumber(v));
            return v;
    }
    errors::conversionError();
}

}  // namespace archive
