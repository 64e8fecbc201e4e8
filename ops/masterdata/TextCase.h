// Upper case as the operations compare codes and descriptions: ASCII letters and the accented letters of Latin-1
// written in UTF-8 (à → À, ù → Ù); every other byte is kept.
#pragma once

#include <string>
#include <string_view>

namespace ops::detail {

inline std::string ucase(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < out.size()) {
            unsigned char n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return out;
}

}  // namespace ops::detail
