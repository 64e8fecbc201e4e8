/*
 * Provides three jet definitions. findColumn finds a column by name with a letter-case-blind
 * compare, Database::open always returns a not-supported status without opening anything, and
 * Decimal::toString always gives "0".
 */
#include <cctype>
#include "jet/Jet.h"
namespace jet {
int TableDef::findColumn(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto& n = columns[i].name;
        if (n.size() != name.size()) continue;
        bool eq = true;
        for (size_t k = 0; k < n.size(); ++k)
            if (std::toupper((unsigned char)n[k]) != std::toupper((unsigned char)name[k])) eq = false;
        if (eq) return (int)i;
    }
    return -1;
}
Result<std::unique_ptr<Database>> Database::open(const std::string&, const OpenOptions&) { return Status::notSupported("x"); }
std::string Decimal::toString() const { return "0"; }
}
