#include "cli/Cli.h"

#include <iostream>

#include "cli/Commands.h"

namespace cli {

void Context::fail(const std::string& line, int code) {
    err << "vorlix-cli: " << line << "\n";
    exitCode = code;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Context ctx{out, err};
    CLI::App app{"Vorlix Utility: maintenance of the shop archives", "vorlix-cli"};
    app.require_subcommand(1);
    CLI::App* mdb = app.add_subcommand("mdb", "Inspect and change Jet database files");
    mdb->require_subcommand(1);
    addMdbReadCommands(*mdb, ctx);
    addMdbWriteCommands(*mdb, ctx);
    addMdbQueryCommands(*mdb, ctx);
    addOperationCommands(app, ctx);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        // Help on a subcommand prints that subcommand's help.
        if (e.get_exit_code() == 0) {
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
