/*
 * Checks the shell's text routines against tables of inputs and expected results: quoting text as
 * a literal, shifting character codes by a key read from a string, the numbered errors that
 * shifting raises, and recognising numeric text. Each row puts its own input in the failure
 * message, because one test covers many rows.
 */
#include "shell/TextRoutines.h"

#include <gtest/gtest.h>

namespace {

using shell::criptapwd;
using shell::DoppioApice;

TEST(DoppioApice, WrapsAndDoublesEveryDoubleQuote) {
    const struct {
        std::string text, literal;
    } cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"x\" OR \"1\"=\"1", "\"x\"\" OR \"\"1\"\"=\"\"1\""},
        {"l'alba", "\"l'alba\""},
    };
    for (const auto& c : cases) EXPECT_EQ(DoppioApice(c.text), c.literal) << c.text;
}

TEST(Criptapwd, ShiftsCodesBySimpleOrPositionalAmount) {
    // An empty, zero or non-numeric key falls back to kDefaultShift, so the expected result is 'a'
    // moved by that amount.
    const std::string byDefault(1, static_cast<char>('a' + shell::kDefaultShift));
    const struct {
        std::string text, key;
        bool simple;
        std::string result;
    } cases[] = {
        {"abc", "1", true, "bcd"},
        {"bcd", "-1", true, "abc"},
        {"aaa", "1", false, "cde"},
        {"a", "2.5", true, "c"},  // halves go to the even neighbour
        {"a", "3.5", true, "e"},
        {"a", "", true, byDefault},
        {"a", "0", true, byDefault},
        {"a", "xy", true, byDefault},
        {"a", " 2x", true, "c"},  // the leading number counts
        {"", "5", true, ""},
        {"\xC3\xA8", "1", true, "\xC3\xA9"},  // è -> é through their single-byte codes
        {"~", "2", true, "\xE2\x82\xAC"},     // 126 + 2 = 128, the euro sign
        {"\xE2\x82\xAC", "-2", true, "~"},
    };
    // In the positional mode the amount grows by one per character: "aaa" with key 1 gives c, d,
    // e, which are shifts of 2, 3 and 4.
    for (const auto& c : cases) EXPECT_EQ(criptapwd(c.text, c.key, c.simple), c.result) << c.text << " key " << c.key;
}

// Error 5 comes from a shifted code outside 0 to 255 (97 minus 98 gives -1, and 255 plus 1 gives
// 256). Error 6 comes from the large keys and is raised even when there is no text to shift.
TEST(Criptapwd, CodesOutsideTheByteRangeAndHugeKeysAreErrors) {
    const struct {
        std::string text, key;
        int number;
    } cases[] = {
        {"a", "-98", 5},   {"\xC3\xBF", "1", 5},                    // ÿ is 255
        {"a", "40000", 6}, {"a", "32767", 6},    {"", "99999", 6},  // the key is read even for an empty text
    };
    for (const auto& c : cases) {
        try {
            criptapwd(c.text, c.key, true);
            ADD_FAILURE() << "no error for key " << c.key;
        } catch (const archive::DbError& e) {
            EXPECT_EQ(e.number(), c.number) << c.key;
        }
    }
}

// Despite the test's name, signs, a point or comma, an exponent and surrounding spaces all pass.
// Empty text, inner spaces, a bare exponent and quotes fail.
TEST(IsNumeric, AcceptsWholeNumbersOnly) {
    for (const char* yes : {"8001234567890", " 12 ", "-3", "+4", "1.5", "1,5", "1e5", "2E-3", ".5"})
        EXPECT_TRUE(shell::isNumeric(yes)) << yes;
    for (const char* no : {"", " ", "80A1", "12-3", "1e", "1.2.3", "e5", "abc", "12 3", "\"1\""})
        EXPECT_FALSE(shell::isNumeric(no)) << no;
}

}  // namespace
