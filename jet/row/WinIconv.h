#pragma once

// The part of iconv that Text.cpp uses, on Windows, where the C library has none: conversions between UTF-8 and
// a Windows code page ("CP1251", "CP932", ...) through the system's own code page tables. Same contract as iconv:
// on an invalid or unconvertible sequence, -1 with errno EILSEQ (EINVAL for a sequence cut short at the end of
// the input, E2BIG when the output is full) and *in left at the sequence; nullptr input resets (there is no
// state to reset).

#include <cstddef>

namespace jet::win {

struct Converter;
using iconv_t = Converter*;

iconv_t iconv_open(const char* toCode, const char* fromCode);
size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft);

}  // namespace jet::win

using jet::win::iconv;
using jet::win::iconv_open;
using jet::win::iconv_t;
