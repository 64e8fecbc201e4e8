// `vorlix-cli mdb check FILE` and `vorlix-cli mdb import FILE TABLE CSV`.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/CsvImport.h"
#include "jet/Jet.h"

namespace cli {

namespace {

int exitFor(const jet::Status& s) { return s.code() == jet::StatusCode::Locked ? kExitLocked : kExitFailed; }

std::string describe(const jet::Status& s) {
    std::string out = s.engineError() ? "error " + std::to_string(s.engineError()) + ": " : std::string();
    return out + s.message();
}

void runCheck(Context& ctx, const std::string& file, const std::string& password) {
    jet::OpenOptions opts;
    opts.password = password;
    opts.readOnly = true;
    auto db = jet::Database::open(file, opts);
    if (!db) return ctx.fail(describe(db.status()), exitFor(db.status()));
    auto report = (*db)->check();
    if (!report) return ctx.fail(describe(report.status()), exitFor(report.status()));
    for (const auto& p : report->problems) ctx.out << p << "\n";
    for (const auto& w : report->warnings) ctx.out << "warning: " << w << "\n";
    if (report->ok()) {
        ctx.out << file << ": no problems found\n";
    } else {
        ctx.out << file << ": " << report->problems.size() << " problem(s) found\n";
        ctx.exitCode = kExitFailed;
    }
}

void runImport(Context& ctx, const std::string& file, const std::string& tableName, const std::string& csvPath,
               const std::string& password) {
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) return ctx.fail("cannot read '" + csvPath + "'");
    std::stringstream buf;
    buf << in.rdbuf();

    jet::OpenOptions opts;
    opts.password = password;
    auto db = jet::Database::open(file, opts);
    if (!db) return ctx.fail(describe(db.status()), exitFor(db.status()));
    if ((*db)->readOnly()) return ctx.fail("'" + file + "' cannot be written (read-only)", kExitFailed);
    auto table = (*db)->table(tableName);
    if (!table) return ctx.fail(describe(table.status()), exitFor(table.status()));

    CsvImportResult result = importCsv(**db, **table, buf.str(), csvPath);
    if (!result.failure.empty())
        return ctx.fail(result.failure, result.status.isOk() ? kExitFailed : exitFor(result.status));
    ctx.out << "imported " << result.imported << " row(s) into " << (*table)->def().name << "\n";
}

}  // namespace

void addMdbWriteCommands(CLI::App& mdb, Context& ctx) {
    struct Args {
        std::string file, table, csv, password;
    };
    auto args = std::make_shared<Args>();

    CLI::App* check = mdb.add_subcommand("check", "Check the integrity of a database file");
    check->add_option("FILE", args->file, "Database file")->required();
    check->add_option("--password", args->password, "Database password");
    check->callback([&ctx, args] { runCheck(ctx, args->file, args->password); });

    CLI::App* import = mdb.add_subcommand("import", "Append the rows of a CSV file to a table (all or none)");
    import->add_option("FILE", args->file, "Database file")->required();
    import->add_option("TABLE", args->table, "Table name")->required();
    import->add_option("CSV", args->csv, "CSV file (UTF-8, header row names the columns)")->required();
    import->add_option("--password", args->password, "Database password");
    import->callback([&ctx, args] { runImport(ctx, args->file, args->table, args->csv, args->password); });
}

}  // namespace cli
