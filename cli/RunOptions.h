// `vorlix-cli run`: its options, one archive's run, and the batch over several archives.
#pragma once

#include <string>
#include <vector>

#include "cli/Report.h"

namespace cli {

struct Context;

struct RunOptions {
    std::string control;
    std::vector<std::string> archives;  // --archive, as often as given
    std::string scan;                   // --scan DIR: every shop archive below DIR
    std::vector<std::string> answers, files, picks;
    std::string driveRoot;
    std::string backup;
    std::string report;  // --report FILE.json
    bool progress = false;
    bool dryRun = false;
};

// Selects `archivePath` and presses the control on it, with the options' answers; fills `report` (outcome, error,
// messages and answers, changes) and sets ctx's exit status.
void runOperation(Context& ctx, const RunOptions& options, const std::string& archivePath, ArchiveReport& report);

// Runs the operation on every archive the options name, in turn, going on past one that fails; writes the report
// when asked. With several archives (or --scan) it ends with one line per archive and exits 1 when any failed.
void runBatch(Context& ctx, const RunOptions& options);

}  // namespace cli
