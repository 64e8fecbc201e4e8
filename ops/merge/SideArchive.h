// The side archive of the merge operations: another shop archive chosen with the command window's file dialog and
// held in ARKDATIimpo while the operation uses it.
#pragma once

#include <string>

namespace archive {
class Database;
}
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops::merge {

// Shows the file dialog with an empty proposed name. The chosen path (the empty text when cancelled) becomes
// STRINGA_ARK and the dialog's remembered name; a cancelled dialog moves the focus to `control`.
std::string chooseSideArchive(shell::Session& session, shell::Operator& op, const std::string& title,
                              const std::string& filter, const std::string& control);

// Opens `path` with the shop archive's password as ARKDATIimpo. A side archive an earlier operation left open is
// closed first.
archive::Database& openSideArchive(shell::Session& session, const std::string& path);

// Closes and releases ARKDATIimpo; nothing when none is open.
void closeSideArchive(shell::Session& session);

}  // namespace ops::merge
