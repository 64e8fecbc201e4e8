/*
 * Splits the text at each ';' into key=value parts: a DATABASE value is kept with its blanks
 * trimmed and a PWD value exactly as written; other keys and parts without '=' are ignored, and a
 * key given twice keeps its last value.
 */
#include <cctype>

#include "archive/Archive.h"

namespace archive {

namespace {
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string trimBlanks(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
}  // namespace

ConnectString ConnectString::parse(const std::string& text) {
    ConnectString cs;
    size_t i = 0;
    // The bound `<=` lets a final part without a trailing ';' be read. Empty text yields one empty
    // part and an empty result.
    while (i <= text.size()) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(i, end - i);
        size_t eq = part.find('=');
        if (eq != std::string::npos) {
            std::string key = upper(trimBlanks(part.substr(0, eq)));
            std::string value = part.substr(eq + 1);
            if (key == "DATABASE")
                cs.database = trimBlanks(value);
            else if (key == "PWD")
                cs.password = value;
        }
        i = end + 1;
    }
    return cs;
}

}  // namespace archive
