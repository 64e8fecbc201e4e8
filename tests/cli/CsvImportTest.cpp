// Values of a CSV file that cannot be stored as they are written are refused with their line and column, and nothing
// of the file is imported: text that is not well-formed UTF-8 (invalid bytes, overlong encodings, UTF-16
// surrogates), NUL characters, dates outside the engine's years. Well-formed text of every plane gets in unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Cli.h"
#include "cli/CsvImport.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

// A new file with VLX_cli (CODICE Text(20) primary key, NOTE Memo, DATA DateTime, IMG OLE object).
std::filesystem::path newDatabase(const std::filesystem::path& dir) {
    // Every call creates csv.mdb in the same directory, so callers remove the file before asking
    // for another.
    auto path = dir / "csv.mdb";
    auto db = jet::Database::create(path.string());
    EXPECT_TRUE(db) << db.status().toString();
    jet::TableSpec spec;
    spec.name = "VLX_cli";
    spec.columns = {{"CODICE", jet::ColumnType::Text, 20},
                    {"NOTE", jet::ColumnType::Memo},
                    {"DATA", jet::ColumnType::DateTime},
                    {"IMG", jet::ColumnType::LongBinary}};
    spec.indexes = {{"PrimaryKey", {{"CODICE", true}}, true, true}};
    EXPECT_TRUE((*db)->createTable(spec));
    return path;
}

// Reads every row of VLX_cli through a read-only open. If the open fails it returns an empty list,
// but the EXPECT above still marks the test as failed.
std::vector<jet::Row> rowsOf(const std::filesystem::path& path) {
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(path.string(), o);
    EXPECT_TRUE(db) << db.status().toString();
    std::vector<jet::Row> rows;
    if (!db) return rows;
    auto t = (*db)->table("VLX_cli");
    auto c = (*t)->scan();
    while (*(*c)->next()) rows.push_back((*c)->row());
    return rows;
}

}  // namespace

