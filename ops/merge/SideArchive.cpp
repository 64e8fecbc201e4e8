/*
 * Chooses, opens and closes the second archive that the merge operations read from, keeping its
 * handle in the session's ARKDATIimpo so that one side archive at most is open at a time.
 */
#include "ops/merge/SideArchive.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace ops::merge {

std::string chooseSideArchive(shell::Session& s, shell::Operator& op, const std::string& title,
                              const std::string& filter, const std::string& control) {
    shell::FileRequest request;
    request.title = title;
    request.filter = filter;
    request.defaultExtension = "mdb";
    request.fileName.clear();
    s.dialogFileName = op.fileDialog(request);
    s.STRINGA_ARK = s.dialogFileName;
    if (s.STRINGA_ARK.empty()) s.focus = control;
    return s.STRINGA_ARK;
}

archive::Database& openSideArchive(shell::Session& s, const std::string& path) {
    closeSideArchive(s);
    s.ARKDATIimpo = archive::Engine::instance().openDatabase(
        "", false, false, shell::connectString(path, archive::tables::kShopPassword));
    return *s.ARKDATIimpo;
}

void closeSideArchive(shell::Session& s) {
    if (!s.ARKDATIimpo) return;
    // The handle leaves the session before close is called, so the session holds no closed
    // database even if closing throws.
    std::shared_ptr<archive::Database> db = std::move(s.ARKDATIimpo);
    s.ARKDATIimpo.reset();
    db->close();
}

}  // namespace ops::merge
