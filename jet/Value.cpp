/*
 * Gives readable names for column types, converts between stored day counts and calendar dates
 * with 1899-12-30 as day 0, and formats dates, GUIDs and decimals as text. numeric() turns a Value
 * into a double, and uses Decimal::toString for decimal values.
 */
#include "jet/Value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace jet {

const char* columnTypeName(ColumnType t) {
    switch (t) {
        case ColumnType::Boolean: return "Boolean";
        case ColumnType::Byte: return "Byte";
        case ColumnType::Integer: return "Integer";
        case ColumnType::Long: return "Long Integer";
        case ColumnType::Currency: return "Currency";
        case ColumnType::Single: return "Single";
        case ColumnType::Double: return "Double";
        case ColumnType::DateTime: return "DateTime";
        case ColumnType::Binary: return "Binary";
        case ColumnType::Text: return "Text";
        case ColumnType::LongBinary: return "OLE";
        case ColumnType::Memo: return "Memo/Hyperlink";
        case ColumnType::Guid: return "Replication ID";
        case ColumnType::Numeric: return "Numeric";
    }
    return "Unknown";
}

namespace {

// Day 0 of stored dates. The chrono calendar arithmetic counts whole days from here, so 1900-01-01
// gives 2.
constexpr std::chrono::sys_days kDayZero = std::chrono::year{1899} / std::chrono::December / 30;

}  // namespace

int64_t dayNumber(const CivilDate& date) {
    using namespace std::chrono;
    return (sys_days{year{date.year} / month{date.month} / day{date.day}} - kDayZero).count();
}

CivilDate civilDate(int64_t days) {
    using namespace std::chrono;
    const year_month_day ymd{kDayZero + std::chrono::days{days}};
    return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day())};
}

DateTime currentDateTime(bool withTime) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0. The whole part is the day number of today's
    // local midnight.
    double days = double(dayNumber({local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)}));
    if (withTime) days += (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    return DateTime{days};
}

std::string formatDateTime(DateTime dt) {
    const double days = dt.days;
    // Outside this range, or for NaN or infinity, the raw number prints in the shortest form that
    // reads back exactly.
    if (!std::isfinite(days) || days < -693593.0 || days > 2958466.0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, days);
        return std::string(buf, r.ptr);
    }
    double whole = std::trunc(days);
    // The fraction is read by its absolute value. For -1.25, whole is -1 and seconds is 0.25*86400
    // = 21600, which prints as 1899-12-29 06:00:00.
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    long long day = static_cast<long long>(whole);
    // Rounding can reach a full day (0.9999999 gives 86400). That moves the date one day further
    // from day 0, in the direction of its sign.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += days < 0 ? -1 : 1;
    }
    const CivilDate date = civilDate(day);
    const long long y = date.year, m = date.month, d = date.day;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
    return buf;
}

std::string guidToString(const Guid& g) {
    static const char* digits = "0123456789ABCDEF";
    // The first three GUID fields are stored little-endian, so their bytes print reversed (3..0,
    // 5..4, 7..6). The last eight bytes print as stored.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        uint8_t b = g[size_t(order[i])];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s + "}";
}

std::string Decimal::toString() const {
    // 96-bit magnitude to decimal digits by repeated division by 10.
    std::array<uint32_t, 3> m = magnitude;
    std::string digits;
    auto zero = [&] { return m[0] == 0 && m[1] == 0 && m[2] == 0; };
    // Each pass divides the 96-bit value by 10, word by word from the most significant, carrying
    // the remainder down. Digits therefore come out least significant first.
    while (!zero()) {
        uint64_t rem = 0;
        for (int i = 2; i >= 0; --i) {
            uint64_t cur = (rem << 32) | m[size_t(i)];
            m[size_t(i)] = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits.push_back(char('0' + rem));
    }
    while (digits.size() <= scale) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    std::string out;
    // A zero value prints without a minus sign.
    if (negative && digits.find_first_not_of('0') != std::string::npos) out = "-";
    if (scale == 0) return out + digits;
    out += digits.substr(0, digits.size() - scale);
    out += '.';
    out += digits.substr(digits.size() - scale);
    return out;
}

Result<double> numeric(const Value& v) {
    if (v.isInt()) return double(v.asInt());
    if (v.isDouble()) return v.asDouble();
    // Yes counts as -1, matching the engine's yes/no values.
    if (v.isBool()) return v.asBool() ? -1.0 : 0.0;
    if (v.isCurrency()) return double(v.asCurrency().scaled) / 10000.0;
    if (v.isDate()) return v.asDate().days;
    // A Decimal goes through its text, so only double precision survives.
    if (v.isDecimal()) return std::strtod(v.asDecimal().toString().c_str(), nullptr);
    return Status::invalidArgument("Data type conversion error.", 3421);
}

}  // namespace jet
