// What every command prints in common: Single values, the fields a query names, and one error form with one exit
// status per cause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Holds the exit status and what cli::run wrote to each stream, so a test can check stdout and
// stderr separately.
struct CliRun {
    int code;
    std::string out, err;
};

// Runs the command line in this process, with string streams standing in for stdout and stderr.
// The status is cli::run's return value, not a process exit code.
CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// A new file with table Misure (N Long, S Single, D Double) holding `rows`.
std::string measuresFile(const std::vector<std::tuple<int, double, double>>& rows) {
    const std::string path = (testpaths::scratch("form") / "misure.mdb").string();
    auto db = jet::Database::create(path);
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void. A failed step is reported and the function carries on.
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    auto t = (*db)->createTable(
        {"Misure", {{"N", jet::ColumnType::Long}, {"S", jet::ColumnType::Single}, {"D", jet::ColumnType::Double}}, {}});
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    for (const auto& [n, single, dbl] : rows) {
        // Three slots, filled in the table's column order N, S, D.
        jet::NewRow r(3);
        r[0] = jet::Value(n);
        // The same double goes into the Single column and into the Double column. Comparing the
        // two printed fields shows what narrowing to Single did to the value.
        r[1] = jet::Value(single);
        r[2] = jet::Value(dbl);
        EXPECT_TRUE((*t)->insert(r).isOk());
    }
    // The rows are flushed before the path is handed on, because each command opens the file on
    // its own.
    EXPECT_TRUE((*db)->flush().isOk());
    return path;
}

TEST(CommandLineForm, SinglesPrintAsTheShortestTextThatReadsBack) {
    // Row 4 holds 2^24 + 1, which Single cannot represent. Row 5 holds the largest Single next to
    // a Double far beyond it. Row 6 holds values near the smallest positive Single and the
    // smallest positive Double.
    const std::string file = measuresFile({{1, 1.1, 1.1},
                                           {2, 0.1, 0.1},
                                           {3, -2.5, -2.5},
                                           {4, 16777217.0, 16777217.0},  // the Single nearest is 16777216
                                           {5, 3.4028234663852886e38, 1e300},
                                           {6, 1.4e-45, 5e-324}});
    // Each Single prints as the shortest text that reads back to the same Single. For example, 1.1
    // prints as 1.1 and not as the longer digits of its float value. The smallest Single prints as
    // 1e-45 and the largest as 3.4028235e+38. 16777217 narrows to 16777216, while the Double
    // column keeps 16777217.
    const std::string rows =
        "1,1.1,1.1\n"
        "2,0.1,0.1\n"
        "3,-2.5,-2.5\n"
        "4,16777216,16777217\n"
        "5,3.4028235e+38,1e+300\n"
        "6,1e-45,5e-324\n";
    CliRun exported = runCli({"mdb", "export", file, "Misure"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // The header row is quoted and the numbers are not.
    EXPECT_EQ(exported.out, "\"N\",\"S\",\"D\"\n" + rows);
    CliRun queried = runCli({"mdb", "query", file, "SELECT * FROM Misure ORDER BY N"});
    ASSERT_EQ(queried.code, 0) << queried.err;
    // Query output must match export output byte for byte, so both commands share one printer.
    EXPECT_EQ(queried.out, exported.out);
}

TEST(CommandLineForm, QueryPrintsTheFieldsListedInTheirOrder) {
    const std::string file = measuresFile({{1, 1.5, 2.5}, {2, 3.5, 4.5}, {3, 5.5, 6.5}});
    // Fields come out in the listed order D, N, and the bracketed [N] names the same column as N.
    // The WHERE clause keeps rows 2 and 3, and descending order puts 3 first, giving 6.5,3 then
    // 4.5,2.
    CliRun r = runCli({"mdb", "query", file, "SELECT D, [N] FROM Misure WHERE N >= 2 ORDER BY N DESC"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\"D\",\"N\"\n6.5,3\n4.5,2\n");

    // An unknown field name is taken as a parameter. The result is error 3061, "Expected 1", exit
    // kExitFailed, and that single line is all of stderr.
    CliRun unknown = runCli({"mdb", "query", file, "SELECT D, Nessuno FROM Misure"});
    EXPECT_EQ(unknown.code, cli::kExitFailed);
    EXPECT_EQ(unknown.err, "vorlix-cli: error 3061: Too few parameters. Expected 1.\n");
}

// The same cause gives the same line and the same exit status from every command: a missing file, a file another
// program holds for writing.
TEST(CommandLineForm, OneErrorFormAndExitStatusPerCause) {
    const auto dir = testpaths::scratch("errors");
    const std::string missing = (dir / "nessuno.mdb").string();
    const std::string csv = (dir / "righe.csv").string();
    std::ofstream(csv) << "N\n1\n";
    const std::string missingLine = "vorlix-cli: error 3024: Could not find file '" + missing + "'.\n";
    const std::vector<std::vector<std::string>> onMissing = {
        {"mdb", "tables", missing},
        {"mdb", "schema", missing},
        {"mdb", "export", missing, "Misure"},
        {"mdb", "count", missing, "Misure"},
        {"mdb", "check", missing},
        {"mdb", "import", missing, "Misure", csv},
        {"mdb", "query", missing, "SELECT * FROM Misure"},
        {"mdb", "exec", missing, "DELETE * FROM Misure"},
        {"run", "CMDverbc", "--archive", missing},
    };
    for (const auto& args : onMissing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        CliRun r = runCli(args);
        EXPECT_EQ(r.code, cli::kExitFailed);
        EXPECT_EQ(r.err, missingLine);
        EXPECT_THAT(r.out, Not(HasSubstr("3024")));
    }

    const std::string file = measuresFile({{1, 1.5, 2.5}});
    auto writer = jet::Database::open(file);
    ASSERT_TRUE(writer.isOk()) << writer.status().toString();
    const std::regex lockedLine("vorlix-cli: error (3045|3050|3051): [^\n]+\n");
    const std::vector<std::vector<std::string>> onLocked = {
        {"mdb", "import", file, "Misure", csv},
        {"mdb", "query", file, "SELECT * FROM Misure"},
        {"mdb", "exec", file, "DELETE * FROM Misure"},
        {"run", "CMDverbc", "--archive", file},
    };
    for (const auto& args : onLocked) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        CliRun r = runCli(args);
        EXPECT_EQ(r.code, cli::kExitLocked);
        EXPECT_TRUE(std::regex_match(r.err, lockedLine)) << r.err;
        EXPECT_THAT(r.out, Not(HasSubstr("Errore di run-time")));  // not once more as a message box
    }
}

}  // namespace
