#include "jet/index/Collation.h"

#include <algorithm>
#include <array>

#include "jet/index/IndexKey.h"
#include "jet/index/SortTables.h"
#include "jet/row/Text.h"

namespace jet {

using detail::CharCode;
using detail::CharKind;
using detail::SortTable;

namespace {

constexpr uint8_t kEndInline = 0x01;
constexpr uint8_t kEndText = 0x00;
constexpr uint8_t kAccentFill = 0x02;
constexpr size_t kMaxKeyChars = 255;

// Decodes UTF-8 into code points; a malformed sequence gives U+FFFD and moves on by one byte.
void decodeUtf8(std::string_view s, std::u32string& out) {
    // At most one code point per byte: written in place, cut to size at the end.
    out.resize(s.size());
    size_t at = 0;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            out[at++] = b;
            ++i;
            continue;
        }
        int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        char32_t cp = n == 3 ? (b & 0x07u) : n == 2 ? (b & 0x0Fu) : (b & 0x1Fu);
        bool ok = n > 0;
        for (int k = 1; ok && k <= n; ++k) {
            if (i + static_cast<size_t>(k) >= s.size()) {
                ok = false;
                break;
            }
            auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!ok || cp > 0x10FFFF) {
            out[at++] = 0xFFFD;
            ++i;
            continue;
        }
        out[at++] = cp;
        i += static_cast<size_t>(n) + 1;
    }
    out.resize(at);
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    decodeUtf8(s, out);
    return out;
}

void toUtf16(const std::u32string& cps, std::u16string& out) {
    // At most two units per code point: written in place, cut to size at the end.
    out.resize(2 * cps.size());
    size_t at = 0;
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out[at++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[at++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[at++] = static_cast<char16_t>(c);
        }
    }
    out.resize(at);
}

std::u16string toUtf16(const std::u32string& cps) {
    std::u16string out;
    toUtf16(cps, out);
    return out;
}

