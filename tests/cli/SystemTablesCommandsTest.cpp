// Statements and imports cannot change the system tables: refused with the engine's no-permission errors, the file
// unchanged and still sound.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/Cli.h"
#include "support/TestPaths.h"

namespace {

struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(SystemTablesCommands, DeletesAndImportsAreRefused) {
    VORLIX_NEEDS_FIXTURES();
    const std::string file = testpaths::copyFixture("jet4_index_desc_v2000.mdb").string();
    // The export is kept to show later that the system table is unchanged.
    const std::string objects = runCli({"mdb", "export", file, "MSysObjects"}).out;
    ASSERT_FALSE(objects.empty());
    // An unconditional delete, a filtered one and a delete on another MSys table must each be
    // refused with 3109 and exit code 1.
    for (const char* statement :
         {"DELETE * FROM MSysObjects", "DELETE * FROM MSysObjects WHERE Name = \"Table1\"", "DELETE * FROM MSysACEs"}) {
        CliRun r = runCli({"mdb", "exec", file, statement});
        EXPECT_EQ(r.code, 1) << statement;
        EXPECT_NE(r.err.find("3109"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Record(s) cannot be deleted; no delete data permission on 'MSys"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    const std::string csv = (std::filesystem::path(file).parent_path() / "rows.csv").string();
    // A one-row CSV aimed at MSysObjects.
    std::ofstream(csv) << "Name,Type\nVLX_finta,1\n";
    CliRun imported = runCli({"mdb", "import", file, "MSysObjects", csv});
    EXPECT_EQ(imported.code, 1);
    EXPECT_NE(imported.err.find("Record(s) cannot be added; no insert data permission on 'MSysObjects'."),
              std::string::npos)
        << imported.err;

    // An unchanged export, the user table's count and a clean check together show the refused
    // attempts left the file intact.
    EXPECT_EQ(runCli({"mdb", "export", file, "MSysObjects"}).out, objects);
    EXPECT_EQ(runCli({"mdb", "count", file, "Table1"}).out, "512\n");
    CliRun check = runCli({"mdb", "check", file});
    EXPECT_EQ(check.code, 0) << check.out;
}

}  // namespace
