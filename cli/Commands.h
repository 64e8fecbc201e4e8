// Command groups of vorlix-cli. Each group adds its subcommands to the app; the callbacks write to the
// context's streams and set its exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>

#include "jet/Value.h"

namespace cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 3;
constexpr int kExitLocked = 4;

struct Context {
    std::ostream& out;
    std::ostream& err;
    int exitCode = kExitOk;
    // Reports one failure line on stderr and sets the exit status.
    void fail(const std::string& line, int code = kExitFailed);
};

// `mdb tables | schema | export | count`
void addMdbReadCommands(CLI::App& mdb, Context& ctx);
// `mdb check | import`
void addMdbWriteCommands(CLI::App& mdb, Context& ctx);
// `mdb query | exec`
void addMdbQueryCommands(CLI::App& mdb, Context& ctx);

// One value as a field of `mdb export`'s CSV: text quoted, Null empty, numbers with a dot, yes/no 1/0.
std::string csvField(const jet::Value& v);
// `ops`, `run`
void addOperationCommands(CLI::App& app, Context& ctx);

}  // namespace cli
