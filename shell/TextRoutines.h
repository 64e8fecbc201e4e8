// Text routines the operations share.
#pragma once

#include <string>
#include <string_view>

#include "archive/Archive.h"

namespace shell {

// The text wrapped in double quotes as a statement literal; every double quote inside is doubled, so the result
// always stands for exactly the text.
std::string DoppioApice(std::string_view text);

// Reversible character shift over the ANSI (Windows-1252) codes of a UTF-8 text. key: decimal digits, optionally
// signed; a key whose leading number is 0 or missing takes kDefaultShift. simple false adds each character's
// position (from 1) to the shift. Throws archive::DbError 5 when a code leaves 0..255, 6 on a 16-bit overflow.
inline constexpr int kDefaultShift = 17;
std::string criptapwd(std::string_view text, std::string_view key, bool simple);

// True when the whole text reads as a number: optional blanks around, a sign, digits with one decimal separator,
// an optional exponent.
bool isNumeric(std::string_view text);

// A field's value as text; Null gives the empty text.
inline std::string textOf(const archive::Value& value) { return archive::textOf(value); }

}  // namespace shell