TEST(CsvImport, RefusesTextAndDatesTheFileCannotHoldNamingLineAndColumn) {
    struct Case {
        std::string csv;
        // Only a prefix of the failure text: the file name and ": " are prepended, and more may
        // follow.
        std::string expect;  // the error text
    };
    const std::string head = "CODICE,NOTE,DATA\nok,fine,2024-01-01\n";
    // Byte positions count from 1 within the field's value. In "bad \xFF byte", four bytes come
    // before \xFF, so it is byte 5. In "nul\0here", the NUL is byte 4. In the quoted "x\0", the
    // quote is not counted and the NUL is byte 2.
    const Case cases[] = {
        {head + "x,\"bad \xFF byte\",\n", "line 3, column 'NOTE': invalid UTF-8 at byte 5"},
        {head + "x,cut \xE2\x82,\n", "line 3, column 'NOTE': invalid UTF-8 (a sequence cut short) at byte 5"},
        {head + "x,\xC0\xAF,\n", "line 3, column 'NOTE': an overlong UTF-8 encoding at byte 1"},
        {head + "x,\xE0\x80\xAF,\n", "line 3, column 'NOTE': an overlong UTF-8 encoding at byte 1"},
        {head + "x,\xF0\x80\x80\xAF,\n", "line 3, column 'NOTE': an overlong UTF-8 encoding at byte 1"},
        {head + "x,a\xED\xA0\x80z,\n", "line 3, column 'NOTE': a UTF-16 surrogate encoded in UTF-8 at byte 2"},
        {head + "x,\xF4\x90\x80\x80,\n", "line 3, column 'NOTE': invalid UTF-8 (past U+10FFFF) at byte 1"},
        {head + std::string("x,nul\0here,\n", 12), "line 3, column 'NOTE': a NUL character at byte 4"},
        {head + std::string("\"x\0\",,\n", 7), "line 3, column 'CODICE': a NUL character at byte 2"},
        {head + "x,,2024-01-01\ny,\"two\nlines\",0000-01-01\n", "line 4, column 'DATA': '0000-01-01' is not a date"},
        {head + "x,,0099-12-31\n", "line 3, column 'DATA'"},
        {head + "x,,10000-01-01\n", "line 3, column 'DATA'"},
        {head + "x,,2024-01-01 \xC0\xAF\n", "line 3, column 'DATA': an overlong UTF-8 encoding"},
    };
    auto dir = testpaths::scratch("csv-values");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        auto path = newDatabase(dir);
        {
            // The database is opened in an inner block so it goes out of scope before rowsOf
            // reopens the file.
            auto db = jet::Database::open(path.string());
            ASSERT_TRUE(db) << db.status().toString();
            auto t = (*db)->table("VLX_cli");
            ASSERT_TRUE(t);
            // The last argument is the name used as the prefix of every failure message.
            cli::CsvImportResult r = cli::importCsv(**db, **t, c.csv, "rows.csv");
            // rfind at position 0 returning 0 is a starts-with test.
            EXPECT_EQ(r.failure.rfind("rows.csv: " + c.expect, 0), 0u) << r.failure;
            EXPECT_NE(r.failure.find("nothing imported"), std::string::npos) << r.failure;
            EXPECT_EQ(r.imported, 0u);
        }
        EXPECT_TRUE(rowsOf(path).empty());
        // Each case starts from a freshly created file.
        std::filesystem::remove(path);
    }

    // The command line says the same on stderr and exits 1.
    auto path = newDatabase(dir);
    auto csvPath = dir / "rows.csv";
    // Binary mode writes the malformed bytes to the file as they are.
    std::ofstream(csvPath, std::ios::binary) << head << "x,\xC0\xAF,\n";
    std::ostringstream out, err;
    // Exit status 1 is checked, and the same line-and-column message must appear on stderr.
    EXPECT_EQ(cli::run({"mdb", "import", path.string(), "VLX_cli", csvPath.string()}, out, err), 1);
    EXPECT_NE(err.str().find("line 3, column 'NOTE': an overlong UTF-8 encoding at byte 1; nothing imported"),
              std::string::npos)
        << err.str();
    EXPECT_TRUE(rowsOf(path).empty());
    std::filesystem::remove_all(dir);
}

TEST(CsvImport, WellFormedTextOfEveryPlaneAndBinaryBytesGetIn) {
    auto dir = testpaths::scratch("csv-good");
    auto path = newDatabase(dir);
    // The texts are plain ASCII followed by strings built from two-, three- and four-byte UTF-8
    // sequences. All of them must be stored unchanged.
    const std::string texts[] = {"plain", "Città \xE2\x82\xAC", "\xF0\x9F\x93\x9A libro", "\xEF\xBF\xBD"};
    std::string csv = "CODICE,NOTE,DATA,IMG\n";
    for (size_t i = 0; i < std::size(texts); ++i)
        csv += "k" + std::to_string(i) + ",\"" + texts[i] + "\",0100-01-01,\"\xC0\xAF\xFF\"\n";
    {
        auto db = jet::Database::open(path.string());
        ASSERT_TRUE(db) << db.status().toString();
        auto t = (*db)->table("VLX_cli");
        ASSERT_TRUE(t);
        cli::CsvImportResult r = cli::importCsv(**db, **t, csv, "rows.csv");
        ASSERT_TRUE(r.failure.empty()) << r.failure;
        EXPECT_EQ(r.imported, std::size(texts));
    }
    auto rows = rowsOf(path);
    ASSERT_EQ(rows.size(), std::size(texts));
    for (const auto& row : rows) {
        // The key is "k" followed by one digit, so its second character gives back the index into
        // texts. This only works while there are fewer than ten texts.
        size_t i = size_t(row[0].asText()[1] - '0');
        EXPECT_EQ(row[1], jet::Value(texts[i]));
        EXPECT_EQ(row[3], jet::Value(jet::Bytes{0xC0, 0xAF, 0xFF}));  // a binary column takes the bytes as they are
    }
    std::filesystem::remove_all(dir);
}
