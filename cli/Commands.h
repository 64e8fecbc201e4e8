// Command groups of vorlix-cli. Each group adds its subcommands to the app; the callbacks write to the
// context's streams and set its exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>

#include "jet/Status.h"
#include "jet/Value.h"

namespace cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 3;
constexpr int kExitLocked = 4;

// The exit status for an engine error: kExitLocked when the file is held by someone else, kExitFailed otherwise.
int exitForEngineError(int number);

struct Context {
    std::ostream& out;
    std::ostream& err;
    int exitCode = kExitOk;
    std::string lastFailure;  // the last line fail() reported
    // Reports one failure line on stderr and sets the exit status.
    void fail(const std::string& line, int code = kExitFailed);
    // Reports an engine error as "error N: text" with the exit status its number calls for.
    void engineError(int number, const std::string& text);
    // Reports a failed engine call the same way. A status without the engine's number gets the number the record-set
    // layer gives it, `path` and `table` filling the texts that name them, and keeps its own words after it.
    void failStatus(const jet::Status& status, const std::string& path = {}, const std::string& table = {});
};

// `mdb tables | schema | export | count`
void addMdbReadCommands(CLI::App& mdb, Context& ctx);
// `mdb check | import`
void addMdbWriteCommands(CLI::App& mdb, Context& ctx);
// `mdb compact`
void addMdbCompactCommand(CLI::App& mdb, Context& ctx);
// `mdb query | exec`
void addMdbQueryCommands(CLI::App& mdb, Context& ctx);

// One value as a field of `mdb export`'s CSV: text quoted, Null empty, numbers with a dot, yes/no 1/0. A value of
// a Single column (`single`) prints as the shortest text that reads back to the same Single.
std::string csvField(const jet::Value& v, bool single = false);
// `ops`, `run`
void addOperationCommands(CLI::App& app, Context& ctx);
// The example at the foot of each command's help (after every command has been added).
void addExamples(CLI::App& app);

}  // namespace cli
