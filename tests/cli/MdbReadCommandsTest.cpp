// `vorlix-cli mdb tables | schema | export | count`, run in-process: output, stderr and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/Cli.h"
#include "support/TestPaths.h"

namespace {

struct CliRun {
    int code;
    std::string out, err;
};

// Takes args by value and runs the command with string streams, so output can be compared exactly.
CliRun cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// Path of a fixture used in place, not copied, as these commands only read.
std::string fx(const char* name) { return testpaths::fixture(name).string(); }

TEST(MdbReadCommands, ExportWritesCsvInTheAgreedForm) {
    VORLIX_NEEDS_FIXTURES();
    CliRun r = cli({"mdb", "export", fx("jet3_all_types.mdb"), "table1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Names and text are quoted and numbers are not. Dates print as YYYY-MM-DD hh:mm:ss, the
    // currency column H with four decimals (3.5000) and booleans as 0 or 1.
    EXPECT_EQ(r.out,
              "\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\"\n"
              "\"a\",\"b\",0,0,0,0,1981-12-12 00:00:00,0.0000,0\n"
              "\"abcdefg\",\"hijklmnop\",2,222,333333333,444.555,1974-09-21 00:00:00,3.5000,1\n");

    // Quotes doubled, line breaks kept inside the quotes, Null empty, text UTF-8.
    r = cli({"mdb", "export", fx("jet4_dates.mdb"), "DateTest"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Years below 1000 keep four digits with leading zeros, as 0632 shows.
    EXPECT_NE(r.out.find("4,0632-01-01 00:00:00,0633-01-01 00:00:00,0634-01-01 00:00:00,"), std::string::npos);
    // A CR LF inside a text value stays raw inside the quotes instead of ending the record.
    EXPECT_NE(r.out.find("\"New line\r\nin field\""), std::string::npos);
    r = cli({"mdb", "export", fx("jet4_unicode_comp_v2003.mdb"), "Table"});
    // The expected text is written as raw UTF-8 bytes, the encoding the export produces.
    EXPECT_NE(r.out.find("2,\"\xC3\xA4\xC3\xA4kk\xC3\xB6si\xC3\xA4\"\n"), std::string::npos);

    // Long binary values in hexadecimal: a 10,746-byte picture.
    r = cli({"mdb", "export", fx("jet4_sample_many_rows_ole.mdb"), "Categories"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    // The picture is the last column, so its value is everything after the first data row's last
    // comma. At two uppercase hex digits per byte, 10,746 bytes give 21,492 characters.
    size_t last = first.rfind(',');
    std::string picture = first.substr(last + 1);
    EXPECT_EQ(picture.size(), 2u * 10746);
    EXPECT_EQ(picture.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(MdbReadCommands, TablesSchemaCount) {
    VORLIX_NEEDS_FIXTURES();
    CliRun r = cli({"mdb", "tables", fx("jet3_index_fk.mdb")});
    EXPECT_EQ(r.code, 0);
    // Without --system only the user tables are listed, one per line.
    EXPECT_EQ(r.out, "Table1\nTable2\nTable3\n");
    r = cli({"mdb", "tables", "--system", fx("jet3_index_fk.mdb")});
    EXPECT_NE(r.out.find("MSysObjects\n"), std::string::npos);

    r = cli({"mdb", "count", fx("jet3_sample_many_rows.mdb"), "Order Details"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2155\n");
    r = cli({"mdb", "count", fx("jet4_password_v2000.mdb"), "Table1", "--password", "password"});
    EXPECT_EQ(r.out, "3\n");

    r = cli({"mdb", "schema", fx("jet3_sample_many_rows.mdb"), "Order Details"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("CREATE TABLE [Order Details]"), std::string::npos);
    // schema prints DDL with a tab before each column line, followed by the type, NOT NULL and the
    // default.
    EXPECT_NE(r.out.find("\t[UnitPrice]\tCurrency NOT NULL DEFAULT 0,\n"), std::string::npos);
    EXPECT_NE(r.out.find("CREATE UNIQUE INDEX [PrimaryKey] ON [Order Details] ([OrderID], [ProductID]) PRIMARY;"),
              std::string::npos);
}

TEST(MdbReadCommands, FailuresAreOneLineOnStderr) {
    VORLIX_NEEDS_FIXTURES();
    const std::string missing = (testpaths::scratch("cli") / "none.mdb").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string text;
    };
    // Each case must write nothing to stdout and exactly one stderr line containing the text. Code
    // 2 is the usage error (export without a table name); code 1 is a failed run.
    const Case cases[] = {
        {{"mdb", "export", missing, "T"}, 1, "Could not find file '" + missing + "'."},
        {{"mdb", "tables", fx("jet4_password_v2003.mdb")}, 1, "Not a valid password."},
        {{"mdb", "count", fx("jet4_password_v2003.mdb"), "Table1", "--password", "wrong"}, 1, "error 3031: "},
        {{"mdb", "count", fx("jet3_index_fk.mdb"), "NoTable"}, 1, "error 3078: "},
        {{"mdb", "tables", fx("MANIFEST.md")}, 1, "Unrecognized database format"},
        {{"mdb", "export", fx("jet3_index_fk.mdb")}, 2, "TABLE"},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
