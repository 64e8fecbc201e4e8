// Index keys: byte order follows value order for every indexable type, both directions, Nulls at the low end;
// text keys match bytes the real engine stored.
#include <gtest/gtest.h>

#include "jet/index/Collation.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexPage.h"

using namespace jet;
using namespace jet::index;

namespace {

// Builds the key of a single value as a one-column index would, with the given type, direction and
// text order; a failing appendKey fails the test, and whatever bytes were appended are returned.
Bytes key(const Value& v, ColumnType type, bool asc = true, TextOrder order = TextOrder::GeneralLegacy) {
    Bytes k;
    KeyColumn c;
    c.type = type;
    c.ascending = asc;
    c.order = order;
    Status s = appendKey(k, v, c);
    EXPECT_TRUE(s) << s.toString();
    return k;
}

// Reads two hex digits every three characters, so "80 7f ff" gives the bytes 0x80, 0x7f, 0xff; i +
// 1 < size stops before a lone trailing digit.
Bytes hex(const std::string& s) {
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Puts the sign apart and the magnitude's low 64 bits into two 32-bit words, low word first:
// 5000000000 gives magnitude[0] = 705032704 and magnitude[1] = 1.
Decimal dec(int64_t v) {
    Decimal d;
    d.negative = v < 0;
    uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    d.magnitude[0] = static_cast<uint32_t>(m);
    d.magnitude[1] = static_cast<uint32_t>(m >> 32);
    return d;
}

struct OrderCase {
    const char* name;
    ColumnType type;
    // Listed from smallest to largest, so each adjacent pair must give keys in the same order.
    std::vector<Value> ascending;  // values in increasing order
};

}  // namespace

TEST(IndexKey, ByteOrderFollowsValueOrderInBothDirections) {
    Guid g1{}, g2{}, g3{};
    g2[3] = 1;  // first group is little-endian: byte 3 is its most significant
    // g3 ties g2 on the most significant byte and exceeds it on byte 0, so it must key just above
    // g2 and proves the lower bytes still count.
    g3[0] = 1;
    g3[3] = 1;
    // The values sit on edges of each type: Byte crossing 127 to 128, signed limits, both sides of
    // zero, and binary values whose length differs from their byte order. Boolean lists true
    // first, so its key must be below false's.
    const std::vector<OrderCase> cases = {
        {"byte", ColumnType::Byte, {Value(0), Value(1), Value(127), Value(128), Value(255)}},
        {"integer", ColumnType::Integer, {Value(-32768), Value(-1), Value(0), Value(1), Value(32767)}},
        {"long",
         ColumnType::Long,
         {Value(INT32_MIN), Value(-70000), Value(-1), Value(0), Value(65536), Value(INT32_MAX)}},
        {"currency",
         ColumnType::Currency,
         {Value(Currency{-100000}), Value(Currency{-1}), Value(Currency{0}), Value(Currency{1}),
          Value(Currency{99999999})}},
        {"single",
         ColumnType::Single,
         {Value(-1e30), Value(-2.5), Value(-0.001), Value(0.0), Value(0.001), Value(3.0), Value(1e30)}},
        {"double",
         ColumnType::Double,
         {Value(-1e300), Value(-2.5), Value(-1e-300), Value(0.0), Value(1e-300), Value(2.5), Value(1e300)}},
        {"date",
         ColumnType::DateTime,
         {Value(DateTime{-657434}), Value(DateTime{-1.5}), Value(DateTime{0}), Value(DateTime{0.25}),
          Value(DateTime{45000.5}), Value(DateTime{2958465})}},
        {"boolean", ColumnType::Boolean, {Value(true), Value(false)}},
        {"text",
         ColumnType::Text,
         {Value(""), Value("a"), Value("à"), Value("ab"), Value("B"), Value("perché"), Value("zz")}},
        {"binary",
         ColumnType::Binary,
         {Value(Bytes{0}), Value(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}), Value(Bytes{1}),
          Value(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), Value(Bytes{0xFF})}},
        {"guid", ColumnType::Guid, {Value(g1), Value(g2), Value(g3)}},
        {"numeric", ColumnType::Numeric, {Value(dec(0)), Value(dec(3)), Value(dec(5000000000LL))}},
        {"numeric below zero", ColumnType::Numeric, {Value(dec(-5000000000LL)), Value(dec(-2))}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool asc : {true, false}) {
            std::vector<Bytes> keys;
            // No Null key is added for Boolean; every other type must key Null below every value
            // ascending and above every value descending.
            if (c.type != ColumnType::Boolean) keys.push_back(key(Value(), c.type, asc));
            for (const Value& v : c.ascending) keys.push_back(key(v, c.type, asc));
            for (size_t i = 1; i < keys.size(); ++i) {
                // Ascending: Null first, then increasing. Descending: everything reversed, Null last.
                EXPECT_EQ(compareKeys(keys[i - 1], keys[i]), asc ? -1 : 1) << "step " << i << (asc ? " asc" : " desc");
            }
        }
    }
}

