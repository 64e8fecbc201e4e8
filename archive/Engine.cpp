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
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 2 && name[1] == ':' && slash == std::string::npos) name = name.substr(2);
    return name;
}

bool validFileName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>|*?\"").find(c) != std::string_view::npos)
            return false;
    return name.find_first_not_of(" .") != std::string::npos;
}

// Keeps a weak reference to an open database, dropping those already gone.
void remember(std::vector<std::weak_ptr<Database>>& open, const std::shared_ptr<Database>& db) {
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
    std::string path = name.empty() ? cs.database : name;
    if (!validFileName(fileNameOf(path))) errors::raise(3055, "Not a valid file name.");

    fs::path local = PathResolver::instance().resolve(path);
    std::error_code ec;
    fs::path folder = local.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) errors::fromStatus(jet::Status::notFound("", 3044), path);
    if (!fs::is_regular_file(local, ec)) errors::fromStatus(jet::Status::notFound("", 3024), path);

    jet::OpenOptions options;
    options.password = cs.password;
    options.readOnly = readOnly;
    auto db = jet::Database::open(local.string(), options);
    if (!db) {
        const jet::Status& s = db.status();
        if (s.engineError() == 0 && s.code() == jet::StatusCode::Corruption)
            errors::fromStatus(jet::Status::notFound("", 3343), path);
        if (s.engineError() == 0 && s.code() == jet::StatusCode::NotFound)
            errors::fromStatus(jet::Status::notFound("", 3024), path);
        errors::fromStatus(s, path);
    }
    auto opened = std::make_shared<ArchiveDatabase>(std::move(*db), path);
    remember(m_open, opened);
    return opened;
}

std::shared_ptr<Database> Engine::adopt(std::unique_ptr<jet::Database> db) {
    std::string path = db->path();
    auto opened = std::make_shared<ArchiveDatabase>(std::move(db), path);
    remember(m_open, opened);
    return opened;
}

void Engine::flushAll() {
    for (auto it = m_open.begin(); it != m_open.end();) {
        auto db = std::static_pointer_cast<ArchiveDatabase>(it->lock());
        if (!db) {
            it = m_open.erase(it);
            continue;
        }
        ++it;
        if (!db->closed()) db->commitPending();
    }
}

}  // namespace archive
