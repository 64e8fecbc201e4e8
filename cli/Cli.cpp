/*
 * Builds the command-line parser from the command groups, parses the arguments, and turns help
 * requests and parse errors into the exit statuses declared in Commands.h. Subcommand callbacks
 * run during parsing and report through the shared Context, whose exit code run returns
 * afterwards. Each Context reporting method ends in fail, which prints the line, sets the status
 * and keeps the text.
 */
#include "cli/Cli.h"

#include <iostream>

#include "archive/EngineErrors.h"
#include "cli/Commands.h"
#include "vorlix/Version.h"

namespace cli {

// The numbers listed give kExitLocked. Every other number, 0 included, gives kExitFailed.
int exitForEngineError(int number) {
    switch (number) {
        case 3006:  // database exclusively locked
        case 3008:  // table exclusively locked
        case 3009:
        case 3045:  // file already in use
        case 3046:
        case 3050:  // could not lock file
        case 3051:  // opened exclusively by another user
        case 3158:
        case 3186:
        case 3187:
        case 3188:
        case 3189:
        case 3197:
        case 3211:
        case 3212:
        case 3218:
        case 3260:
        case 3261:
        case 3262: return kExitLocked;
        default: return kExitFailed;
    }
}

void Context::fail(const std::string& line, int code) {
    err << "vorlix-cli: " << line << "\n";
    exitCode = code;
    // Kept so a batch run can copy the last line into the per-archive report.
    lastFailure = line;
}

void Context::engineError(int number, const std::string& text) {
    fail("error " + std::to_string(number) + ": " + text, exitForEngineError(number));
}

void Context::failStatus(const jet::Status& status, const std::string& path, const std::string& table) {
    if (status.engineError() != 0) return engineError(status.engineError(), status.message());
    // fromStatus is relied on to throw a DbError that numbers this status. If it returns without
    // throwing, nothing is reported and the exit status is left unchanged.
    try {
        archive::errors::fromStatus(status, path, table);
    } catch (const archive::DbError& e) {
        std::string text = e.description();
        // The status's own message is added in parentheses only when the DbError text does not
        // already contain it, so it is not printed twice.
        if (!status.message().empty() && text.find(status.message()) == std::string::npos)
            text += " (" + status.message() + ")";
        engineError(e.number(), text);
    }
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Context ctx{out, err};
    CLI::App app{"Vorlix Utility: maintenance of the shop archives", "vorlix-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("vorlix-cli ") + vorlix::kVersion, "Print the version and exit");
    CLI::App* mdb = app.add_subcommand("mdb", "Inspect and change Jet database files");
    mdb->require_subcommand(1);
    addMdbReadCommands(*mdb, ctx);
    addMdbWriteCommands(*mdb, ctx);
    addMdbCompactCommand(*mdb, ctx);
    addMdbQueryCommands(*mdb, ctx);
    addOperationCommands(app, ctx);
    addExamples(app);

    // CLI11's parse on a vector takes the arguments in reverse order, so they are reversed first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        // Help on a subcommand prints that subcommand's help.
        if (e.get_exit_code() == 0) {
            // Follows the first parsed subcommand down to the deepest level and prints its help,
            // e.g. "mdb tables --help" prints the help of tables.
            for (CLI::App* sub = &app;;) {
                auto subs = sub->get_subcommands();
                if (subs.empty()) {
                    out << sub->help();
                    return kExitOk;
                }
                sub = subs.front();
            }
        }
        err << "vorlix-cli: " << e.what() << "\n";
        return kExitUsage;
    }
    return ctx.exitCode;
}

int run(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run(args, std::cout, std::cerr);
}

}  // namespace cli
