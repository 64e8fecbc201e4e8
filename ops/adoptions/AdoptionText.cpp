#include "ops/adoptions/AdoptionText.h"

#include <cctype>

#include "archive/Archive.h"
#include "archive/TextCompare.h"

namespace ops::adoptions {
namespace {

// Length of the UTF-8 sequence that starts with byte b.
size_t sequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;  // a stray byte counts as one character
}

// Byte offset of the character with the 0-based index, or the text's size when there are fewer characters.
size_t offsetOf(std::string_view text, long index) {
    size_t at = 0;
    for (long i = 0; i < index && at < text.size(); ++i) at += sequenceLength(static_cast<unsigned char>(text[at]));
    return std::min(at, text.size());
}

}  // namespace

std::string ucase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(std::toupper(c));
        } else if (c == 0xC3 && i + 1 < text.size()) {
            // U+00E0..U+00FE are the small letters of Latin-1 (U+00F7 is the division sign); U+00FF has its capital
            // outside Latin-1 and stays.
            auto d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) d = static_cast<unsigned char>(d - 0x20);
            out += static_cast<char>(c);
            out += static_cast<char>(d);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string leftChars(std::string_view text, long n) {
    if (n <= 0) return {};
    return std::string(text.substr(0, offsetOf(text, n)));
}

std::string midChars(std::string_view text, long p, long n) {
    if (p < 1 || n <= 0) return {};
    size_t from = offsetOf(text, p - 1);
    size_t to = offsetOf(text.substr(from), n);
    return std::string(text.substr(from, to));
}

long charCount(std::string_view text) { return archive::textLength(text); }

std::string trimBlanks(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string removeBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string charAt(std::string_view text, long index) { return midChars(text, index + 1, 1); }

int textFieldSize(const archive::RecordSet& rs, std::string_view field) {
    for (const archive::FieldInfo& f : rs.fields())
        if (f.type == archive::FieldType::Text && archive::compareText(f.name, field) == 0) return f.size;
    return 0;
}

std::string positionText(const archive::RecordSet& rs) {
    return std::to_string(rs.absolutePosition()) + "/" + std::to_string(rs.recordCount());
}

}  // namespace ops::adoptions
