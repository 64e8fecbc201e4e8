// `vorlix-cli mdb check FILE... [--scan DIR]` and `vorlix-cli mdb import FILE TABLE CSV`.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "archive/Tables.h"
#include "cli/Commands.h"
#include "cli/CsvImport.h"
#include "jet/Jet.h"
#include "shell/ArchiveSelection.h"

namespace cli {

namespace {

// Opens the file read-only with the given password and runs the engine's check. It prints each
// problem on its own line, then each warning prefixed "warning: ", then a one-line verdict taken
// from report->ok(). A failure to open or check goes through failStatus and prints nothing else.
// Only a verdict that is not ok sets kExitFailed.
void runCheck(Context& ctx, const std::string& file, const std::string& password) {
    jet::OpenOptions opts;
    opts.password = password;
    opts.readOnly = true;
    auto db = jet::Database::open(file, opts);
    if (!db) return ctx.failStatus(db.status(), file);
    auto report = (*db)->check();
    if (!report) return ctx.failStatus(report.status(), file);
    for (const auto& p : report->problems) ctx.out << p << "\n";
    for (const auto& w : report->warnings) ctx.out << "warning: " << w << "\n";
    if (report->ok()) {
        ctx.out << file << ": no problems found\n";
    } else {
        ctx.out << file << ": " << report->problems.size() << " problem(s) found\n";
        ctx.exitCode = kExitFailed;
    }
}

// Checks each file in turn, going on past one that fails, and sums up when there were several: one line per file.
// The exit status is a single file's own, or 1 when any of several failed.
void runChecks(Context& ctx, std::vector<std::string> files, const std::string& scan, const std::string& password) {
    // Archives found by --scan are appended to any FILE arguments, so both can be given. A path
    // that is not a folder is a usage error. A scan that finds nothing fails only when no FILE was
    // given either.
    if (!scan.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(scan, ec))
            return ctx.fail("--scan " + scan + " is not a folder", kExitUsage);
        for (const auto& p : shell::findShopArchives(scan)) files.push_back(p.string());
        if (files.empty()) return ctx.fail("no shop archive found below " + scan);
    }
    if (files.empty()) return ctx.fail("a FILE or --scan is required", kExitUsage);
    // A lone FILE without --scan is checked straight on ctx, so its own messages and exit code
    // stand and no summary follows. Two files give each file's output, then a summary such as
    // "a.mdb: sound" and "b.mdb: failed".
    if (files.size() == 1 && scan.empty()) return runCheck(ctx, files.front(), password);
    std::vector<std::string> lines;
    for (const std::string& file : files) {
        // A fresh Context per file, sharing the same streams, keeps one file's exit code from
        // leaking into the next and lets it label that file's summary line. ctx itself only ever
        // receives kExitFailed.
        Context one{ctx.out, ctx.err};
        // Shop archives found by the layout open with their own password unless another is given.
        runCheck(one, file, password.empty() && !scan.empty() ? archive::tables::kShopPassword : password);
        if (one.exitCode != kExitOk) ctx.exitCode = kExitFailed;
        lines.push_back(file + ": " + (one.exitCode == kExitOk ? "sound" : "failed"));
    }
    // The summary lines are held back until every file has been checked, so they come together
    // after all the per-file output.
    for (const std::string& line : lines) ctx.out << line << "\n";
}

void runImport(Context& ctx, const std::string& file, const std::string& tableName, const std::string& csvPath,
               const std::string& password) {
    // The whole CSV is read into memory in binary mode before the database is opened, so an
    // unreadable CSV fails without touching the database.
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) return ctx.fail("cannot read '" + csvPath + "'");
    std::stringstream buf;
    buf << in.rdbuf();

    jet::OpenOptions opts;
    opts.password = password;
    auto db = jet::Database::open(file, opts);
    if (!db) return ctx.failStatus(db.status(), file);
    // A database the engine opened read-only is refused with an engine-style error before any
    // table lookup.
    if ((*db)->readOnly()) return ctx.engineError(3027, "Cannot update.  Database or object is read-only.");
    auto table = (*db)->table(tableName);
    if (!table) return ctx.failStatus(table.status(), file, tableName);

    CsvImportResult result = importCsv(**db, **table, buf.str(), csvPath);
    if (!result.failure.empty()) {
        // The engine's error, then where in the CSV file it arose.
        const jet::Status& st = result.status;
        // A failure with an OK status is a CSV-side problem that has no engine error behind it, so
        // only the failure text is printed.
        if (st.isOk()) return ctx.fail(result.failure);
        const std::string where = " (" + result.failure + ")";
        // The CSV location is appended in parentheses: a message "Bad value" with failure "row 3"
        // becomes "Bad value (row 3)". It keeps the engine number when there is one and the status
        // code otherwise.
        if (st.engineError() != 0) return ctx.engineError(st.engineError(), st.message() + where);
        return ctx.failStatus(jet::Status(st.code(), st.message() + where), file, tableName);
    }
    // Prints the name as the table's definition spells it, not as it was typed on the command
    // line.
    ctx.out << "imported " << result.imported << " row(s) into " << (*table)->def().name << "\n";
}

}  // namespace

// Both subcommands bind to one Args held by a shared_ptr that the callbacks capture, so the parsed
// values outlive this function. ctx is captured by reference and must outlive parsing. The
// password field is shared by check and import.
void addMdbWriteCommands(CLI::App& mdb, Context& ctx) {
    struct Args {
        std::string file, table, csv, password, scan;
        std::vector<std::string> files;
    };
    auto args = std::make_shared<Args>();

    CLI::App* check = mdb.add_subcommand("check", "Check the integrity of database files");
    check->add_option("FILE", args->files, "Database files");
    check->add_option("--scan", args->scan, "Also check every shop archive found below this folder");
    check->add_option("--password", args->password, "Database password");
    // args->files is passed by value, so runChecks appends the scan results to its own copy.
    check->callback([&ctx, args] { runChecks(ctx, args->files, args->scan, args->password); });

    CLI::App* import = mdb.add_subcommand("import", "Append the rows of a CSV file to a table (all or none)");
    import->add_option("FILE", args->file, "Database file")->required();
    import->add_option("TABLE", args->table, "Table name")->required();
    import->add_option("CSV", args->csv, "CSV file (UTF-8, header row names the columns)")->required();
    import->add_option("--password", args->password, "Database password");
    import->callback([&ctx, args] { runImport(ctx, args->file, args->table, args->csv, args->password);
});
}  // namespace cli

}  // namespace cli
