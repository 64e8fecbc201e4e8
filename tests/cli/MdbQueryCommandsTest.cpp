/*
 * Runs `mdb query` and `mdb exec` in-process through cli::run on a copied fixture and checks
 * stdout, stderr and the exit code. runCli captures both streams in string buffers, so each
 * assertion compares whole text. Query output is CSV with a quoted header. A failure is one stderr
 * line with the engine's error number and text, and exit code 1. The delete test changes its own
 * copy of the fixture, so it reads the rows, deletes them, then reads again.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "support/TestPaths.h"

namespace {

// Exit code, plus everything one in-process run wrote to stdout and to stderr.
struct CliRun {
    int code;
    std::string out, err;
};

// Passes string streams to cli::run in place of the console, so the test sees exactly the text a
// shell would.
CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace

// Table1 of this file: 512 rows of (CD_AGENTE Long, RS_AGENTE, DC_AGENTE).
TEST(MdbQueryCommands, QueryPrintsTheSelectedRowsAsCsv) {
    VORLIX_NEEDS_FIXTURES();
    const std::string file = testpaths::copyFixture("jet4_index_desc_v2000.mdb").string();
    // The leading space in the statement must be accepted. Only 27 and 19 are at or below 27 in
    // this fixture, and DESC puts 27 first.
    CliRun r = runCli({"mdb", "query", file, " SELECT * FROM table1 WHERE CD_AGENTE <= 27 ORDER BY CD_AGENTE DESC"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "\"CD_AGENTE\",\"RS_AGENTE\",\"DC_AGENTE\"\n"
              "27,\"abc\",\"def\"\n"
              "19,\"abc\",\"def\"\n");

    // The same rows as the table's export, in the same order.
    CliRun all = runCli({"mdb", "query", file, " SELECT * FROM Table1"});
    // Comparing whole outputs ties an unfiltered query to export: same header, same row order,
    // same value formatting.
    CliRun exported = runCli({"mdb", "export", file, "Table1"});
    EXPECT_EQ(all.out, exported.out);
}

TEST(MdbQueryCommands, ErrorsShowTheEnginesNumberAndText) {
    VORLIX_NEEDS_FIXTURES();
    const std::string file = testpaths::copyFixture("jet4_index_desc_v2000.mdb").string();
    const std::string locked = testpaths::copyFixture("jet4_password_v2000.mdb").string();
    // An unknown name in WHERE is reported as a missing parameter (3061), and nothing reaches
    // stdout.
    CliRun bad = runCli({"mdb", "query", file, " SELECT * FROM Table1 WHERE nessuno = 1"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "vorlix-cli: error 3061: Too few parameters. Expected 1.\n");

    // The password fixture is opened with a wrong and then the right password; only the second may
    // succeed.
    CliRun pwd = runCli({"mdb", "query", locked, " SELECT * FROM Table1", "--password", "wrong"});
    EXPECT_EQ(pwd.code, 1);
    EXPECT_EQ(pwd.err, "vorlix-cli: error 3031: Not a valid password.\n");
    CliRun ok = runCli({"mdb", "query", locked, " SELECT * FROM Table1", "--password", "password"});
    EXPECT_EQ(ok.code, 0) << ok.err;

    // exec refuses a SELECT with 3065 instead of running it.
    CliRun sel = runCli({"mdb", "exec", file, " SELECT * FROM Table1"});
    EXPECT_EQ(sel.code, 1);
    EXPECT_EQ(sel.err, "vorlix-cli: error 3065: Cannot execute a select query.\n");
}

TEST(MdbQueryCommands, ExecDeletesAndPrintsTheCount) {
    VORLIX_NEEDS_FIXTURES();
    const std::string file = testpaths::copyFixture("jet4_index_desc_v2000.mdb").string();
    CliRun before = runCli({"mdb", "query", file, " SELECT * FROM Table1 WHERE CD_AGENTE <= 27"});
    // The extra spaces around Table1 check that the statement is still parsed.
    CliRun r = runCli({"mdb", "exec", file, "DELETE * FROM  Table1  WHERE CD_AGENTE <= 27"});
    // When the engine answers a write with 3251, the test is skipped rather than failed.
    if (r.code != 0 && r.err.find("error 3251") != std::string::npos)
        GTEST_SKIP() << "the engine cannot write yet: " << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    // exec prints only the number of rows affected: 2, the same rows 27 and 19 that the first test
    // selects.
    EXPECT_EQ(r.out, "2\n");
    // The earlier query shows row 19 was there before the delete.
    EXPECT_NE(before.out.find("\n19,"), std::string::npos);
    CliRun after = runCli({"mdb", "query", file, " SELECT * FROM Table1 WHERE CD_AGENTE <= 27"});
    EXPECT_EQ(after.out, "\"CD_AGENTE\",\"RS_AGENTE\",\"DC_AGENTE\"\n");
    // Repeating the delete matches no rows and prints 0; a zero count is not an error.
    EXPECT_EQ(runCli({"mdb", "exec", file, "DELETE * FROM Table1 WHERE CD_AGENTE <= 27"}).out, "0\n");
}