// Index keys keep at most 255 characters and no trailing blanks.
template <class Str>
void cutForIndex(Str& s) {
    if (s.size() > kMaxKeyChars) s.resize(kMaxKeyChars);
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Accent codes of a Jet 4 key, with the bookkeeping the unprintable positions depend on.
struct AccentCodes {
    Bytes bytes;
    size_t chars = 0;      // characters the codes account for
    size_t leadBytes = 0;  // a modifier written before any accent code
    bool used = false;
};

// Surrogate halves get inline codes computed from their value and a fixed accent code.
void surrogateInline(char16_t c, uint8_t out[2]) {
    unsigned idx;
    if (c >= 0xDC00) {
        unsigned off = (c - 0xDC00u) % 1024u;
        unsigned base = off < 8 ? 9992 : off < 262 ? 9990 : off < 516 ? 9988 : off < 770 ? 9986 : 9984;
        idx = c - base;
    } else {
        idx = c - 10238u;
    }
    out[0] = static_cast<uint8_t>((idx >> 8) & 0xFF);
    out[1] = static_cast<uint8_t>(idx & 0xFF);
}

// Letters such as "ß" and "æ" sort as two letters ("ss", "ae"). The Jet 4 engine counts them as two characters
// when it places accent and unprintable codes (later engines count one, as the published tables do: see
// TextOrder::GeneralLegacyLate).
bool expandsToTwoLetters(const CharCode& code) {
    constexpr uint8_t kFirstLetter = 0x4A, kLastLetter = 0x78;
    return code.kind == CharKind::Simple && code.inlineLen == 2 && code.inlineBytes[0] >= kFirstLetter &&
           code.inlineBytes[0] <= kLastLetter && code.inlineBytes[1] >= kFirstLetter &&
           code.inlineBytes[1] <= kLastLetter;
}

void jet4TextKey(Bytes& out, const std::u16string& text, const SortTable& table, bool ascending,
                 bool doubleLettersCountTwo = true) {
    const size_t start = out.size();
    AccentCodes accents;
    Bytes unprintable;
    Bytes flags;          // 2 or 3 per character of the extended kinds
    size_t position = 0;  // characters with inline codes so far
    static const uint8_t kSurrogateAccent = 0x3F;

    for (char16_t c : text) {
        CharCode code = table.code(c);
        const size_t here = position;
        uint8_t surrogate[2];
        if (code.kind == CharKind::HighSurrogate || code.kind == CharKind::LowSurrogate) {
            surrogateInline(c, surrogate);
            code.inlineBytes = surrogate;
            code.inlineLen = 2;
            code.extraBytes = &kSurrogateAccent;
            code.extraLen = 1;
        }
        if (code.kind == CharKind::Unprintable) {
            // Unprintable codes are not inline; they are placed by position after the text.
        } else if (code.inlineLen) {
            for (size_t k = 0; k < code.inlineLen; ++k) out.push_back(code.inlineBytes[k]);
            position += doubleLettersCountTwo && expandsToTwoLetters(code) ? 2 : 1;
        }
        if (code.kind == CharKind::Simple || code.kind == CharKind::Ignored) continue;

        if (code.extraLen || code.modifier) {
            accents.used = true;
            if (accents.chars < here) {
                accents.bytes.insert(accents.bytes.end(), here - accents.chars, kAccentFill);
                accents.chars = here;
            }
            if (code.extraLen) {
                accents.bytes.insert(accents.bytes.end(), code.extraBytes, code.extraBytes + code.extraLen);
                ++accents.chars;
            } else if (!accents.bytes.empty()) {
                accents.bytes.back() = static_cast<uint8_t>(accents.bytes.back() + code.modifier);
            } else {
                accents.bytes.push_back(code.modifier);
                accents.leadBytes = 1;
            }
        }
        if (code.kind == CharKind::Unprintable) {
            size_t at = here;
            if (accents.used) at = accents.bytes.size() + (here - accents.chars) - accents.leadBytes;
            unsigned v = static_cast<unsigned>((7 + 4 * at) | 0x8000u);
            unprintable.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            unprintable.push_back(static_cast<uint8_t>(v & 0xFF));
            unprintable.push_back(0x06);
            unprintable.insert(unprintable.end(), code.inlineBytes, code.inlineBytes + code.inlineLen);
        }
        if (code.kind == CharKind::InternationalExt1) flags.push_back(2);
        if (code.kind == CharKind::InternationalExt2) flags.push_back(3);
    }
    out.push_back(kEndInline);

    while (!accents.bytes.empty() && accents.bytes.back() <= kAccentFill) accents.bytes.pop_back();
    const bool hasAccents = !accents.bytes.empty();
    const bool hasUnprintable = !unprintable.empty();
    const bool hasFlags = !flags.empty();
    if (hasAccents) out.insert(out.end(), accents.bytes.begin(), accents.bytes.end());
    if (hasFlags || hasUnprintable) {
        out.push_back(kEndInline);
        out.push_back(kEndInline);
        if (hasFlags) {
            while (!flags.empty() && flags.back() == 3) flags.pop_back();
            uint8_t packed = 0x80;
            int n = 0;
            for (uint8_t f : flags) {
                packed = static_cast<uint8_t>(packed | (f << ((2 - n) * 2)));
                if (++n == 3) {
                    out.push_back(packed);
                    packed = 0x80;
                    n = 0;
                }
            }
            if (n) out.push_back(packed);
            for (uint8_t b : {0xFF, 0x02, 0x80, 0xFF, 0x80}) out.push_back(b);
            if (hasUnprintable) out.push_back(0xFF);
        }
        if (hasUnprintable) {
            out.push_back(kEndInline);
            out.insert(out.end(), unprintable.begin(), unprintable.end());
        }
    }
    if (!ascending) {
        out.push_back(kEndText);
        for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
    }
    out.push_back(kEndText);
}

uint32_t jet3Index(char32_t c) {
    if (c == 0) return 1;  // the engine codes NUL like the other control characters (the table ignores it)
    // Jet 3 text is stored in code page 1252: a character it lacks is stored, and so keyed, as "?".
    if (c >= 0x80 && c <= 0x9F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) return '?';
    if (c <= 0xFF) return c;
    for (size_t i = 0; i < detail::kGeneral97MappingCount; ++i)
        if (detail::kGeneral97Mappings[i][0] == c) return detail::kGeneral97Mappings[i][1];
    return '?';
}

void jet3TextKey(Bytes& out, const std::u32string& text, bool ascending) {
    const SortTable& table = SortTable::general97();
    const size_t start = out.size();
    std::vector<uint8_t> nibbles;
    size_t plainLetters = 0;  // letters without accent since the last accent code
    // Inline codes of the letters that may carry an accent: an expansion such as "ß" ("ss") counts one per such
    // letter, as the engine counts them.
    static const std::array<bool, 256> kSignificant = [] {
        std::array<bool, 256> s{};
        const SortTable& t = SortTable::general97();
        for (uint32_t i = 0; i < t.size(); ++i) {
            CharCode c = t.code(i);
            if (c.kind == CharKind::Significant && c.inlineLen == 1) s[c.inlineBytes[0]] = true;
        }
        return s;
    }();
    for (char32_t c : text) {
        CharCode code = table.code(jet3Index(c));
        if (code.inlineLen) out.insert(out.end(), code.inlineBytes, code.inlineBytes + code.inlineLen);
        if (code.kind == CharKind::Significant) {
            ++plainLetters;
            continue;
        }
        if (code.kind == CharKind::Simple && code.inlineLen > 1) {
            for (uint8_t i = 0; i < code.inlineLen; ++i) plainLetters += kSignificant[code.inlineBytes[i]] ? 1 : 0;
            continue;
        }
        if (code.kind != CharKind::International || !code.extraLen) continue;
        if (nibbles.empty()) nibbles.push_back(0);
        nibbles.insert(nibbles.end(), plainLetters, kAccentFill);
        plainLetters = 0;
        nibbles.push_back(code.extraBytes[0] & 0x0F);
    }
    if (nibbles.empty()) {
        out.push_back(kEndText);
    } else {
        nibbles.push_back(0);
        for (size_t i = 0; i < nibbles.size(); i += 2) {
            uint8_t lo = i + 1 < nibbles.size() ? nibbles[i + 1] : 0;
            out.push_back(static_cast<uint8_t>((nibbles[i] << 4) | lo));
        }
    }
    if (!ascending)
        for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

const SortTable& jet4Table(TextOrder order) {
    return order == TextOrder::General ? SortTable::general() : SortTable::generalLegacy();
}

bool countsDoubleLettersTwice(TextOrder order) { return order != TextOrder::GeneralLegacyLate; }

}  // namespace

TextOrder textOrderFor(JetVersion version, uint16_t /*sortOrder*/, uint16_t sortVersion) {
    if (version == JetVersion::Jet3) return TextOrder::General97;
    return sortVersion == 1 ? TextOrder::General : TextOrder::GeneralLegacy;
}

namespace detail {

void appendTextIndexKey(Bytes& out, std::string_view text, TextOrder order, bool ascending, uint16_t codePage) {
    // Kept between calls: keys are made for every row written.
    thread_local std::u32string cps;
    thread_local std::u16string units;
    if (order == TextOrder::General97 && codePage != 0 && codePage != 1252) {
        // The engine keys the stored bytes: each byte of the text in its code page weighs as the 1252 character
        // with that code. A character the code page lacks cannot be stored; it keys as "?".
        Bytes stored;
        std::string one;
        for (char32_t c : decodeUtf8(text)) {
            one.clear();
            appendUtf8(one, c);
            auto b = utf8ToCodePage(one, codePage);
            if (b)
                stored.insert(stored.end(), b->begin(), b->end());
            else
                stored.push_back('?');
        }
        std::string as1252;
        codePageToUtf8(ByteView(stored.data(), stored.size()), 1252, as1252);
        decodeUtf8(as1252, cps);
    } else {
        decodeUtf8(text, cps);
    }
    if (order == TextOrder::General97) {
        cutForIndex(cps);
        jet3TextKey(out, cps, ascending);
        return;
    }
    toUtf16(cps, units);
    cutForIndex(units);
    out.reserve(out.size() + 2 * units.size() + 8);
    jet4TextKey(out, units, jet4Table(order), ascending, countsDoubleLettersTwice(order));
}

}  // namespace detail

Bytes textSortKey(std::string_view text, TextOrder order) {
    Bytes out;
    std::u32string cps = decodeUtf8(text);
    if (order == TextOrder::General97)
        jet3TextKey(out, cps, true);
    else
        jet4TextKey(out, toUtf16(cps), jet4Table(order), true, countsDoubleLettersTwice(order));
    return out;
}

bool keyCountsDoubleLetters(std::string_view text, TextOrder order) {
    if (order != TextOrder::GeneralLegacy && order != TextOrder::GeneralLegacyLate) return false;
    // Every such letter lies outside ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    const SortTable& table = jet4Table(order);
    for (char16_t c : toUtf16(decodeUtf8(text)))
        if (expandsToTwoLetters(table.code(c))) return true;
    return false;
}

int compareTexts(std::string_view a, std::string_view b, TextOrder order) {
    Bytes ka = textSortKey(a, order), kb = textSortKey(b, order);
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end())   ? -1
           : std::lexicographical_compare(kb.begin(), kb.end(), ka.begin(), ka.end()) ? 1
                                                                                      : 0;
}

}  // namespace jet
