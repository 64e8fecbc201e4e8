// Text as stored in Jet files, to and from UTF-8: Jet 4 UCS-2 (plain or in its compressed form) and Jet 3
// single-byte or double-byte code-page text.
// Format: docs/format.md, "Text".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/ByteView.h"
#include "jet/Jet.h"
#include "jet/Status.h"
#include "jet/Value.h"

namespace jet {

void appendUtf8(std::string& out, uint32_t codePoint);

// UCS-2 little-endian (surrogate pairs joined) to UTF-8.
void ucs2ToUtf8(ByteView in, std::string& out);

// Jet 4 text: UCS-2, or the compressed form that starts with FF FE (runs of one-byte characters, a 00 byte
// switching between one-byte and two-byte runs).
void jet4TextToUtf8(ByteView in, std::string& out);

// Jet 3 text in the given Windows code page (1252 when 0). Code pages other than 1252 go through iconv;
// bytes it cannot convert come out as U+FFFD.
void codePageToUtf8(ByteView in, uint16_t codePage, std::string& out);

// UTF-8 to Jet 3 text in the given Windows code page (1252 when 0). A character the code page cannot hold is
// refused (error 3421, naming the character) rather than stored as a substitute. Invalid UTF-8 is refused as well.
Result<Bytes> utf8ToCodePage(std::string_view utf8, uint16_t codePage);

// Names compared the way the engine compares object names: without regard to case (ASCII and Latin letters).
bool sameName(std::string_view a, std::string_view b);

// UTF-8 to UTF-16 code units (characters above U+FFFF as surrogate pairs). Invalid UTF-8 is refused (3421).
Result<std::u16string> utf8ToUtf16(std::string_view utf8);
// Characters of a UTF-8 text as the engine counts them (UTF-16 code units); an invalid byte counts one.
size_t textLength(std::string_view utf8);

// The stored bytes of a text, in rows and outside them (names in table definitions, property lists, the
// password): Jet 4 UTF-16LE, or the compressed form when allowed and smaller; Jet 3 the code page the file's text
// is read in (`codePage`, 0 = 1252). Error 3421 for a character that code page lacks and for invalid UTF-8, so
// nothing is ever stored altered.
Result<Bytes> encodeText(JetVersion version, std::string_view utf8, bool allowCompressed = false,
                         uint16_t codePage = 0);
// The inverse: Jet 4 UCS-2 (plain or compressed), Jet 3 text in `codePage` (0 = 1252).
std::string decodeText(JetVersion version, ByteView stored, uint16_t codePage = 0);

// UTF-8 to UCS-2 little-endian (characters above U+FFFF as surrogate pairs). Invalid UTF-8 bytes become U+FFFD.
std::string utf8ToUcs2(const std::string& in);

}  // namespace jet
