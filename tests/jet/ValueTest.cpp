// Values: the numeric reading every converter shares and the calendar of stored dates.
#include <gtest/gtest.h>

#include <cmath>

#include "WriteSupport.h"
#include "jet/Jet.h"
#include "jet/Value.h"
#include "support/TestPaths.h"

namespace {

using jet::Value;

TEST(Value, NumericReadsNumbersAndRefusesTheRest) {
    // A decimal is its magnitude divided by ten to the scale, with the sign applied: 5 at scale 1,
    // negated, is -0.5.
    jet::Decimal half;
    half.scale = 1;
    half.negative = true;
    half.magnitude = {5, 0, 0};
    // Each kind of stored number reads as a double: true is -1, a currency of 12345 is scaled down
    // by 10^4 to 1.2345, and a date is its day count with the time as a fraction.
    const struct {
        Value value;
        double number;
    } numbers[] = {{Value(int64_t{-7}), -7},
                   {Value(2.5), 2.5},
                   {Value(true), -1},
                   {Value(false), 0},
                   {Value(jet::Currency{12345}), 1.2345},
                   {Value(jet::DateTime{42064.25}), 42064.25},
                   {Value(half), -0.5}};
    for (const auto& n : numbers) {
        auto r = jet::numeric(n.value);
        ASSERT_TRUE(r.isOk()) << n.number;
        EXPECT_DOUBLE_EQ(*r, n.number);
    }
    // Null, bytes and a GUID are refused with 3421, and so is text, even text such as "12" that
    // looks like a number.
    for (const Value& v : {Value(), Value("12"), Value(jet::Bytes{1}), Value(jet::Guid{})}) {
        auto r = jet::numeric(v);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.status().engineError(), 3421);
    }
}

// Day 0 is 1899-12-30; the calendar is the proleptic Gregorian one both ways, across leap years and the engine's
// whole range (years 100 to 9999).
TEST(Value, DayNumbersFollowTheCalendar) {
    // From day 0 on 1899-12-30, 1900-01-01 is day 2, and 1900-03-01 is day 61: 2 + 31 + 28,
    // because 1900 has no 29 February.
    const struct {
        jet::CivilDate date;
        int64_t day;
    } cases[] = {{{1899, 12, 30}, 0},   {{1900, 1, 1}, 2},    {{1900, 3, 1}, 61},     {{2000, 2, 29}, 36585},
                 {{2015, 3, 1}, 42064}, {{1899, 12, 29}, -1}, {{100, 1, 1}, -657434}, {{9999, 12, 31}, 2958465}};
    for (const auto& c : cases) {
        EXPECT_EQ(jet::dayNumber(c.date), c.day) << c.day;
        // Going back from the day number must give the same date, negative days included.
        const jet::CivilDate back = jet::civilDate(c.day);
        EXPECT_EQ(back.year, c.date.year) << c.day;
        EXPECT_EQ(back.month, c.date.month) << c.day;
        EXPECT_EQ(back.day, c.date.day) << c.day;
    }
    // Day -1 is 1899-12-29, and the .25 is read as six hours after that day's midnight, not before
    // it.
    EXPECT_EQ(jet::formatDateTime(jet::DateTime{-1.25}), "1899-12-29 06:00:00");
    // Without the time, the current date is a whole day count; with it, the value is less than a
    // day later.
    const jet::DateTime today = jet::currentDateTime(false), now = jet::currentDateTime();
    EXPECT_EQ(today.days, std::floor(today.days));
    EXPECT_LE(now.days - today.days, 1.0);
}

// A decimal is a number to every column that holds numbers.
TEST(Value, DecimalsGoIntoNumberColumns) {
    const auto path = testpaths::scratch("decimals") / "new.mdb";
    auto db = jet::Database::create(path.string(), {});
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    auto t = (*db)->createTable(
        {"t", {{"d", jet::ColumnType::Double}, {"n", jet::ColumnType::Long}, {"c", jet::ColumnType::Currency}}, {}});
    ASSERT_TRUE(t.isOk()) << t.status().toString();
    jet::Decimal d;
    d.scale = 2;
    d.magnitude = {1250, 0, 0};  // 12.50
    auto id = (*t)->insert(jet::NewRow{Value(d), Value(d), Value(d)});
    ASSERT_TRUE(id.isOk()) << id.status().toString();
    auto rows = writetest::readAll(**t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0][0].asDouble(), 12.5);
    EXPECT_EQ(rows[0][1].asInt(), 12);  // rounded half to even, as the engine rounds
    // A currency is held scaled by 10^4, so 12.50 is 125000.
    EXPECT_EQ(rows[0][2].asCurrency().scaled, 125000);
}

}  // namespace
