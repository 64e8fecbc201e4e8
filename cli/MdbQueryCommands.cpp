// `vorlix-cli mdb query FILE "SELECT ..."` prints the rows of a statement as CSV, its fields in the order named;
// `vorlix-cli mdb exec FILE "DELETE * FROM ..."` runs a deletion and prints how many rows went.
#include <memory>
#include <ostream>
#include <string>

#include "archive/Archive.h"
#include "cli/Commands.h"

namespace cli {

namespace {

struct QueryArgs {
    std::string file;
    std::string statement;
    std::string password;
    std::string driveRoot;
};

void addArgs(CLI::App* cmd, QueryArgs& a, const char* what) {
    cmd->add_option("FILE", a.file, "Jet database file (.mdb); a Windows path resolves against the drive root")
        ->required();
    cmd->add_option("STATEMENT", a.statement, what)->required();
    cmd->add_option("--password", a.password, "database password");
    cmd->add_option("--drive-root", a.driveRoot, "folder that stands for C:\\ in Windows paths");
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// A query opens the file shared and read-only, beside other readers; exec opens it for writing, exclusively.
std::shared_ptr<archive::Database> openArchive(const QueryArgs& a, bool readOnly) {
    auto& resolver = archive::PathResolver::instance();
    if (!a.driveRoot.empty()) resolver.setDriveRoot(a.driveRoot);
    resolver.useEnvironment();
    return archive::Engine::instance().openDatabase("", false, readOnly, ";DATABASE=" + a.file + ";PWD=" + a.password);
}

// The engine's errors as the operator sees them: number and text.
template <class F>
void guarded(Context& ctx, F&& f) {
    try {
        f();
    } catch (const archive::DbError& e) {
        ctx.engineError(e.number(), e.description());
    }
}

}  // namespace

void addMdbQueryCommands(CLI::App& mdb, Context& ctx) {
    auto args = std::make_shared<QueryArgs>();

    auto* query = mdb.add_subcommand("query", "Print the rows of a SELECT statement as CSV (header row first)");
    addArgs(query, *args, "\"SELECT * | field, [field] ... FROM table [WHERE ...] [ORDER BY ...]\"");
    query->callback([&ctx, args] {
        guarded(ctx, [&] {
            auto db = openArchive(*args, true);
            auto rs = db->openRecordset(args->statement);
            const auto& fields = rs->fields();
            std::string line;
            for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + quoted(fields[i].name);
            ctx.out << line << "\n";
            while (!rs->eof()) {
                line.clear();
                for (size_t i = 0; i < fields.size(); ++i) {
                    if (i) line += ',';
                    line += csvField(rs->field(fields[i].name), fields[i].type == archive::FieldType::Single);
                }
                ctx.out << line << "\n";
                rs->moveNext();
            }
            rs->close();
            db->close();
        });
    });

    auto* exec = mdb.add_subcommand("exec", "Run a DELETE statement and print the number of rows deleted");
    addArgs(exec, *args, "\"DELETE * FROM table [WHERE ...]\"");
    exec->callback([&ctx, args] {
        guarded(ctx, [&] {
            auto db = openArchive(*args, false);
            long n = db->execute(args->statement);
            db->close();
            ctx.out << n << "\n";
        });
    });
}

}  // namespace cli
