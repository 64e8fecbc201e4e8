#include "shell/ArchiveSelection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isWindowsPath(const std::string& p) {
    return p.find('\\') != std::string::npos || (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) &&
                                                  p[1] == ':');
}

// The entry of dir whose name matches name without regard to case (the exact name first).
std::optional<fs::path> findEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return dir / name;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (upper(e.path().filename().string()) == upper(name)) return e.path();
    return std::nullopt;
}

bool holdsSystemDatabase(const fs::path& dir) {
    auto sys = findEntry(dir, "Sys");
    return sys && (findEntry(*sys, "VORLIX_sys.mdb") || findEntry(*sys, "VORLIXEXP_sys.mdb"));
}

// The folder that stands for C:\ : the session's, the environment's, or the parent of the nearest folder above the
// archive that holds the system database.
fs::path driveRootFor(const Session& session, const fs::path& archive) {
    if (!session.driveRoot.empty()) return session.driveRoot;
    if (const char* env = std::getenv("VORLIX_DRIVE_ROOT"); env && *env) return env;
    fs::path abs = fs::absolute(archive).lexically_normal();
    for (fs::path dir = abs.parent_path(); dir.has_relative_path(); dir = dir.parent_path())
        if (holdsSystemDatabase(dir)) return dir.parent_path();
    return abs.root_path();
}

// The archive's path as seen from the drive root, in Windows form.
std::string toWindows(const fs::path& driveRoot, const fs::path& native) {
    fs::path rel = fs::absolute(native).lexically_normal().lexically_relative(fs::absolute(driveRoot).lexically_normal());
    std::string out = "C:";
    for (const auto& part : rel) {
        if (part == ".") continue;
        out += '\\';
        out += part.string();
    }
    return out;
}

// A Windows path resolved under the drive root, each component matched without regard to case and with trailing
// blanks and dots dropped.
std::string toNative(const fs::path& driveRoot, const std::string& windows) {
    std::string rest = windows;
    if (rest.size() >= 2 && rest[1] == ':') rest = rest.substr(2);
    fs::path out = driveRoot;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        while (!part.empty() && (part.back() == ' ' || part.back() == '.') && part != "." && part != "..")
            part.pop_back();
        if (!part.empty()) {
            auto found = findEntry(out, part);
            out = found ? *found : out / part;
        }
        start = end + 1;
    }
    return out.string();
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
    if (!prefix.empty()) prefix.pop_back();
    return prefix;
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
        std::string sysPath;
        if (isWindowsPath(s.STRINGA_ARK)) {
            sysPath = systemDatabasePath(s.STRINGA_ARK);
        } else {
            fs::path root = driveRootFor(s, s.STRINGA_ARK);
            sysPath = toNative(root, systemDatabasePath(toWindows(root, s.STRINGA_ARK)));
        }
        s.ARKSISTEMA = engine.openDatabase("", false, false, connectString(sysPath, archive::tables::kSystemPassword));
        s.RS_SISTEMA = s.ARKSISTEMA->openRecordset(std::string(" SELECT * FROM ") + archive::tables::sysDatiInst::kTable);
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
