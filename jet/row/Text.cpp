/*
 * Converts text between UTF-8 and the forms Jet files store: Jet 4 UCS-2 in plain or compressed
 * form, and Jet 3 bytes in a Windows code page. Windows-1252 is handled by a local table; other
 * code pages go through iconv descriptors that are opened on first use, cached per direction and
 * shared under one mutex. Decoding never fails and puts U+FFFD in place of what it cannot read,
 * while encoding refuses invalid UTF-8 and characters the target lacks, so stored text is never
 * altered. It also provides UTF-16 conversion, UTF-16 length counting and case-insensitive name
 * comparison.
 */
#include "jet/row/Text.h"

#ifdef _WIN32
#include "jet/row/WinIconv.h"
#else
#include <iconv.h>
#endif

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace jet {

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code point.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes below 0x80 are copied, 0x80..0x9F are looked up at index b - 0x80, and 0xA0..0xFF become
// the code point of the same value, so byte 0xE9 becomes U+00E9 and is appended as C3 A9. Every
// byte maps to something, so this never fails.
void cp1252ToUtf8(ByteView in, std::string& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        uint8_t b = in.u8(i);
        if (b < 0x80)
            out.push_back(char(b));
        else if (b < 0xA0)
            appendUtf8(out, kCp1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
}

// One iconv descriptor per code page, shared; conversions are serialised. The tables are never destroyed, so the
// descriptors stay open (and reachable) until the program ends, whatever order static objects go in.
std::mutex g_iconvMutex;
// Decoders and encoders are cached in separate maps keyed by code page; every lookup or insert
// must run with g_iconvMutex held.
std::unordered_map<uint16_t, iconv_t>& g_iconv = *new std::unordered_map<uint16_t, iconv_t>;
std::unordered_map<uint16_t, iconv_t>& g_iconvOut = *new std::unordered_map<uint16_t, iconv_t>;

// Caller holds g_iconvMutex. The name is "CP" plus the number, so 932 gives "CP932". A failed open
// is cached as iconv_t(-1) as well, so an unavailable code page is not retried on later calls.
iconv_t converterFor(uint16_t codePage) {
    auto it = g_iconv.find(codePage);
    if (it != g_iconv.end()) return it->second;
    std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    g_iconv[codePage] = cd;
    return cd;
}

// Same as converterFor but for the UTF-8-to-code-page direction, with the same caching of
// failures.
iconv_t encoderFor(uint16_t codePage) {
    auto it = g_iconvOut.find(codePage);
    if (it != g_iconvOut.end()) return it->second;
    std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    g_iconvOut[codePage] = cd;
    return cd;
}

// "U+20AC" for a code point.
std::string codePointName(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// Error 3421 naming the character, e.g. "U+20AC", and the code page.
Status unconvertible(uint32_t c, uint16_t codePage) {
    return Status::invalidArgument("Data type conversion error. (character " + codePointName(c) +
                                       " does not exist in code page " + std::to_string(codePage) + ")",
                                   3421);
}

// Decodes one UTF-8 sequence at `i`; false for malformed input (overlong forms, surrogates and values past
// U+10FFFF included).
bool decodeStrict(std::string_view s, size_t& i, uint32_t& c) {
    // The lead byte gives the length (1 to 4, or 0 if it cannot start a sequence), and 0xFF >>
    // (len + 1) keeps its payload bits. For C3 A9 the length is 2 and c = 3, then (3 << 6) | 0x29
    // = 0xE9. On failure `i` is left unchanged.
    uint8_t b = uint8_t(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        uint8_t cb = uint8_t(s[i + k]);
        if ((cb & 0xC0) != 0x80) return false;
        c = (c << 6) | (cb & 0x3F);
    }
    // The smallest value for each length rejects overlong forms: C0 80 decodes to 0, which is
    // below kMin[2] = 0x80.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    i += len;
    return true;
}

}  // namespace

// Pure ASCII is copied unchanged without taking the lock, since the code page is assumed to keep
// ASCII at its own byte values.
Result<Bytes> utf8ToCodePage(std::string_view utf8, uint16_t codePage) {
    Bytes out;
    out.reserve(utf8.size());
    bool ascii = true;
    for (char ch : utf8) ascii = ascii && uint8_t(ch) < 0x80;
    if (ascii) {
        out.assign(utf8.begin(), utf8.end());
        return out;
    }
    if (codePage == 0) codePage = 1252;
    const bool cp1252 = codePage == 1252;
    // The lock is taken only on the iconv path and is held until return, including returns on
    // error.
    std::unique_lock<std::mutex> lock(g_iconvMutex, std::defer_lock);
    iconv_t cd = iconv_t(-1);
    if (!cp1252) {
        lock.lock();
        cd = encoderFor(codePage);
        if (cd == iconv_t(-1))
            return Status::notSupported("code page " + std::to_string(codePage) + " is not available");
        // Resets the shared descriptor's shift state before a new text.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    size_t i = 0;
    // Goes one character at a time so that a refusal can name the character that caused it.
    while (i < utf8.size()) {
        const size_t start = i;
        uint32_t c = 0;
        if (!decodeStrict(utf8, i, c))
            return Status::invalidArgument("Data type conversion error. (the text is not valid UTF-8)", 3421);
        if (c < 0x80) {
            out.push_back(uint8_t(c));
            continue;
        }
        // Windows-1252 bypasses iconv. U+00A0..U+00FF are stored as the byte of the same value,
        // and the rest are searched in the table, where index k gives byte 0x80 + k (index 5 gives
        // 0x85). A code point not in the table is refused.
        if (cp1252) {
            if (c >= 0xA0 && c <= 0xFF) {
                out.push_back(uint8_t(c));
                continue;
            }
            size_t k = 0;
            while (k < 32 && kCp1252High[k] != c) ++k;
            if (k == 32) return unconvertible(c, codePage);
            out.push_back(uint8_t(0x80 + k));
            continue;
        }
        // Eight bytes hold one character's output. If srcLeft is non-zero, iconv stopped partway
        // through the character, which also counts as a failure.
        char buf[8];
        char* src = const_cast<char*>(utf8.data() + start);
        size_t srcLeft = i - start;
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0) {
            // Clears state left by the failed call so the cached descriptor starts clean for the
            // next caller.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            return unconvertible(c, codePage);
        }
        out.insert(out.end(), buf, dst);
    }
    return out;
}

// No check is made for surrogates or for values past U+10FFFF. For example, U+20AC gives E2 82 AC:
// 0x20AC >> 12 = 2, (0x20AC >> 6) & 0x3F = 0x02, and 0x20AC & 0x3F = 0x2C.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Writes into space grown in advance and trims it at the end. With an odd input size, the last
// byte is ignored.
void ucs2ToUtf8(ByteView in, std::string& out) {
    const size_t n = in.size() / 2;
    const size_t old = out.size();
    // The bound holds because a surrogate pair is two units (up to 6 bytes allowed) that produce
    // only 4.
    out.resize(old + n * 3);  // a UCS-2 unit takes at most 3 bytes; a surrogate pair (2 units) 4
    char* p = out.data() + old;
    const uint8_t* d = in.data();
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = uint32_t(d[2 * i]) | uint32_t(d[2 * i + 1]) << 8;
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            // A high surrogate followed by a low one joins: D83D DE00 gives 0x10000 + (0x3D << 10)
            // + 0x200 = U+1F600, and the low unit is skipped. A surrogate without a partner
            // becomes U+FFFD (EF BF BD).
            uint32_t lo = i + 1 < n ? uint32_t(d[2 * i + 2]) | uint32_t(d[2 * i + 3]) << 8 : 0;
            if (c < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) {
                uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                *p++ = char(0xF0 | (cp >> 18));
                *p++ = char(0x80 | ((cp >> 12) & 0x3F));
                *p++ = char(0x80 | ((cp >> 6) & 0x3F));
                *p++ = char(0x80 | (cp & 0x3F));
                ++i;
            } else {  // lone surrogate
                *p++ = char(0xEF);
                *p++ = char(0xBF);
                *p++ = char(0xBD);
            }
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(size_t(p - out.data()));
}

// Input without the FF FE header is read as plain UCS-2.
void jet4TextToUtf8(ByteView in, std::string& out) {
    if (in.size() < 2 || in.u8(0) != 0xFF || in.u8(1) != 0xFE) {
        ucs2ToUtf8(in, out);
        return;
    }
    // Compressed text of plain ASCII characters (no switch to two-byte units) is its own UTF-8.
    const uint8_t* d = in.data();
    size_t n = in.size(), k = 2;
    while (k < n && d[k] != 0 && d[k] < 0x80) ++k;
    // The fast path stops at the first 00, which switches run mode, and at any byte of 0x80 or
    // more, which stands for U+0080..U+00FF and needs two UTF-8 bytes.
    if (k == n) {
        out.append(reinterpret_cast<const char*>(d + 2), n - 2);
        return;
    }
    // Expand to UCS-2 first so that surrogate pairs split across runs still join.
    thread_local std::string wide;
    wide.clear();
    bool compressed = true;
    size_t i = 2;
    while (i < in.size()) {
        uint8_t b = in.u8(i);
        // Decoding starts in one-byte mode after the header, and each 00 toggles the mode. For
        // example, FF FE 61 00 AC 20 gives 'a' and then the unit 0x20AC.
        if (b == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            wide.push_back(char(b));
            wide.push_back(0);
            ++i;
        } else if (i + 1 < in.size()) {
            wide.push_back(char(b));
            wide.push_back(char(in.u8(i + 1)));
            i += 2;
        } else {
            break;  // a dangling half character
        }
    }
    ucs2ToUtf8(ByteView(reinterpret_cast<const uint8_t*>(wide.data()), wide.size()), out);
}

// Never fails. ASCII is copied, code page 0 or 1252 uses the local table, and other code pages use
// iconv under the lock. If the code page cannot be opened, the bytes are read as Windows-1252.
void codePageToUtf8(ByteView in, uint16_t codePage, std::string& out) {
    bool ascii = true;
    for (size_t i = 0; i < in.size() && ascii; ++i) ascii = in.u8(i) < 0x80;
    if (ascii) {
        out.append(reinterpret_cast<const char*>(in.data()), in.size());
        return;
    }
    if (codePage == 0 || codePage == 1252) {
        cp1252ToUtf8(in, out);
        return;
    }
    std::lock_guard<std::mutex> lock(g_iconvMutex);
    iconv_t cd = converterFor(codePage);
    if (cd == iconv_t(-1)) {
        cp1252ToUtf8(in, out);
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes per input byte plus slack lets one call normally hold the whole result;
    // the loop repeats only after a skipped byte.
    std::string buf(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Output produced before an error is appended first, so text ahead of a bad byte is kept.
        out.append(buf.data(), buf.size() - dstLeft);
        if (r == size_t(-1) && srcLeft > 0) {
            // Unconvertible or truncated sequence: replace one byte and go on.
            appendUtf8(out, 0xFFFD);
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

namespace {

// Next code point of UTF-8 text (invalid bytes read as themselves).
uint32_t nextCodePoint(std::string_view s, size_t& i) {
    // A lenient decoder: continuation bytes are not checked. An invalid lead byte, or a sequence
    // cut off by the end of the text, returns the byte's own value and advances one.
    uint8_t b = uint8_t(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (len == 1 || i + len > s.size()) {
        ++i;
        return b;
    }
    uint32_t c = b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (uint8_t(s[i + k]) & 0x3F);
    i += len;
    return c;
}

// Maps capitals to lower case for ASCII, Latin-1 (except 0xD7), paired Latin Extended-A letters,
// Greek and Cyrillic; every other code point is returned unchanged. For example, 0x100 gives
// 0x101, and 0x139 gives 0x13A because in 0x139..0x148 and 0x179..0x17E the capital is the odd
// one. Cyrillic 0x400 gives 0x450 and 0x410 gives 0x430.
uint32_t foldCase(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddLower) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

// Walks both strings in step. A pair of ASCII bytes is compared directly; otherwise one code point
// is read from each string and the two are compared after folding.
bool sameName(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        uint8_t x = uint8_t(a[i]), y = uint8_t(b[j]);
        if (x < 0x80 && y < 0x80) {
            // Bytes that differ but agree after OR-ing 0x20 count as equal only if they are
            // letters. 'A' and 'a' pass, while '@' (0x40) and '`' (0x60) agree under 0x20 but fail
            // the letter check.
            if (x != y && (x | 0x20) != (y | 0x20)) return false;  // differ beyond case, or not letters alike
            if (x != y && !(uint8_t((x | 0x20) - 'a') < 26)) return false;
            ++i;
            ++j;
            continue;
        }
        if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j))) return false;
    }
    // Both strings must be used up, so a name is never equal to a longer name it begins.
    return i == a.size() && j == b.size();
}

// A lenient converter: a bad lead byte, a cut-off sequence or a bad continuation byte emits U+FFFD
// and skips one byte. Overlong forms and surrogates are not checked.
std::string utf8ToUcs2(const std::string& in) {
    std::string out;
    out.reserve(in.size() * 2);
    auto put = [&](uint32_t u) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    };
    size_t i = 0;
    while (i < in.size()) {
        uint8_t b = uint8_t(in[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            c = b & 0x07;
        } else {
            len = 0;
        }
        bool ok = len > 0 && i + len <= in.size();
        for (size_t k = 1; ok && k < len; ++k) {
            uint8_t cb = uint8_t(in[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            put(0xFFFD);
            ++i;
            continue;
        }
        i += len;
        // A value above U+FFFF is split into a surrogate pair, so U+1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

Status invalidUtf8() {
    return Status::invalidArgument("Data type conversion error. (the text is not valid UTF-8)", 3421);
}

}  // namespace

// ASCII is widened byte by byte; otherwise decoding is strict, and the first malformed sequence
// refuses the whole text.
Result<std::u16string> utf8ToUtf16(std::string_view utf8) {
    if (isAscii(utf8)) return std::u16string(utf8.begin(), utf8.end());
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = 0;
        if (!decodeStrict(utf8, i, c)) return invalidUtf8();
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// Never fails. For example, "a" followed by U+1F600 counts 1 + 2 = 3. decodeStrict does not
// advance on failure, so an invalid byte is stepped over here and counted as one.
size_t textLength(std::string_view utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = 0;
        if (uint8_t(utf8[i]) < 0x80) {
            ++i;
            ++units;
        } else if (decodeStrict(utf8, i, c)) {
            units += c >= 0x10000 ? 2 : 1;
        } else {
            ++i;
            ++units;
        }
    }
    return units;
}

// Jet 3 text goes straight to the code-page encoder; the rest of the function produces Jet 4
// bytes.
Result<Bytes> encodeText(JetVersion version, std::string_view utf8, bool allowCompressed, uint16_t codePage) {
    if (version == JetVersion::Jet3) return utf8ToCodePage(utf8, codePage);
    if (isAscii(utf8)) {
        // Each character is one UCS-2 unit below 0x80: compressed it is its own byte.
        const auto* b = reinterpret_cast<const uint8_t*>(utf8.data());
        // The compressed form is used only when allowed, for more than two characters, and with no
        // NUL, since a 00 byte would switch run mode. "abc" becomes FF FE 61 62 63, five bytes
        // instead of six; with two characters both forms take four bytes.
        const bool compressible =
            allowCompressed && utf8.size() > 2 && std::memchr(utf8.data(), 0, utf8.size()) == nullptr;
        Bytes out;
        if (compressible) {
            out.reserve(utf8.size() + 2);
            out.push_back(0xFF);
            out.push_back(0xFE);
            out.insert(out.end(), b, b + utf8.size());
            return out;
        }
        // In plain form each ASCII character becomes its byte followed by a zero high byte.
        out.assign(utf8.size() * 2, 0);
        for (size_t i = 0; i < utf8.size(); ++i) out[2 * i] = b[i];
        return out;
    }
    auto wide = utf8ToUtf16(utf8);
    if (!wide) return wide.status();
    const std::u16string& u = *wide;
    Bytes out;
    // Non-ASCII text can be compressed only when every unit is in 1..0xFF, so "café" becomes FF FE
    // 63 61 66 E9. A single larger unit stores the whole text plain.
    bool compressible = allowCompressed && u.size() > 2;
    for (char16_t ch : u)
        if (ch == 0 || ch > 0xFF) compressible = false;
    if (compressible) {
        out.reserve(u.size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (char16_t ch : u) out.push_back(uint8_t(ch));
        return out;
    }
    out.resize(u.size() * 2);
    for (size_t i = 0; i < u.size(); ++i) {
        out[2 * i] = uint8_t(u[i] & 0xFF);
        out[2 * i + 1] = uint8_t(u[i] >> 8);
    }
    return out;
}

// Any version other than Jet 4 is decoded as code-page text.
std::string decodeText(JetVersion version, ByteView stored, uint16_t codePage) {
    std::string out;
    if (version == JetVersion::Jet4)
        jet4TextToUtf8(stored, out);
    else
        codePageToUtf8(stored, codePage, out);
    return out;
}

}  // namespace jet
