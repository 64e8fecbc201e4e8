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

void runImport(Context& ctx, const std::string& file, const std::string& tableName, const std::string& csvPath,
               const std::string& password) {
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) return ctx.fail("cannot read '" + csvPath + "'");
    std::stringstream buf;
    buf << in.rdbuf();

    jet::OpenOptions opts;
    opts.password = password;
    auto db = jet::Database::open(file, opts);
    if (!db) return ctx.failStatus(db.status(), file);
    if ((*db)->readOnly()) return ctx.engineError(3027, "Cannot update.  Database or object is read-only.");
    auto table = (*db)->table(tableName);
    if (!table) return ctx.failStatus(table.status(), file, tableName);

    CsvImportResult result = importCsv(**db, **table, buf.str(), csvPath);
    if (!result.failure.empty()) {
        // The engine's error, then where in the CSV file it arose.
        const jet::Status& st = result.status;
        if (st.isOk()) return ctx.fail(result.failure);
        const std::string where = " (" + result.failure + ")";
        if (st.engineError() != 0) return ctx.engineError(st.engineError(), st.message() + where);
        return ctx.failStatus(jet::Status(st.code(), st.message() + where), file, tableName);
    }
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