// Descending, -2 still keys below 3, as ascending does, which is why the ordering test puts
// negative numerics in a case of their own.
TEST(IndexKey, DescendingDecimalsKeepNegativesFirstAsTheEngineDoes) {
    // The engine's descending decimal keys reverse order within each sign only.
    EXPECT_LT(
        compareKeys(key(Value(dec(-2)), ColumnType::Numeric, false), key(Value(dec(3)), ColumnType::Numeric, false)),
        0);
    EXPECT_LT(
        compareKeys(key(Value(dec(-2)), ColumnType::Numeric, true), key(Value(dec(3)), ColumnType::Numeric, true)), 0);
}

TEST(IndexKey, MatchesBytesTheEngineStored) {
    struct Case {
        Value value;
        ColumnType type;
        bool asc;
        TextOrder order;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {Value(19), ColumnType::Long, false, TextOrder::GeneralLegacy, "80 7f ff ff ec"},
        {Value("more"), ColumnType::Text, true, TextOrder::General97, "7f 6f 72 75 66 00"},
        {Value("more"), ColumnType::Text, false, TextOrder::General97, "80 90 8d 8a 99 ff"},
        {Value("NuNuCa Nuß-Nougat-Creme"), ColumnType::Text, true, TextOrder::GeneralLegacy,
         "7f 62 6f 62 6f 4d 4a 07 62 6f 6b 6b 62 64 6f 55 4a 6d 4d 69 51 60 51 01 01 01 01 80 33 06 82 80 4b 06 82 00"},
    };
    // Each key must equal, byte for byte, the entry the engine wrote for the same value, direction
    // and text order.
    for (const Case& c : cases) EXPECT_EQ(key(c.value, c.type, c.asc, c.order), hex(c.stored));
}

TEST(IndexKey, LongTextsAreCutAndTrailingBlanksDropped) {
    std::string longText(300, 'q');
    // Keys keep 255 characters: 300 'q's and 255 'q's followed by "zzz" cut to the same key, while
    // 254 'q's stay different.
    EXPECT_EQ(key(Value(longText), ColumnType::Text), key(Value(std::string(255, 'q') + "zzz"), ColumnType::Text));
    EXPECT_NE(key(Value(std::string(254, 'q')), ColumnType::Text), key(Value(longText), ColumnType::Text));
    // Trailing blanks are dropped in both text orders, so "abc   " keys as "abc".
    EXPECT_EQ(key(Value("abc   "), ColumnType::Text), key(Value("abc"), ColumnType::Text));
    EXPECT_EQ(key(Value("abc   "), ColumnType::Text, true, TextOrder::General97),
              key(Value("abc"), ColumnType::Text, true, TextOrder::General97));
}

TEST(IndexKey, ValuesOfTheWrongKindAreRefused) {
    Bytes k;
    KeyColumn c;
    c.type = ColumnType::Byte;
    // 300 is out of Byte range and text is refused for an Integer column, both as invalid
    // arguments; LongBinary is not indexable at all, so it is reported as unsupported.
    EXPECT_EQ(appendKey(k, Value(300), c).code(), StatusCode::InvalidArgument);
    c.type = ColumnType::Integer;
    EXPECT_EQ(appendKey(k, Value("12"), c).code(), StatusCode::InvalidArgument);
    c.type = ColumnType::LongBinary;
    EXPECT_EQ(appendKey(k, Value(Bytes{1}), c).code(), StatusCode::NotSupported);
    // No refused value leaves bytes behind in k.
    EXPECT_TRUE(k.empty());
}

TEST(Collation, EqualKeysMeanEqualWithoutRegardToCase) {
    for (TextOrder order : {TextOrder::General97, TextOrder::GeneralLegacy, TextOrder::General}) {
        SCOPED_TRACE(static_cast<int>(order));
        // In every order, case changes leave the key the same while an accent or a different
        // letter changes it.
        EXPECT_EQ(textSortKey("Città Di Castello", order), textSortKey("CITTÀ di castello", order));
        EXPECT_NE(textSortKey("citta", order), textSortKey("città", order));
        EXPECT_NE(textSortKey("abc", order), textSortKey("abd", order));
        EXPECT_LT(compareTexts("apple", "Banana", order), 0);
        EXPECT_GT(compareTexts("zeta", "Alpha", order), 0);
        EXPECT_EQ(compareTexts("ROSSI", "rossi", order), 0);
    }
    // A Jet3 file uses General97; an info left at its default version but with sortVersion 1 uses
    // General.
    DatabaseInfo jet3;
    jet3.version = JetVersion::Jet3;
    EXPECT_EQ(textOrderOf(jet3), TextOrder::General97);
    DatabaseInfo jet4;
    jet4.sortVersion = 1;
    EXPECT_EQ(textOrderOf(jet4), TextOrder::General);
}
