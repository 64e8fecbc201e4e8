// How the operations read fields: Null as the empty text or 0.
#include <cstdio>
#include <cstdlib>

#include "archive/Archive.h"
#include "archive/FieldConversion.h"

namespace archive {

// Null gives the empty text. A double with no fraction prints as a whole number, so 3.0 gives "3",
// while 2.5 goes through %.15g and gives "2.5".
std::string textOf(const Value& v) {
    if (v.isNull()) return {};
    if (v.isText()) return v.asText();
    if (v.isInt()) return std::to_string(v.asInt());
    if (v.isBool()) return v.asBool() ? "True" : "False";
    if (v.isDouble()) {
        double d = v.asDouble();
        if (d == static_cast<double>(static_cast<int64_t>(d))) return std::to_string(static_cast<int64_t>(d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", d);
        return buf;
    }
    if (v.isCurrency()) {
        // Currency is held scaled by 10000: 123400 gives whole part "12" and fraction "1234"? no,
        // fraction 3400, printed "3400", trailing zeros dropped to "34", so "12.34".
        int64_t s = v.asCurrency().scaled;
        std::string t = std::to_string(s / 10000);
        int64_t frac = s % 10000;
        if (frac < 0) frac = -frac;
        // The sign is added by hand when the whole part is 0: -5000 divides to 0, which prints
        // "0", so the result becomes "-0.5".
        if (s < 0 && s / 10000 == 0) t = "-" + t;
        if (frac != 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(frac));
            std::string f = buf;
            while (f.back() == '0') f.pop_back();
            t += "." + f;
        }
        return t;
    }
    if (v.isDecimal()) return v.asDecimal().toString();
    if (v.isDate()) return formatDate(v.asDate());
    return {};
}

double numberOf(const Value& v) {
    // Text is read with strtod, so text that does not begin with a number gives 0; other kinds go
    // through jet::numeric, with 0 when it yields nothing.
    if (v.isText()) return std::strtod(v.asText().c_str(), nullptr);
    auto n = jet::numeric(v);
    return n ? *n : 0.0;
}

}  // namespace archive
