// `vorlix-cli mdb compact IN OUT` and `vorlix-cli mdb compact IN --in-place`.
#include <memory>
#include <ostream>

#include "cli/Commands.h"
#include "jet/Jet.h"

namespace cli {

namespace {

// Filled by the option bindings below, and held in a shared_ptr so the callback can reach it after
// addMdbCompactCommand returns.
struct CompactArgs {
    std::string in, out, password;
    bool inPlace = false;
    bool dataOnly = false;
};

void runCompact(Context& ctx, const CompactArgs& a) {
    // Exactly one of OUT and --in-place is needed. Both, or neither, fails with the usage exit
    // code.
    if (a.inPlace == !a.out.empty())
        return ctx.fail(a.inPlace ? "--in-place takes no OUT file" : "OUT is required unless --in-place is given",
                        kExitUsage);
    jet::CompactOptions options;
    options.password = a.password;
    options.dataOnly = a.dataOnly;
    auto report = a.inPlace ? jet::compactInPlace(a.in, options) : jet::compactDatabase(a.in, a.out, options);
    if (!report) {
        // This engine error is reported with its number and text, plus a hint to retry with
        // --data-only. All other failures go through failStatus with the input file's name.
        if (report.status().engineError() == 3251) {
            ctx.engineError(3251, report.status().message());
            ctx.err << "vorlix-cli: use --data-only to compact its tables and relationships alone\n";
            return;
        }
        return ctx.failStatus(report.status(), a.in);
    }
    // The lists of items left behind, not carried over and notes are printed before the summary
    // line.
    for (const auto& line : report->leftBehind) ctx.out << "left behind: " << line << "\n";
    for (const auto& line : report->notCarried) ctx.out << "not carried over: " << line << "\n";
    for (const auto& line : report->notes) ctx.out << "note: " << line << "\n";
    ctx.out << a.in << ": compacted into " << report->output << ": " << report->tables << " table(s), " << report->rows
            << " row(s), " << report->relationships << " relationship(s); " << report->sizeBefore << " bytes before, "
            << report->sizeAfter << " after\n";
    if (a.inPlace) ctx.out << "the original is kept as " << a.in << ".bak\n";
    if (!report->notCarried.empty()) ctx.out << report->notCarried.size() << " item(s) could not be carried over\n";
}

}  // namespace

void addMdbCompactCommand(CLI::App& mdb, Context& ctx) {
    auto args = std::make_shared<CompactArgs>();
    CLI::App* compact = mdb.add_subcommand(
        "compact", "Write a compacted copy of a database file (rows, indexes, relationships), checked before use");
    compact->add_option("IN", args->in, "Database file to compact (opened read-only)")->required();
    compact->add_option("OUT", args->out, "New file to write (must not exist)");
    compact->add_option("--password", args->password, "Database password");
    compact->add_flag("--in-place", args->inPlace, "Replace IN by its compacted copy, keeping IN as IN.bak");
    compact->add_flag("--data-only", args->dataOnly,
                      "Compact a file holding queries, forms, reports or modules for its tables alone");
    // ctx is captured by reference, so the Context must outlive the parse that runs this callback.
    compact->callback([&ctx, args] { runCompact(ctx, *args); });
}

}  // namespace cli
