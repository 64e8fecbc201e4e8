// The read-only commands open the file shared: many at once all answer; a writer and readers keep each other out
// with the engine's numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cli/Cli.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file as bytes; a file that cannot be opened gives empty text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SharedReaders, SixQueriesAtOnceAllAnswer) {
    VORLIX_NEEDS_FIXTURES();
    const fs::path file = testpaths::copyFixture("jet4_index_desc_v2000.mdb");
    const fs::path out = file.parent_path();
    // Each child execs the built vorlix-cli binary, so the six opens run in separate processes at
    // the same time.
    const std::string cli = (testpaths::binaryDir() / "cli" / "vorlix-cli").string();
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i) {
            const std::string name = (out / ("q" + std::to_string(i))).string();
            // Each child sends stdout and stderr to its own files, then execs the query; exit code
            // 127 marks a failed exec.
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int o = ::open((name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                int e = ::open((name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(o, 1);
                ::dup2(e, 2);
                ::execl(cli.c_str(), cli.c_str(), "mdb", "query", file.c_str(), " SELECT * FROM Table1", nullptr);
                ::_exit(127);
            }
            children.push_back(pid);
        }
        // Every child must exit 0 and print the same as child 0.
        for (int i = 0; i < 6; ++i) {
            int status = 0;
            ::waitpid(children[size_t(i)], &status, 0);
            const fs::path name = out / ("q" + std::to_string(i));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "round " << round << " query " << i << ": " << slurp(name.string() + ".err");
            EXPECT_EQ(slurp(name.string() + ".out"), slurp(out / "q0.out"));
        }
        const std::string first = slurp(out / "q0.out");
        // 513 lines: the header and 512 rows.
        EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 513);
    }
}

struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(SharedReaders, AWriterAndReadersKeepEachOtherOut) {
    VORLIX_NEEDS_FIXTURES();
    const std::string file = testpaths::copyFixture("jet4_index_desc_v2000.mdb").string();
    {
        jet::OpenOptions o;
        o.readOnly = true;
        // A read-only handle held open in this process while the commands run.
        auto reader = jet::Database::open(file, o);
        ASSERT_TRUE(reader.isOk());
        // A second reader opens alongside the first.
        EXPECT_EQ(runCli({"mdb", "count", file, "Table1"}).out, "512\n");  // readers side by side
        CliRun exec = runCli({"mdb", "exec", file, "DELETE * FROM Table1 WHERE CD_AGENTE = 27"});
        // exec needs to write, so while a reader is open it fails with 3045 and exit code 4, not
        // the code 1 of statement errors.
        EXPECT_EQ(exec.code, 4);
        EXPECT_NE(exec.err.find("3045"), std::string::npos) << exec.err;
    }
    // A default open is read-write; while it is held, every read command is turned away with 3051
    // and exit code 4.
    auto writer = jet::Database::open(file);
    ASSERT_TRUE(writer.isOk());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"mdb", "count", file, "Table1"},
                                                 {"mdb", "query", file, " SELECT * FROM Table1"},
                                                 {"mdb", "check", file}}) {
        CliRun r = runCli(args);
        EXPECT_EQ(r.code, 4) << args[1];
        EXPECT_NE(r.err.find("3051"), std::string::npos) << args[1] << ": " << r.err;
        EXPECT_EQ(r.out, "") << args[1];
    }
}

}  // namespace
