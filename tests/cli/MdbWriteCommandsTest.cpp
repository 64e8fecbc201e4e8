// `mdb check` and `mdb import` run in-process: output, exit status and what the file holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/Cli.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

struct CliRun {
    int code;
    std::string out, err;
};

CliRun cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// Binary mode writes the text byte for byte, so the mixed CR LF and LF line ends reach the
// importer unchanged.
std::filesystem::path writeCsv(const std::string& text) {
    auto p = testpaths::scratch("csv") / "rows.csv";
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// Opens a fresh read-only handle on each call, so it sees what the import committed, and returns
// every row of a full scan.
std::vector<jet::Row> rowsOf(const std::filesystem::path& db, const std::string& table) {
    jet::OpenOptions o;
    o.readOnly = true;
    auto d = jet::Database::open(db.string(), o);
    EXPECT_TRUE(d.isOk());
    std::vector<jet::Row> rows;
    auto t = (*d)->table(table);
    auto c = (*t)->scan();
    while (*(*c)->next()) rows.push_back((*c)->row());
    return rows;
}

// Table1(A Text(50) PK, B Text(100), C Byte, D Integer, E Long, F Double, G DateTime, H Currency, I Boolean).
TEST(MdbImportTest, ConvertsEveryFieldToItsColumnType) {
    VORLIX_NEEDS_FIXTURES();
    auto db = testpaths::copyFixture("jet4_all_types_v2000.mdb");
    // The fixture already holds rows, so later counts are compared with this number rather than
    // with 3.
    const size_t before = rowsOf(db, "Table1").size();
    // The CSV starts with a UTF-8 BOM, has lower-case header names and mixes CR LF and LF endings.
    // It also has quoted fields with a comma, doubled quotes and a line break; all three rows land
    // only if each is handled.
    auto csv = writeCsv(
        "\xEF\xBB\xBF"
        "a,b,C,d,e,f,g,h,i\r\n"
        "k1,\"Città, \"\"vecchia\"\"\",7,-12,100000,2.5,2024-02-29 13:45:30,12.3456,yes\r\n"
        "k2,,0,,,,1899-12-30,-0.5,0\n"
        "k3,\"multi\nline\",255,32767,,1e3,2001-01-01,1234567.89,false\n");
    // The table is named in lower case and the message reports Table1, so the lookup ignores case.
    CliRun r = cli({"mdb", "import", db.string(), "table1", csv.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("imported 3 row(s) into Table1"), std::string::npos) << r.out;

    auto rows = rowsOf(db, "Table1");
    ASSERT_EQ(rows.size(), before + 3);
    std::map<std::string, jet::Row> byKey;
    // Rows are keyed by column A, the primary key, so scan order plays no part in the checks.
    for (auto& row : rows) byKey[row[0].asText()] = row;
    const jet::Row& k1 = byKey.at("k1");
    EXPECT_EQ(k1[1], jet::Value("Città, \"vecchia\""));
    EXPECT_EQ(k1[2], jet::Value(7));
    EXPECT_EQ(k1[3], jet::Value(-12));
    EXPECT_EQ(k1[4], jet::Value(100000));
    EXPECT_EQ(k1[5], jet::Value(2.5));
    // 2024-02-29 is day 45351 counted from 1899-12-30; 13:45:30 is 49530 seconds and adds
    // 49530/86400 of a day.
    EXPECT_DOUBLE_EQ(k1[6].asDate().days, 45351.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0);
    // Currency is stored scaled by 10,000: 12.3456 becomes 123456, -0.5 becomes -5000 and
    // 1234567.89 becomes 12345678900.
    EXPECT_EQ(k1[7], jet::Value(jet::Currency{123456}));
    EXPECT_EQ(k1[8], jet::Value(true));
    const jet::Row& k2 = byKey.at("k2");
    // An empty unquoted field becomes Null, not empty text, in the Text column B and the Integer
    // column D alike.
    EXPECT_TRUE(k2[1].isNull());  // empty unquoted field
    EXPECT_TRUE(k2[3].isNull());
    // 1899-12-30 is day zero of the date count.
    EXPECT_EQ(k2[6], jet::Value(jet::DateTime{0.0}));
    EXPECT_EQ(k2[7], jet::Value(jet::Currency{-5000}));
    EXPECT_EQ(byKey.at("k3")[1], jet::Value("multi\nline"));
    EXPECT_EQ(byKey.at("k3")[7], jet::Value(jet::Currency{12345678900}));

    CliRun check = cli({"mdb", "check", db.string()});
    // check must not name Table1, so the imported rows left the table and its indexes consistent.
    EXPECT_EQ(check.out.find("Table1"), std::string::npos) << check.out;
}

// Any bad line stops the import with its line and column named, and nothing is imported.
TEST(MdbImportTest, AllRowsOrNone) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* csv;
        const char* expect;  // in the error text
    };
    const Case cases[] = {
        {"A,C\nok1,1\nok2,300\n", "line 3"},  // Byte overflow, reported by the engine
        {"A,G\nok1,2024-01-01\nok2,31/12/2024\n", "line 3, column 'G'"},
        {"A,D\nok1,1\nok2,x\n", "line 3, column 'D'"},
        {"A,Nope\nok1,1\n", "line 1, column 'Nope'"},
        {"A,B\nok1,\"\"\n", "line 2"},    // B refuses the empty text (3315)
        {"A,B\nok1,x\nok1,y\n", "3022"},  // duplicate primary key
        {"A,B\nok1,x,extra\n", "line 2"},
        {"A,B\nok1,\"open\n", "not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        // Each case starts from a fresh copy of the fixture.
        auto db = testpaths::copyFixture("jet4_all_types_v2000.mdb");
        const size_t before = rowsOf(db, "Table1").size();
        CliRun r = cli({"mdb", "import", db.string(), "Table1", writeCsv(c.csv).string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        // An unchanged row count shows nothing of the failed import stayed in the file.
        EXPECT_EQ(rowsOf(db, "Table1").size(), before);
    }
}

TEST(MdbCheckTest, ReportsDamageAndExitsNonZero) {
    VORLIX_NEEDS_FIXTURES();
    auto db = testpaths::copyFixture("jet4_deleted_rows_v2000.mdb");
    CliRun ok = cli({"mdb", "check", db.string()});
    EXPECT_EQ(ok.out.find("table 'Table'"), std::string::npos) << ok.out;

    // Corrupt the table's row count on its definition page.
    jet::OpenOptions o;
    o.readOnly = true;
    // The definition page is looked up through a read-only open that is closed again before the
    // file is patched.
    uint32_t tdef = 0;
    {
        auto d = jet::Database::open(db.string(), o);
        tdef = (*(*d)->table("Table"))->def().definitionPage;
    }
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        // The page offset assumes 4096-byte pages. The row count is overwritten at byte 16 of the
        // page, so check then compares 2 scanned rows with a recorded 99.
        f.seekp(std::streamoff(tdef) * 4096 + 16);
        uint32_t wrong = 99;
        f.write(reinterpret_cast<const char*>(&wrong), 4);
    }
    CliRun bad = cli({"mdb", "check", db.string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("table 'Table': 2 rows found, the table records 99"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("problem(s) found"), std::string::npos);

    CliRun missing = cli({"mdb", "check", (db.parent_path() / "none.mdb").string()});
    EXPECT_EQ(missing.code, 1);
    // A missing file is reported as error 3024 on stderr.
    EXPECT_NE(missing.err.find("3024"), std::string::npos) << missing.err;
}

}  // namespace
