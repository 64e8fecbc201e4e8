/*
 * Shared text routines over UTF-8 strings. criptapwd decodes each UTF-8 character, maps it to its
 * Windows-1252 code, shifts that code and re-encodes the result as UTF-8. It uses the helpers in
 * the anonymous namespace: table lookups in both directions, a lenient decoder, an encoder, and
 * leadingNumber to read the key. Failures are thrown as archive::DbError with code 5 or 6.
 */
#include "shell/TextRoutines.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace shell {
namespace {

// Windows-1252 code points 0x80..0x9F; the five unassigned codes map to the C1 controls of the same number.
constexpr char32_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Codes 0x80..0x9F go through the table; every other code keeps the same value as its code point.
char32_t fromAnsi(int code) {
    if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
    return static_cast<char32_t>(code);
}

// Code points below 0x80 or in 0xA0..0xFF are their own code; the rest are searched in the table,
// and a code point not found becomes '?' (63).
int toAnsi(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return 0x80 + i;
    return '?';  // not representable, as the system's conversion does
}

// Decodes one UTF-8 sequence; a malformed byte stands for itself as a Latin-1 character.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte, 0 for a continuation byte or a byte above 0xF7. Example:
    // "é" is C3 A9, so len is 2, the lead keeps 0xC3 & 0x1F = 0x03, and the loop gives (0x03 << 6)
    // | 0x29 = 0xE9.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return b;
    }
    if (len == 1) {
        ++i;
        return b;
    }
    char32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed, so the next call restarts at the byte that broke the
        // sequence.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of a text (blanks, sign, digits, fraction, exponent); 0 when there is none.
double leadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    size_t end = i;
    // The exponent counts only when a digit follows, so "12e" reads as 12. A comma is not a
    // separator here, unlike in isNumeric.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            end = j;
        }
    }
    std::string text(s.substr(start, end - start));
    double v = std::strtod(text.c_str(), nullptr);
    return v;
}

[[noreturn]] void overflow() { throw archive::DbError(6, "Overflow"); }

}  // namespace

std::string DoppioApice(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string criptapwd(std::string_view text, std::string_view key, bool simple) {
    int shift = kDefaultShift;
    double k = leadingNumber(key);
    // Ties round to even: a key of "2.5" gives a shift of 2 and "3.5" gives 4.
    if (!key.empty() && k != 0) {
        double r = std::nearbyint(k);  // the default rounding mode rounds halves to even
        if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max())) overflow();
        shift = static_cast<int>(r);
    }
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // position counts characters, not bytes, from 1. Example with shift 17: "A" (65) becomes 82
    // "R" when simple, and 83 "S" as the first character otherwise.
    for (long position = 1; i < text.size(); ++position) {
        int c = toAnsi(nextCodePoint(text, i));
        long code = c + shift;
        if (code < std::numeric_limits<int16_t>::min() || code > std::numeric_limits<int16_t>::max()) overflow();
        if (!simple) code += position;
        // The result must fit one Windows-1252 byte; e.g. "ÿ" (255) with shift 17 throws.
        if (code < 0 || code > 255) throw archive::DbError(5, "Invalid procedure call or argument");
        appendUtf8(out, fromAnsi(static_cast<int>(code)));
    }
    return out;
}

// Unlike leadingNumber, it accepts "," as a separator and trailing blanks, and it rejects an
// exponent with no digits: " +1,5 " is true, while "1e" and "." are false.
bool isNumeric(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    return i == s.size();
}

}  // namespace shell
