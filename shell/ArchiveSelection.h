// Choosing and opening the shop archive and its system database, and the guard of the guarded buttons.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace shell {

class Operator;
struct Session;

// ";DATABASE=<path>;PWD=<password>"
std::string connectString(const std::string& path, const std::string& password);

// The top-level folder of a Windows path: everything before its second backslash; with one backslash, the drive
// before it; without any, the whole path.
std::string topLevelFolder(const std::string& windowsPath);
// Where the system database of an archive lies, as a Windows path.
std::string systemDatabasePath(const std::string& windowsArchivePath);

// The shop archives below `folder` by the installation's layout, sorted: INSTALLATION/DATI/<company>_<year>/VORLIX.MDB
// beside INSTALLATION/Sys/VORLIX_sys.mdb, and every .mdb file in a folder just below a VORLIXEXPARC folder that has
// Sys/VORLIXEXP_sys.mdb. Names match without regard to case; unreadable folders are passed over.
std::vector<std::filesystem::path> findShopArchives(const std::filesystem::path& folder);

// "Cerca archivio": copy reminder, file dialog, opens the archive, the system database and sys_dati_inst, enables
// the panel. A cancelled first dialog changes nothing. Once a file is chosen the earlier selection is closed; when
// the new one fails to open the window is left with no archive and the engine's error is thrown on.
void CercaArchivio(Session& session, Operator& op);

// True when an archive path is set; otherwise tells the operator, moves the focus to "Cerca archivio" and answers
// false.
bool ArchivioSelezionato(Session& session, Operator& op);

}  // namespace shell
