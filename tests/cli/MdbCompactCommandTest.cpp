// `mdb compact` on a generated installation: the archive's tables come back row for row, the report and exit
// statuses, and the in-place run with its backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "archive/Tables.h"
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int code;
    std::string out, err;
};

CliRun cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// Every user table's rows, each as its csv fields, sorted: what a technician would compare.
std::map<std::string, std::vector<std::string>> contentOf(const fs::path& file) {
    jet::OpenOptions o;
    o.readOnly = true;
    o.password = archive::tables::kShopPassword;
    auto db = jet::Database::open(file.string(), o);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    std::map<std::string, std::vector<std::string>> out;
    if (!db.isOk()) return out;
    auto names = (*db)->tableNames();
    EXPECT_TRUE(names.isOk());
    if (!names.isOk()) return out;
    for (const auto& name : *names) {
        auto t = (*db)->table(name);
        // Indexing the map creates an entry even for a table with no rows. A table present in one
        // file but not the other therefore makes the two maps differ.
        auto& rows = out[name];
        auto c = (**t).scan();
        while (*(*c)->next()) {
            std::string line;
            // Each field goes through the CLI's own CSV formatting and is closed by "|", so two
            // rows are equal only when every field prints the same.
            for (const auto& v : (*c)->row()) line += cli::csvField(v) + "|";
            rows.push_back(line);
        }
        // Rows are sorted so the comparison ignores the order in which each file stores them.
        std::sort(rows.begin(), rows.end());
    }
    return out;
}

TEST(MdbCompactCommandTest, CompactsAGeneratedArchive) {
    const fs::path dir = testpaths::scratch("sample");
    sample::SampleOptions so;
    so.articles = 300;
    auto made = sample::makeInstallation(dir, so);
    ASSERT_TRUE(made.isOk()) << made.status().toString();
    const fs::path in = made->shopArchive;
    const fs::path out = dir / "VORLIX-compacted.MDB";

    CliRun r = cli({"mdb", "compact", in.string(), out.string(), "--password", archive::tables::kShopPassword});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    // The report names the input, then "compacted into", then the output, followed by details.
    EXPECT_NE(r.out.find(in.string() + ": compacted into " + out.string() + ": "), std::string::npos) << r.out;
    // No "not carried over" in the report means nothing was dropped from the copy.
    EXPECT_EQ(r.out.find("not carried over"), std::string::npos) << r.out;
    EXPECT_EQ(contentOf(out), contentOf(in));
    // The generator writes its archive through the engine in key order with nothing deleted: the copy stays within a
    // few pages of it (the catalog's property lists are written twice).
    EXPECT_LE(fs::file_size(out), fs::file_size(in) + 4 * 4096);

    CliRun check = cli({"mdb", "check", out.string(), "--password", archive::tables::kShopPassword});
    // The compacted copy must also pass `mdb check`.
    EXPECT_EQ(check.code, 0) << check.out;
}

TEST(MdbCompactCommandTest, UsageErrorsAndRefusals) {
    const fs::path dir = testpaths::scratch("usage");
    jet::CreateOptions co;
    // A bare file with default create options, used as an input the command can open.
    ASSERT_TRUE(jet::Database::create((dir / "a.mdb").string(), co).isOk());
    const std::string a = (dir / "a.mdb").string();

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    // Argument problems exit 2 with a usage message. Refusals exit 1 with an engine error: 3204
    // when OUT is the input file itself, and 3024 when the input is missing.
    const Case cases[] = {
        {{"mdb", "compact", a}, 2, "OUT is required unless --in-place is given"},
        {{"mdb", "compact", a, (dir / "b.mdb").string(), "--in-place"}, 2, "--in-place takes no OUT file"},
        {{"mdb", "compact", a, a}, 1, "error 3204: Database already exists."},
        {{"mdb", "compact", (dir / "none.mdb").string(), (dir / "c.mdb").string()}, 1, "error 3024: "},
    };
    for (const auto& c : cases) {
        // The trace shows the last argument, which differs in every case.
        SCOPED_TRACE(c.args.back());
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // None of the refused runs leaves an output file behind.
    EXPECT_FALSE(fs::exists(dir / "b.mdb"));
    EXPECT_FALSE(fs::exists(dir / "c.mdb"));
}

TEST(MdbCompactCommandTest, QueriesNeedDataOnly) {
    VORLIX_NEEDS_FIXTURES();
    // Works on a copy of the fixture, so the output file can sit next to it.
    const fs::path in = testpaths::copyFixture("jet3_sample_many_rows.mdb");
    const fs::path out = in.parent_path() / "out.mdb";
    // Without --data-only the command refuses. The error counts each kind of non-table object and
    // suggests the option, and no output file is written.
    CliRun refused = cli({"mdb", "compact", in.string(), out.string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("error 3251: '" + in.string() +
                               "' holds 22 queries, 21 forms, 13 reports, 7 macros, "
                               "3 modules besides its tables"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--data-only"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));

    CliRun r = cli({"mdb", "compact", in.string(), out.string(), "--data-only"});
    EXPECT_EQ(r.code, 0) << r.err;
    // With --data-only the copy is made, and the report lists what it left behind.
    EXPECT_NE(r.out.find("left behind: 22 queries, 21 forms"), std::string::npos) << r.out;
}

TEST(MdbCompactCommandTest, InPlaceKeepsABackup) {
    const fs::path dir = testpaths::scratch("inplace");
    sample::SampleOptions so;
    so.articles = 50;
    auto made = sample::makeInstallation(dir, so);
    ASSERT_TRUE(made.isOk()) << made.status().toString();
    const fs::path in = made->shopArchive;
    const auto before = contentOf(in);
    // The in-place run backs up the original under the full input name with ".bak" appended. Both
    // the compacted file and the backup must hold the same content as before.
    CliRun r = cli({"mdb", "compact", in.string(), "--in-place", "--password", archive::tables::kShopPassword});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("the original is kept as " + in.string() + ".bak"), std::string::npos) << r.out;
    EXPECT_EQ(contentOf(in), before);
    EXPECT_EQ(contentOf(in.string() + ".bak"), before);
}

}  // namespace
