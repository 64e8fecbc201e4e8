// Table layouts of the files of a sample installation: the shop archive (with the fields of the required-field list,
// less those an older archive is asked to lack), the system database, the catalogue and the side archives.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Jet.h"

namespace sample {

// Required fields left out of the shop archive and the system database, so that the schema upgrade has work to do.
class OmittedFields {
public:
    // Each entry is "TABLE.FIELD", "TABLE.*" (every required field of the table) or "*" (the whole list); names are
    // matched without regard to case and must name an entry of the required-field list.
    static jet::Result<OmittedFields> parse(const std::vector<std::string>& entries);

    bool omits(std::string_view table, std::string_view field) const;
    bool empty() const { return m_keys.empty(); }
    size_t size() const { return m_keys.size(); }

private:
    std::set<std::string> m_keys;  // "TABLE.FIELD" in upper case
};

std::vector<jet::TableSpec> shopArchiveSchema(const OmittedFields& omitted);
std::vector<jet::TableSpec> systemDatabaseSchema(const OmittedFields& omitted);
std::vector<jet::TableSpec> catalogueSchema();
std::vector<jet::TableSpec> publisherListSchema();
std::vector<jet::TableSpec> multiCodeSchema();
std::vector<jet::TableSpec> adoptionFileSchema();

std::string upperCase(std::string_view text);

}  // namespace sample
