#include "jet/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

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

std::string formatDateTime(DateTime dt) {
    const double days = dt.days;
    if (!std::isfinite(days) || days < -693593.0 || days > 2958466.0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, days);
        return std::string(buf, r.ptr);
    }
    double whole = std::trunc(days);
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    long long day = static_cast<long long>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += days < 0 ? -1 : 1;
    }
    // Civil date from a day count (1899-12-30 is day -25569 of the 1970 epoch).
    long long z = day - 25569 + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
    return buf;
}

std::string guidToString(const Guid& g) {
    static const char* digits = "0123456789ABCDEF";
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
    if (negative && digits.find_first_not_of('0') != std::string::npos) out = "-";
    if (scale == 0) return out + digits;
    out += digits.substr(0, digits.size() - scale);
    out += '.';
    out += digits.substr(digits.size() - scale);
    return out;
}

}  // namespace jet
