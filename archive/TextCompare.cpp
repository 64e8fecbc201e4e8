#include "archive/TextCompare.h"

#include <cstdint>

namespace archive {

namespace {

// Next code point of UTF-8 text; a stray byte stands for itself.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return b;
    }
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

struct Weight {
    char32_t primary;   // base letter, upper case
    uint8_t secondary;  // accent
};

// Latin-1 letters folded to their base letter; the accent decides only between otherwise equal texts.
Weight weigh(char32_t c) {
    if (c >= 'a' && c <= 'z') return {c - 32, 0};
    if (c < 0xC0 || c > 0xFF) return {c, 0};
    static const char kBase[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";
    char base = kBase[c - 0xC0];
    if (base == '*' || base == '/') return {c, 0};
    return {static_cast<char32_t>(base), static_cast<uint8_t>(1 + (c & 0x1F))};
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    int accent = 0;
    while (i < a.size() && j < b.size()) {
        Weight wa = weigh(nextCodePoint(a, i));
        Weight wb = weigh(nextCodePoint(b, j));
        if (wa.primary != wb.primary) return wa.primary < wb.primary ? -1 : 1;
        if (accent == 0 && wa.secondary != wb.secondary) accent = wa.secondary < wb.secondary ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return accent;
}

long textLength(std::string_view text) {
    long n = 0;
    for (size_t i = 0; i < text.size();) {
        nextCodePoint(text, i);
        ++n;
    }
    return n;
}

}  // namespace archive
