#include "shell/Backup.h"

#include <system_error>

#include "archive/Archive.h"
#include "shell/Session.h"

namespace shell {

namespace fs = std::filesystem;

std::vector<fs::path> backUp(const Session& s, const fs::path& folder) {
    std::vector<std::pair<fs::path, fs::path>> copies;
    for (const auto& db : {s.ARKDATI, s.ARKSISTEMA}) {
        if (!db) continue;
        fs::path from = archive::PathResolver::instance().resolve(db->path());
        copies.emplace_back(from, folder / from.filename());
    }
    if (copies.empty()) throw BackupError("no archive is open", false);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw BackupError("cannot create the backup folder " + folder.string() + ": " + ec.message(), false);
    // Every name is checked before the first copy, so a refused backup leaves the folder as it was.
    for (const auto& [from, to] : copies)
        if (fs::exists(to, ec))
            throw BackupError("backup " + to.string() + " exists already; choose another folder", true);
    std::vector<fs::path> made;
    for (const auto& [from, to] : copies) {
        // What the engine holds in memory is on disk before the copy.
        archive::Engine::instance().flushAll();
        if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
            for (const fs::path& p : made) fs::remove(p, ec);
            throw BackupError("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message(), false);
        }
        made.push_back(to);
    }
    return made;
}

}  // namespace shell
