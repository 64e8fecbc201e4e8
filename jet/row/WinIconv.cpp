/*
 * Emulates on Windows the part of iconv used by Text.cpp, converting between UTF-8 and a Windows
 * code page through the system's MultiByteToWideChar and WideCharToMultiByte, one character at a
 * time by way of UTF-16. iconv_open parses the two names into a heap-allocated Converter that
 * records the code page and the direction, and iconv passes each call to decode or encode. Input
 * and output pointers advance only after a character is fully written, so on failure *in is left
 * at that character.
 */
#ifdef _WIN32

#include "jet/row/WinIconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace jet::win {

struct Converter {
    UINT codePage;
    bool toUtf8;  // code page to UTF-8; otherwise UTF-8 to the code page
};

namespace {

// "CP1251" -> 1251; 0 for anything else.
UINT codePageOf(const char* name) {
    // "cp932" gives 932, while a missing number or any non-digit gives 0. The 65535 check stops
    // accumulation so the value stays bounded; IsValidCodePage rejects what is left.
    if ((name[0] != 'C' && name[0] != 'c') || (name[1] != 'P' && name[1] != 'p') || !name[2]) return 0;
    UINT cp = 0;
    for (const char* p = name + 2; *p; ++p) {
        if (*p < '0' || *p > '9' || cp > 65535) return 0;
        cp = cp * 10 + UINT(*p - '0');
    }
    return cp;
}

bool isUtf8(const char* name) { return _stricmp(name, "UTF-8") == 0 || _stricmp(name, "UTF8") == 0; }

size_t fail(int error) {
    errno = error;
    return size_t(-1);
}

// Length of the UTF-8 sequence that starts with `b` (0 when `b` cannot start one).
size_t utf8Length(uint8_t b) {
    return b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
}

// Code page to UTF-8, one character at a time so that a failure stops at the character that caused it.
size_t decode(const Converter& cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    while (*inLeft > 0) {
        const BYTE lead = BYTE(**in);
        // The lead byte decides between one and two bytes. A lead byte at the very end of the
        // input fails with EINVAL.
        const size_t len = IsDBCSLeadByteEx(cd.codePage, lead) ? 2 : 1;
        if (len > *inLeft) return fail(EINVAL);
        wchar_t wide[4];
        const int n = MultiByteToWideChar(cd.codePage, MB_ERR_INVALID_CHARS, *in, int(len), wide, 4);
        if (n <= 0) return fail(EILSEQ);
        char utf8[16];
        const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, int(sizeof utf8), nullptr, nullptr);
        if (m <= 0) return fail(EILSEQ);
        if (size_t(m) > *outLeft) return fail(E2BIG);
        std::memcpy(*out, utf8, size_t(m));
        *out += m;
        *outLeft -= size_t(m);
        *in += len;
        *inLeft -= len;
    }
    return 0;
}

// UTF-8 to the code page, refusing what the code page can only approximate.
size_t encode(const Converter& cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    while (*inLeft > 0) {
        const size_t len = utf8Length(uint8_t(**in));
        if (len == 0) return fail(EILSEQ);
        if (len > *inLeft) return fail(EINVAL);
        wchar_t wide[4];
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, *in, int(len), wide, 4);
        if (n <= 0) return fail(EILSEQ);
        char bytes[16];
        BOOL substituted = FALSE;
        // WC_NO_BEST_FIT_CHARS together with the substituted flag turns a character without an
        // exact mapping into EILSEQ instead of a look-alike.
        const int m = WideCharToMultiByte(cd.codePage, WC_NO_BEST_FIT_CHARS, wide, n, bytes, int(sizeof bytes), nullptr,
                                          &substituted);
        if (m <= 0 || substituted) return fail(EILSEQ);
        if (size_t(m) > *outLeft) return fail(E2BIG);
        std::memcpy(*out, bytes, size_t(m));
        *out += m;
        *outLeft -= size_t(m);
        *in += len;
        *inLeft -= len;
    }
    return 0;
}

}  // namespace

iconv_t iconv_open(const char* toCode, const char* fromCode) {
    const bool toUtf8 = isUtf8(toCode);
    const UINT cp = codePageOf(toUtf8 ? fromCode : toCode);
    // One name must be UTF-8 and the other "CP" plus a code page the system knows. Otherwise the
    // result is iconv_t(-1) with EINVAL, the value Text.cpp checks for and caches.
    if ((!toUtf8 && !isUtf8(fromCode)) || cp == 0 || !IsValidCodePage(cp)) {
        errno = EINVAL;
        return iconv_t(-1);
    }
    return new Converter{cp, toUtf8};
}

size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    if (cd == iconv_t(-1) || !cd) return fail(EBADF);
    // A null input is a reset; it returns 0 because a Converter keeps no shift state.
    if (!in || !*in) return 0;
    return cd->toUtf8 ? decode(*cd, in, inLeft, out, outLeft) : encode(*cd, in, inLeft, out, outLeft);
}

}  // namespace jet::win

#endif
