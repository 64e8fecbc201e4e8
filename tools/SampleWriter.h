// Writes the rows of a generated file through the engine: one table at a time, fields given by name, committed in
// batches so that a large installation neither holds one huge transaction nor pays a commit per row.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jet/Jet.h"

namespace sample {

using Field = std::pair<std::string_view, jet::Value>;

class SampleWriter {
public:
    // Creates the file (and its folder) with the given tables.
    static jet::Result<std::unique_ptr<SampleWriter>> create(const std::filesystem::path& path, jet::JetVersion version,
                                                             const std::string& password,
                                                             const std::vector<jet::TableSpec>& tables);
    ~SampleWriter();

    // Adds a row to `table`. Fields the table lacks (left out of an older archive) are skipped; so are Null values.
    // Table and field names must be constants with static storage (the catalog's): their addresses are cached.
    jet::Status add(std::string_view table, std::initializer_list<Field> fields);
    jet::Status add(std::string_view table, const std::vector<Field>& fields);

    // Commits what is pending.
    jet::Status finish();

    // Rows written so far per table.
    const std::map<std::string, long>& rowCounts() const { return m_rowCounts; }

private:
    struct Target {
        jet::Table* table = nullptr;
        std::unordered_map<std::string, int> positions;  // upper-case column name -> position
        std::unordered_map<const char*, int> byName;     // the callers' name constants -> position, -1 when absent
        std::string name;
    };
    SampleWriter() = default;
    jet::Result<Target*> target(std::string_view table);
    jet::Status addRow(std::string_view table, const Field* begin, const Field* end);

    std::unique_ptr<jet::Database> m_db;
    std::unordered_map<std::string, Target> m_targets;
    std::unordered_map<const char*, Target*> m_targetByName;
    std::map<std::string, long> m_rowCounts;
    long m_pending = 0;
};

}  // namespace sample
