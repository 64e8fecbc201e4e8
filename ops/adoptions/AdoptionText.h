// Text helpers of the adoption import: upper case and character counts over UTF-8 text, as the routines of the
// command window cut and compare the names of schools, subjects, publishers and books.
#pragma once

#include <string>
#include <string_view>

namespace archive {
class RecordSet;
}

namespace ops::adoptions {

// Upper case of the letters of Latin-1 (accented Italian letters included); other characters stay.
std::string ucase(std::string_view text);
// The first n characters (all of them when the text is shorter).
std::string leftChars(std::string_view text, long n);
// n characters from the 1-based position p; fewer when the text is shorter, empty when p lies beyond its end.
std::string midChars(std::string_view text, long p, long n);
// Number of characters.
long charCount(std::string_view text);
// Without leading and trailing blanks.
std::string trimBlanks(std::string_view text);
// Every blank dropped.
std::string removeBlanks(std::string_view text);
// Each character as a text of its own, in order.
std::string charAt(std::string_view text, long index);  // 0-based; empty beyond the end

// Size in characters of a text field of the set (0 when the set has no such field or it is not text).
int textFieldSize(const archive::RecordSet& rs, std::string_view field);

// Zero-based position and count of a set as the status box shows them: "<position>/<count>".
std::string positionText(const archive::RecordSet& rs);

}  // namespace ops::adoptions
