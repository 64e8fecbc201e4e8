/*
 * Creates a new Jet database file with the given tables and then takes rows whose fields are
 * addressed by name, mapping each name to its column position. create opens a transaction that
 * stays open: addRow commits and reopens it every kRowsPerCommit rows, summed over all tables.
 * finish must run before the writer is destroyed, because the destructor rolls back whatever is
 * still uncommitted. Table and field lookups are cached by the callers' string addresses, so
 * repeated rows skip the upper-casing and hashing of names.
 */
#include "tools/SampleWriter.h"

#include <system_error>

#include "tools/SampleSchema.h"

namespace sample {

namespace {
constexpr long kRowsPerCommit = 5000;
}

jet::Result<std::unique_ptr<SampleWriter>> SampleWriter::create(const std::filesystem::path& path,
                                                                jet::JetVersion version, const std::string& password,
                                                                const std::vector<jet::TableSpec>& tables) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return jet::Status::ioError("cannot create folder " + path.parent_path().string() + ": " + ec.message());
    // Any existing file at the path is deleted first, so the engine always creates a fresh
    // database.
    std::filesystem::remove(path, ec);
    jet::CreateOptions options;
    options.version = version;
    options.password = password;
    auto db = jet::Database::create(path.string(), options);
    if (!db) return db.status();
    std::unique_ptr<SampleWriter> writer(new SampleWriter);
    writer->m_db = std::move(db.value());
    // The tables and the first rows go into one transaction: one journal flush instead of one per table.
    JET_TRY(writer->m_db->begin());
    for (const auto& spec : tables) {
        auto created = writer->m_db->createTable(spec);
        if (!created) return created.status();
        // Each table starts at zero, so tables that never get a row still appear in rowCounts.
        writer->m_rowCounts[spec.name] = 0;
    }
    return writer;
}

SampleWriter::~SampleWriter() {
    // Without a prior finish, every row since the last batch commit is lost here.
    if (m_db && m_db->inTransaction()) (void)m_db->rollback();
}

jet::Result<SampleWriter::Target*> SampleWriter::target(std::string_view table) {
    // Names come from constants: their addresses identify them cheaply after the first look-up.
    auto known = m_targetByName.find(table.data());
    // The length check keeps a different view that starts at the same address, such as a shorter
    // prefix, from matching.
    if (known != m_targetByName.end() && known->second->name.size() == table.size()) return known->second;
    std::string key = upperCase(table);
    auto it = m_targets.find(key);
    if (it != m_targets.end()) {
        m_targetByName[table.data()] = &it->second;
        return &it->second;
    }
    auto found = m_db->table(table);
    if (!found) return found.status();
    Target t;
    t.table = found.value();
    t.name = t.table->def().name;
    const auto& columns = t.table->def().columns;
    // Column names are keyed in upper case, so field names match their columns regardless of case.
    for (size_t i = 0; i < columns.size(); ++i) t.positions.emplace(upperCase(columns[i].name), static_cast<int>(i));
    // Nodes of an unordered_map keep their addresses across rehashing, so the cached Target
    // pointers stay valid.
    Target* added = &m_targets.emplace(std::move(key), std::move(t)).first->second;
    m_targetByName[table.data()] = added;
    return added;
}

jet::Status SampleWriter::addRow(std::string_view table, const Field* begin, const Field* end) {
    auto found = target(table);
    if (!found) return found.status();
    Target& t = *found.value();
    jet::NewRow row(t.table->def().columns.size());
    for (const Field* f = begin; f != end; ++f) {
        // A Null field leaves its slot in the row as NewRow set it.
        if (f->second.isNull()) continue;
        auto cached = t.byName.find(f->first.data());
        if (cached == t.byName.end()) {
            auto pos = t.positions.find(upperCase(f->first));
            // An absent column is cached as -1, so the field is skipped later without another
            // lookup.
            cached = t.byName.emplace(f->first.data(), pos == t.positions.end() ? -1 : pos->second).first;
        }
        if (cached->second >= 0) row[static_cast<size_t>(cached->second)] = f->second;
    }
    auto inserted = t.table->insert(row);
    if (!inserted) return inserted.status();
    ++m_rowCounts[t.name];
    // With 12000 rows this commits after rows 5000 and 10000, and finish commits the remaining
    // 2000.
    if (++m_pending >= kRowsPerCommit) {
        JET_TRY(m_db->commit());
        JET_TRY(m_db->begin());
        m_pending = 0;
    }
    return jet::Status::ok();
}

jet::Status SampleWriter::add(std::string_view table, std::initializer_list<Field> fields) {
    return addRow(table, fields.begin(), fields.end());
}

jet::Status SampleWriter::add(std::string_view table, const std::vector<Field>& fields) {
    return addRow(table, fields.data(), fields.data() + fields.size());
}

jet::Status SampleWriter::finish() {
    // The transaction is not reopened, so a later add has no open transaction until 5000 more rows
    // trigger a commit.
    if (m_db->inTransaction()) JET_TRY(m_db->commit());
    m_pending = 0;
    return jet::Status::ok();
}

}  // namespace sample
