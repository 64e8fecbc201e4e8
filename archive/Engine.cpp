/*
 * Provides one shared engine that checks a database name and its folder before opening the file
 * through the jet layer, mapping open failures to engine errors. It keeps weak references to every
 * database it opens or adopts, so it can commit or switch them without keeping them alive. While a
 * dry run is on, each open database holds its changes, and so does any database opened later.
 * flushAll does nothing during a dry run, and ending the run releases the held changes everywhere.
 * Changes are tallied per file and table.
 */
#include <exception>
#include <filesystem>
#include <system_error>

#include "archive/Archive.h"
#include "archive/ArchiveDatabase.h"
#include "archive/EngineErrors.h"
#include "jet/Jet.h"

namespace fs = std::filesystem;

namespace archive {

namespace {

// The file name part of a Windows or local path.
std::string fileNameOf(const std::string& path) {
    // Backslash and slash both separate components. A name with no separator but a drive prefix,
    // such as "C:x.mdb", loses the prefix and gives "x.mdb".
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 2 && name[1] == ':' && slash == std::string::npos) name = name.substr(2);
    return name;
}

bool validFileName(const std::string& name) {
    // Refuses empty names, control characters, any of < > | * ? ", and names made only of spaces
    // and dots, such as "..".
    if (name.empty()) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>|*?\"").find(c) != std::string_view::npos)
            return false;
    return name.find_first_not_of(" .") != std::string::npos;
}

// Keeps a weak reference to an open database, dropping those already gone.
void remember(std::vector<std::weak_ptr<Database>>& open, const std::shared_ptr<Database>& db) {
    // Expired entries are pruned on each add, so the list does not grow with databases already
    // freed.
    std::erase_if(open, [](const std::weak_ptr<Database>& w) { return w.expired(); });
    open.push_back(db);
}

}  // namespace

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

std::shared_ptr<Database> Engine::openDatabase(const std::string& name, bool exclusive, bool readOnly,
                                               const std::string& connect) {
    (void)exclusive;  // the engine always holds the file exclusively
    ConnectString cs = ConnectString::parse(connect);
    // An explicit name takes precedence over the database named in the connect string.
    std::string path = name.empty() ? cs.database : name;
    if (!validFileName(fileNameOf(path))) errors::raise(3055, "Not a valid file name.");

    fs::path local = PathResolver::instance().resolve(path);
    std::error_code ec;
    fs::path folder = local.parent_path();
    // A missing folder and a missing file raise different error numbers. The error_code makes a
    // failed check read as false instead of throwing.
    if (!folder.empty() && !fs::is_directory(folder, ec)) errors::fromStatus(jet::Status::notFound("", 3044), path);
    if (!fs::is_regular_file(local, ec)) errors::fromStatus(jet::Status::notFound("", 3024), path);

    jet::OpenOptions options;
    options.password = cs.password;
    options.readOnly = readOnly;
    auto db = jet::Database::open(local.string(), options);
    if (!db) {
        const jet::Status& s = db.status();
        // Corruption and not-found statuses without an engine error number of their own are mapped
        // to fixed errors. Any other status is raised as it stands.
        if (s.engineError() == 0 && s.code() == jet::StatusCode::Corruption)
            errors::fromStatus(jet::Status::notFound("", 3343), path);
        if (s.engineError() == 0 && s.code() == jet::StatusCode::NotFound)
            errors::fromStatus(jet::Status::notFound("", 3024), path);
        errors::fromStatus(s, path);
    }
    auto opened = std::make_shared<ArchiveDatabase>(std::move(*db), path);
    remember(m_open, opened);
    // A database opened during a dry run holds its changes at once, like those already open when
    // the run began.
    if (m_dryRun) opened->holdChanges();
    return opened;
}

std::shared_ptr<Database> Engine::adopt(std::unique_ptr<jet::Database> db) {
    std::string path = db->path();
    auto opened = std::make_shared<ArchiveDatabase>(std::move(db), path);
    remember(m_open, opened);
    if (m_dryRun) opened->holdChanges();
    return opened;
}

void Engine::flushAll() {
    if (m_dryRun) return;
    for (auto it = m_open.begin(); it != m_open.end();) {
        // Entries whose database is gone are erased during the walk. Closed databases are kept in
        // the list but not committed.
        auto db = std::static_pointer_cast<ArchiveDatabase>(it->lock());
        if (!db) {
            it = m_open.erase(it);
            continue;
        }
        ++it;
        if (!db->closed()) db->commitPending();
    }
}

void Engine::countChange(const std::string& file, const std::string& table, ChangeKind kind) {
    // operator[] creates the file entry and the table entry on first use.
    TableChanges& c = m_changes[file][table];
    switch (kind) {
        case ChangeKind::Added: ++c.added; break;
        case ChangeKind::Changed: ++c.changed; break;
        case ChangeKind::Deleted: ++c.deleted; break;
    }
}

// The databases open now, those still referenced.
static std::vector<std::shared_ptr<ArchiveDatabase>> openNow(std::vector<std::weak_ptr<Database>>& open) {
    std::erase_if(open, [](const std::weak_ptr<Database>& w) { return w.expired(); });
    std::vector<std::shared_ptr<ArchiveDatabase>> out;
    for (const auto& w : open)
        if (auto db = std::static_pointer_cast<ArchiveDatabase>(w.lock()); db && !db->closed()) out.push_back(db);
    return out;
}

void Engine::beginDryRun() {
    // A second begin while a run is active does nothing, and so does an end outside one.
    if (m_dryRun) return;
    m_dryRun = true;
    for (const auto& db : openNow(m_open)) db->holdChanges();
}

void Engine::endDryRun() {
    if (!m_dryRun) return;
    m_dryRun = false;
    // Every database undoes its transaction, even when one of them fails to; the first failure is thrown.
    std::exception_ptr first;
    for (const auto& db : openNow(m_open)) {
        try {
            db->releaseChanges();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace archive
