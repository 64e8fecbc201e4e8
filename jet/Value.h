// A column value as the engine hands it out and takes it in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "jet/Status.h"

namespace jet {

// Column type codes as stored in table definitions.
enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,   // 16-bit
    Long = 0x04,      // 32-bit (also autonumber)
    Currency = 0x05,  // 64-bit, four implied decimals
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,  // short binary, up to 255 bytes
    Text = 0x0A,
    LongBinary = 0x0B,  // OLE object
    Memo = 0x0C,
    Guid = 0x0F,     // replication id
    Numeric = 0x10,  // decimal
};

const char* columnTypeName(ColumnType t);

struct Currency {
    int64_t scaled = 0;  // value * 10000
    bool operator==(const Currency&) const = default;
};

// Days since 1899-12-30, fraction = time of day, as the engine stores it.
struct DateTime {
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

struct Decimal {
    bool negative = false;
    uint8_t precision = 18;
    uint8_t scale = 0;
    std::array<uint32_t, 3> magnitude{};  // 96-bit unscaled value, least significant word first
    bool operator==(const Decimal&) const = default;
    std::string toString() const;
};

using Guid = std::array<uint8_t, 16>;
using Bytes = std::vector<uint8_t>;

// A date of the proleptic Gregorian calendar.
struct CivilDate {
    int year = 1899;
    unsigned month = 12;
    unsigned day = 30;
};
// Days from 1899-12-30 (day 0 of stored dates) to a civil date, and the civil date of such a day number.
int64_t dayNumber(const CivilDate& date);
CivilDate civilDate(int64_t dayNumber);
// The current local time as the engine stores dates; midnight of today without `withTime`.
DateTime currentDateTime(bool withTime = true);

// "YYYY-MM-DD HH:MM:SS" (to the nearest second); the whole part of the stored value counts days from
// 1899-12-30 and the fraction is the time of day whatever the sign. Values beyond years 0..9999 print as numbers.
std::string formatDateTime(DateTime d);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the first three fields are stored little-endian).
std::string guidToString(const Guid& g);

// Null, Boolean, whole numbers (byte, integer, long), Currency, floating (single, double), DateTime, text (UTF-8),
// binary, Guid, Decimal.
class Value {
public:
    using Storage =
        std::variant<std::monostate, bool, int64_t, Currency, double, DateTime, std::string, Bytes, Guid, Decimal>;

    Value() = default;
    Value(bool b) : m_v(b) {}
    Value(int v) : m_v(int64_t{v}) {}
    Value(int64_t v) : m_v(v) {}
    Value(Currency v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(DateTime v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(Bytes v) : m_v(std::move(v)) {}
    Value(Guid v) : m_v(v) {}
    Value(Decimal v) : m_v(v) {}

    bool isNull() const { return m_v.index() == 0; }
    bool isBool() const { return std::holds_alternative<bool>(m_v); }
    bool isInt() const { return std::holds_alternative<int64_t>(m_v); }
    bool isCurrency() const { return std::holds_alternative<Currency>(m_v); }
    bool isDouble() const { return std::holds_alternative<double>(m_v); }
    bool isDate() const { return std::holds_alternative<DateTime>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }
    bool isBytes() const { return std::holds_alternative<Bytes>(m_v); }
    bool isGuid() const { return std::holds_alternative<Guid>(m_v); }
    bool isDecimal() const { return std::holds_alternative<Decimal>(m_v); }

    bool asBool() const { return std::get<bool>(m_v); }
    int64_t asInt() const { return std::get<int64_t>(m_v); }
    Currency asCurrency() const { return std::get<Currency>(m_v); }
    double asDouble() const { return std::get<double>(m_v); }
    DateTime asDate() const { return std::get<DateTime>(m_v); }
    const std::string& asText() const { return std::get<std::string>(m_v); }
    const Bytes& asBytes() const { return std::get<Bytes>(m_v); }
    const Guid& asGuid() const { return std::get<Guid>(m_v); }
    const Decimal& asDecimal() const { return std::get<Decimal>(m_v); }

    const Storage& storage() const { return m_v; }
    bool operator==(const Value&) const = default;

private:
    Storage m_v;
};

// The number a value stands for: whole numbers, floating, Currency and Decimal by value, DateTime as its day
// count, yes/no as -1/0. InvalidArgument 3421 "Data type conversion error." for Null, text, binary and Guid:
// text is never read as a number here (parsing it is the caller's business).
Result<double> numeric(const Value& v);

}  // namespace jet
