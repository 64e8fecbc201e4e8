#include "shell/ArchiveSelection.h"

#include <algorithm>
#include <cctype>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace shell {
namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void closeQuietly(const std::shared_ptr<archive::Database>& db) {
    if (!db) return;
    try {
        db->close();
    } catch (const archive::DbError&) {
        // Closing a database that is going away anyway: nothing to report.
    }
}

void releaseSelection(Session& s) {
    s.RsTEMP1.reset();
    s.RsTEMP2.reset();
    s.RSTEMPado.reset();
    s.RS_SISTEMA.reset();
    closeQuietly(s.ARKSISTEMA);
    closeQuietly(s.ARKDATI);
    s.ARKSISTEMA.reset();
    s.ARKDATI.reset();
    s.comandiEnabled = false;
}

}  // namespace

std::string connectString(const std::string& path, const std::string& password) {
    return ";DATABASE=" + path + ";PWD=" + password;
}

std::string topLevelFolder(const std::string& path) {
    std::string prefix;
    int backslashes = 0;
    for (char c : path) {
        prefix += c;
        if (c == '\\' && ++backslashes == 2) break;
    }
    if (backslashes == 2) {
        prefix.pop_back();
        return prefix;
    }
    // A file in a drive's root folder has that folder as its top level; a name without any backslash is kept
    // whole, so that a message about the system database names the archive as it was given.
    if (backslashes == 1) return path.substr(0, path.find('\\'));
    return path;
}

namespace {

namespace fs = std::filesystem;

// The entry of `dir` named `name` without regard to case; empty when there is none.
fs::path childNamed(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == upper(name)) return it->path();
    return {};
}

bool holdsFile(const fs::path& dir, const std::string& folder, const std::string& file) {
    fs::path sub = childNamed(dir, folder);
    std::error_code ec;
    return !sub.empty() && fs::is_regular_file(childNamed(sub, file), ec);
}

}  // namespace

std::vector<fs::path> findShopArchives(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path& file = it->path();
        const fs::path dir = file.parent_path();
        const fs::path above = dir.parent_path();
        if (upper(file.extension().string()) != ".MDB") continue;
        // INSTALLATION/DATI/<company>_<year>/VORLIX.MDB
        if (upper(file.filename().string()) == "VORLIX.MDB" && upper(above.filename().string()) == "DATI" &&
            holdsFile(above.parent_path(), "Sys", "VORLIX_sys.mdb"))
            found.push_back(file);
        // VORLIXEXPARC/<year>/*.MDB
        else if (upper(above.filename().string()) == "VORLIXEXPARC" && upper(dir.filename().string()) != "SYS" &&
                 holdsFile(above, "Sys", "VORLIXEXP_sys.mdb"))
            found.push_back(file);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string systemDatabasePath(const std::string& archivePath) {
    std::string folder = topLevelFolder(archivePath);
    if (upper(archivePath).find("VORLIXEXPARC") != std::string::npos) return folder + "\\Sys\\VORLIXEXP_sys.mdb";
    return folder + "\\Sys\\VORLIX_sys.mdb";
}

void CercaArchivio(Session& s, Operator& op) {
    op.messageBox({"PRIMA DI PROCEDERE CON LE ELABORAZIONI E' OPPORTUNO EFFETTUARE UNA COPIA DEGLIA ARCHIVI."});

    FileRequest request;
    request.title = "Selezionare il database Vorlix";
    request.filter = "File dati (*.mdb)|*.mdb|";
    request.defaultExtension = ".mdb";
    request.fileName = s.dialogFileName;
    request.flags = 1;  // the first filter entry is preselected
    std::string chosen = op.fileDialog(request);
    if (!chosen.empty()) s.dialogFileName = chosen;  // a cancelled dialog keeps its earlier name

    s.STRINGA_ARK = s.dialogFileName;
    if (s.STRINGA_ARK.empty()) {
        s.focus = "CMDcerca";
        return;
    }
    s.caption = "Utility Vorlix: Archivio " + s.STRINGA_ARK;

    // The engine holds each file exclusively, and a second archive of the same installation shares the system
    // database: the earlier selection is let go before the new one opens.
    releaseSelection(s);
    try {
        auto& engine = archive::Engine::instance();
        s.ARKDATI = engine.openDatabase("", false, false, connectString(s.STRINGA_ARK, archive::tables::kShopPassword));
        // The folder rules work on the path as Windows sees it; the engine resolves the result.
        auto& resolver = archive::PathResolver::instance();
        resolver.useEnvironment();
        if (!archive::PathResolver::isWindowsPath(s.STRINGA_ARK)) resolver.discoverFrom(s.STRINGA_ARK);
        std::string sysPath = systemDatabasePath(resolver.windowsPath(s.STRINGA_ARK));
        s.ARKSISTEMA = engine.openDatabase("", false, false, connectString(sysPath, archive::tables::kSystemPassword));
        s.RS_SISTEMA =
            s.ARKSISTEMA->openRecordset(std::string(" SELECT * FROM ") + archive::tables::sysDatiInst::kTable);
    } catch (...) {
        // Back to the state of a window with no archive; the caller shows the engine's error.
        releaseSelection(s);
        s.STRINGA_ARK.clear();
        s.caption = kDesignCaption;
        s.focus = "CMDcerca";
        throw;
    }
    s.comandiEnabled = true;
}

bool ArchivioSelezionato(Session& s, Operator& op) {
    if (!s.STRINGA_ARK.empty()) return true;
    op.messageBox({"Selezionare database."});
    op.doEvents();
    s.focus = "CMDcerca";
    return false;
}

}  // namespace shell
