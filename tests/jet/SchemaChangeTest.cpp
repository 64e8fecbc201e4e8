// Tables created in new files and columns added to the engine's own files, read back by the engine and by the
// independent readers.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/Jet.h"
#include "support/TestPaths.h"
#include "tests/jet/ExternalReaders.h"

namespace {

using namespace jet;

// Gives each row a distinct text with accented letters and an apostrophe, so the engine and each
// external reader must keep the characters and the quote intact.
std::string accented(int i) { return "Perché è già l'ora " + std::to_string(i); }

// Deterministic bytes: byte k is (k*31 + seed) mod 256. With seed 1400, k = 0 gives 1400 mod 256 =
// 120 (0x78) and k = 1 gives 1431 mod 256 = 151 (0x97). The node-reader check rebuilds these bytes
// to form its expected hex.
Bytes blob(size_t n, int seed) {
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = uint8_t((k * 31 + size_t(seed)) & 0xFF);
    return b;
}

// Ten columns and two indexes. The tests below check ID as an autonumber, CODICE at 15 characters
// with zero-length text allowed and not required, and PREZZO defaulting to "0". The second index
// makes a repeated CODICE fail on insert.
TableSpec articleSpec() {
    return TableSpec{"VLX_art",
                     {{"ID", ColumnType::Long, 0, true},
                      {"CODICE", ColumnType::Text, 15, false, false, true},
                      {"DESCRIZIONE", ColumnType::Text, 60, false, false, true},
                      {"PREZZO", ColumnType::Currency, 0, false, false, false, "0"},
                      {"QTA", ColumnType::Integer},
                      {"ATTIVO", ColumnType::Boolean},
                      {"DATAINS", ColumnType::DateTime},
                      {"PESO", ColumnType::Double},
                      {"NOTE", ColumnType::Memo, 0, false, false, true},
                      {"FOTO", ColumnType::LongBinary}},
                     {{"PrimaryKey", {{"ID", true}}, true}, {"CODICE", {{"CODICE", true}}, false, true, true}}};
}

// Runs each test once per Jet version. The instantiation below names them Jet4 and Jet3.
class CreateTable : public ::testing::TestWithParam<JetVersion> {};

// Writes 1500 rows into a new password-protected file in one transaction and checks them three
// ways: the engine after reopening, then mdb-schema and mdb-export, then the node reader. Each
// engine step sits in its own block, so the database is closed before the next open.
TEST_P(CreateTable, RowsWrittenIntoANewTableReadBackEverywhere) {
    const auto path = testpaths::scratch("table") / "archivio.mdb";
    CreateOptions o;
    o.version = GetParam();
    // The same password is needed to reopen the file and is passed to the node reader.
    o.password = "ZUPE";
    const int rows = 1500;
    {
        auto db = Database::create(path.string(), o);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto t = (*db)->createTable(articleSpec());
        ASSERT_TRUE(t.isOk()) << t.status().toString();
        const TableDef& def = (*t)->def();
        ASSERT_EQ(def.columns.size(), 10u);
        EXPECT_TRUE(def.columns[0].autoNumber);
        EXPECT_EQ(def.columns[1].maxChars(o.version), 15);
        EXPECT_EQ(def.columns[3].defaultValue.value_or(""), "0");
        ASSERT_TRUE((*db)->begin().isOk());
        for (int i = 0; i < rows; ++i) {
            NewRow r(10);
            // Codes run A100000 to A101499, one per row, because the CODICE index refuses repeats.
            r[1] = Value("A" + std::to_string(100000 + i));
            // Every seventh description (i = 0, 7, 14, ...) is Null, so both Null and text go
            // through all readers.
            r[2] = i % 7 == 0 ? Value() : Value(accented(i));
            r[4] = Value(int64_t(i % 300));
            r[5] = Value(i % 2 == 0);
            r[6] = Value(DateTime{40000.25 + i});
            r[7] = Value(i / 8.0);
            // Every fifth memo has 3000 characters and the rest have 20, so short and long memo
            // texts are both written.
            r[8] = Value(std::string(size_t(i % 5 == 0 ? 3000 : 20), 'n'));
            // Only rows 0, 100, ..., 1400 get a picture, of 5000 + i bytes. The last one, 6400
            // bytes seeded with 1400, is what the hex check looks for.
            if (i % 100 == 0) r[9] = Value(blob(size_t(5000 + i), i));
            auto id = (*t)->insert(r);
            ASSERT_TRUE(id.isOk()) << i << ": " << id.status().toString();
        }
        ASSERT_TRUE((*db)->commit().isOk());
        // The engine's consistency check runs before the file is closed, so problems show up while
        // the writer is still open.
        auto check = (*db)->check();
        ASSERT_TRUE(check.isOk());
        EXPECT_TRUE(check->ok()) << (check->problems.empty() ? "" : check->problems.front());
    }

    // The engine, reopened: autonumbers, defaults, index look-ups.
    {
        OpenOptions open;
        open.password = "ZUPE";
        auto db = Database::open(path.string(), open);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto names = (*db)->tableNames();
        ASSERT_TRUE(names.isOk());
        EXPECT_EQ(*names, std::vector<std::string>{"VLX_art"});
        // The name is asked for in different case and still found.
        auto t = (*db)->table("vlx_ART");
        ASSERT_TRUE(t.isOk());
        EXPECT_EQ((*t)->def().rowCount, uint32_t(rows));
        EXPECT_FALSE((*t)->def().columns[1].required);
        EXPECT_TRUE((*t)->def().columns[1].allowZeroLength);
        auto cursor = (*t)->scan();
        ASSERT_TRUE(cursor.isOk());
        bool found = false;
        while (*(*cursor)->next()) {
            const Row& row = (*cursor)->row();
            // Row i = 43 carries A100043. Autonumbers start at 1 in insertion order, so its ID is
            // 44. PREZZO was never set, so it reads the default 0, and 43 % 7 ≠ 0, so its
            // description is present.
            if (row[1] != Value("A100043")) continue;
            found = true;
            EXPECT_EQ(row[0], Value(int64_t(44)));
            EXPECT_EQ(row[2], Value(accented(43)));
            EXPECT_EQ(row[3], Value(Currency{0}));
        }
        EXPECT_TRUE(found);
        // ID is left unset (nullopt), so only the repeated code collides and the unique CODICE
        // index must refuse it.
        auto dup = (*t)->insert(NewRow{std::nullopt, Value("A100043")});
        EXPECT_EQ(dup.status().engineError(), 3022);
    }

    // The independent readers.
    auto schema = external::mdbSchema(path, "VLX_art");
    // Each expected schema line is the bracketed name, three tabs and the type text as mdb-schema
    // prints it.
    ASSERT_EQ(schema.exitCode, 0);
    for (const char* column :
         {"[ID]\t\t\tLong Integer", "[CODICE]\t\t\tText (15)", "[DESCRIZIONE]\t\t\tText (60)", "[PREZZO]\t\t\tCurrency",
          "[QTA]\t\t\tInteger", "[ATTIVO]\t\t\tBoolean NOT NULL", "[DATAINS]\t\t\tDateTime", "[PESO]\t\t\tDouble",
          "[NOTE]\t\t\tMemo/Hyperlink (255)", "[FOTO]\t\t\tOLE (255)"})
        EXPECT_NE(schema.text.find(column), std::string::npos) << column << "\n" << schema.text;
    auto exported = external::mdbExport(path, "VLX_art");
    ASSERT_EQ(exported.exitCode, 0);
    // One header line plus one line per row. This holds because no written text contains a
    // newline.
    EXPECT_EQ(std::count(exported.text.begin(), exported.text.end(), '\n'), rows + 1);
    // Row 43 exports as an unquoted ID followed by quoted code and description.
    EXPECT_NE(exported.text.find("44,\"A100043\",\"" + accented(43) + "\""), std::string::npos);

    auto json = external::mdbReader(path, "--password ZUPE VLX_art").text;
    EXPECT_NE(json.find("\"rowCount\":" + std::to_string(rows)), std::string::npos) << json.substr(0, 300);
    // The last row is i = 1499, and 1499 % 7 = 1, so its description is present.
    EXPECT_NE(json.find("\"DESCRIZIONE\":\"" + accented(1499) + "\""), std::string::npos);
    // Lowercase hex, two digits per byte, of the 6400-byte picture of row 1400.
    EXPECT_NE(json.find("\"FOTO\":{\"hex\":\"" +
                        [] {
                            static const char* d = "0123456789abcdef";
                            std::string h;
                            for (uint8_t b : blob(5000 + 1400, 1400)) h += std::string{d[b >> 4], d[b & 15]};
                            return h;
                        }() +
                        "\"}"),
              std::string::npos);
}

// A clash is refused even when the name differs only in case or names a system table. The
// unchanged page count shows nothing was allocated for the refused attempts.
TEST_P(CreateTable, ExistingNameIsRefusedAndNothingChanges) {
    const auto path = testpaths::scratch("dup") / "a.mdb";
    CreateOptions o;
    o.version = GetParam();
    auto db = Database::create(path.string(), o);
    ASSERT_TRUE(db.isOk());
    ASSERT_TRUE((*db)->createTable(articleSpec()).isOk());
    const uint32_t pages = (*db)->info().pageCount;
    for (const char* name : {"vlx_ART", "MSysObjects"}) {
        TableSpec again = articleSpec();
        again.name = name;
        EXPECT_EQ((*db)->createTable(again).status().engineError(), 3010) << name;
    }
    EXPECT_EQ((*db)->info().pageCount, pages);
    auto names = (*db)->tableNames();
    ASSERT_TRUE(names.isOk());
    // Only the one user table is listed, so the system table name that was tried does not appear
    // here.
    EXPECT_EQ(names->size(), 1u);
}

// A rolled-back transaction takes schema changes back with it; table objects handed out stay usable.
TEST(SchemaRollback, UndoneTableAndColumnLeaveNoTrace) {
    const auto path = testpaths::scratch("rollback") / "a.mdb";
    auto db = Database::create(path.string());
    ASSERT_TRUE(db.isOk());
    // The table and its first row are created outside any transaction, and the page count is taken
    // after them as the baseline.
    auto kept = (*db)->createTable({"Kept", {{"A", ColumnType::Long}, {"B", ColumnType::Text, 10}}, {}});
    ASSERT_TRUE(kept.isOk());
    ASSERT_TRUE((*kept)->insert(NewRow{Value(int64_t(1)), Value("uno")}).isOk());
    const uint32_t pages = (*db)->info().pageCount;

    // Inside the transaction: a new table with a row, plus a Memo column added to Kept and a row
    // that uses it. All of these must be undone by the rollback.
    ASSERT_TRUE((*db)->begin().isOk());
    auto undone = (*db)->createTable(articleSpec());
    ASSERT_TRUE(undone.isOk());
    ASSERT_TRUE((*undone)->insert(NewRow{std::nullopt, Value("X1")}).isOk());
    ASSERT_TRUE((*kept)->addColumn({"C", ColumnType::Memo}).isOk());
    ASSERT_TRUE((*kept)->insert(NewRow{Value(int64_t(2)), Value("due"), Value("nota")}).isOk());
    ASSERT_TRUE((*db)->rollback().isOk());

    EXPECT_EQ((*db)->table("VLX_art").status().engineError(), 3078);
    // The Kept object handed out before the transaction is still usable, and its definition is
    // back to two columns and one row.
    EXPECT_EQ((*kept)->def().columns.size(), 2u);
    EXPECT_EQ((*kept)->def().rowCount, 1u);
    auto cursor = (*kept)->scan();
    ASSERT_TRUE(cursor.isOk());
    size_t rows = 0;
    while (*(*cursor)->next()) ++rows;
    EXPECT_EQ(rows, 1u);
    // The rollback must also give back every page the undone changes took.
    EXPECT_EQ((*db)->info().pageCount, pages);

    // Done again and committed, the same changes stay.
    ASSERT_TRUE((*kept)->addColumn({"C", ColumnType::Memo}).isOk());
    ASSERT_TRUE((*db)->createTable(articleSpec()).isOk());
    auto check = (*db)->check();
    ASSERT_TRUE(check.isOk());
    EXPECT_TRUE(check->ok()) << (check->problems.empty() ? "" : check->problems.front());
    // Releases the database so the file is closed before it is opened again.
    db->reset();
    auto again = Database::open(path.string());
    ASSERT_TRUE(again.isOk());
    EXPECT_EQ((*again)->tableNames()->size(), 2u);
    EXPECT_EQ((*(*again)->table("Kept"))->def().columns.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Versions, CreateTable, ::testing::Values(JetVersion::Jet4, JetVersion::Jet3),
                         [](const auto& info) { return info.param == JetVersion::Jet4 ? "Jet4" : "Jet3"; });

struct AddColumnCase {
    const char* fixture;
    const char* table;
    // Only tables without a required key can take a row whose old columns are all Null.
    bool insert;  // the table takes a row of Nulls in its old columns (no required key)
};

class AddColumn : public ::testing::TestWithParam<AddColumnCase> {};

// The field kinds the schema upgrade adds, with the properties it sets.
std::vector<ColumnSpec> upgradeColumns() {
    // The order matters: the tests index from oldColumns, so +2 is EMAILNEW, +3 the Boolean, and
    // +4 the Memo APPUNTI.
    return {{"DECIPREZZO", ColumnType::Integer, 0, false, false, false, "0"},
            {"CONAI", ColumnType::Currency, 0, false, false, false, "0"},
            {"EMAILNEW", ColumnType::Text, 40, false, false, true},
            {"esclagglist", ColumnType::Boolean},
            {"APPUNTI", ColumnType::Memo, 0, false, false, true},
            {"DATAINS", ColumnType::DateTime, 0, false, false, true},
            {"IMMAGINEtemp", ColumnType::LongBinary, 0, false, false, true}};
}

// On a copy of an existing file, adds seven columns, checks that a repeated name is refused and
// optionally inserts one row. It then reopens the file to check the saved properties, the Null
// reads in old rows, the engine check and the external readers.
TEST_P(AddColumn, ExistingRowsReadNewColumnsAsNullAndPropertiesPersist) {
    VORLIX_NEEDS_FIXTURES();
    const auto path = testpaths::copyFixture(GetParam().fixture);
    const std::string tableName = GetParam().table;
    size_t oldColumns = 0, oldRows = 0;
    const size_t added = GetParam().insert ? 1 : 0;
    {
        auto db = Database::open(path.string());
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto t = (*db)->table(tableName);
        ASSERT_TRUE(t.isOk());
        oldColumns = (*t)->def().columns.size();
        oldRows = (*t)->def().rowCount;
        // At least one old row is needed, or the Null count below would prove nothing.
        ASSERT_GT(oldRows, 0u);
        for (const auto& c : upgradeColumns()) {
            Status s = (*t)->addColumn(c);
            ASSERT_TRUE(s.isOk()) << c.name << ": " << s.toString();
        }
        // Differs from EMAILNEW only in case, so it must be refused and the table must stay at
        // exactly seven added columns.
        ColumnSpec twice{"emailNEW", ColumnType::Text, 40};
        Status s = (*t)->addColumn(twice);
        EXPECT_EQ(s.engineError(), 3191);
        EXPECT_EQ((*t)->def().columns.size(), oldColumns + 7);

        // A new row gets the defaults; the long-value columns take values.
        if (GetParam().insert) {
            // The row is sized to the new width. Old columns stay Null, and of the new ones only
            // the memo and the empty text are set, so DECIPREZZO and CONAI must come back as their
            // default 0.
            NewRow r((*t)->def().columns.size());
            r[oldColumns + 4] = Value(std::string(5000, 'm'));
            r[oldColumns + 2] = Value("");
            auto id = (*t)->insert(r);
            ASSERT_TRUE(id.isOk()) << id.status().toString();
            auto row = (*t)->read(*id);
            ASSERT_TRUE(row.isOk()) << row.status().toString();
            EXPECT_EQ((*row)[oldColumns + 0], Value(int64_t(0)));
            EXPECT_EQ((*row)[oldColumns + 1], Value(Currency{0}));
            // The empty text reads back as "" rather than Null, since zero-length text is allowed
            // on that column.
            EXPECT_EQ((*row)[oldColumns + 2], Value(""));
            EXPECT_EQ((*row)[oldColumns + 4], Value(std::string(5000, 'm')));
        }
    }
    auto db = Database::open(path.string());
    ASSERT_TRUE(db.isOk());
    auto t = (*db)->table(tableName);
    ASSERT_TRUE(t.isOk());
    const TableDef& def = (*t)->def();
    ASSERT_EQ(def.columns.size(), oldColumns + 7);
    EXPECT_EQ(def.columns[oldColumns].name, "DECIPREZZO");
    EXPECT_EQ(def.columns[oldColumns].defaultValue.value_or(""), "0");
    EXPECT_EQ(def.columns[oldColumns + 1].defaultValue.value_or(""), "0");
    EXPECT_TRUE(def.columns[oldColumns + 2].allowZeroLength);
    EXPECT_EQ(def.columns[oldColumns + 2].maxChars((*db)->info().version), 40);
    EXPECT_TRUE(def.columns[oldColumns + 4].allowZeroLength);
    auto cursor = (*t)->scan();
    ASSERT_TRUE(cursor.isOk());
    size_t nulls = 0;
    // Counts rows whose new columns are all Null, ignoring the Boolean. The inserted row has
    // values, so the count should equal oldRows exactly.
    while (*(*cursor)->next()) {
        const Row& r = (*cursor)->row();
        bool allNull = true;
        for (size_t k = 0; k < 7; ++k)
            if (k != 3 && !r[oldColumns + k].isNull()) allNull = false;  // yes/no reads false, never Null
        nulls += allNull;
    }
    EXPECT_EQ(nulls, oldRows);
    auto check = (*db)->check();
    ASSERT_TRUE(check.isOk());
    EXPECT_TRUE(check->ok()) << (check->problems.empty() ? "" : check->problems.front());
    db->reset();

    auto schema = external::mdbSchema(path, tableName);
    for (const char* column : {"[DECIPREZZO]\t\t\tInteger", "[CONAI]\t\t\tCurrency", "[EMAILNEW]\t\t\tText (40)",
                               "[esclagglist]\t\t\tBoolean NOT NULL", "[APPUNTI]\t\t\tMemo/Hyperlink (255)",
                               "[DATAINS]\t\t\tDateTime", "[IMMAGINEtemp]\t\t\tOLE (255)"})
        EXPECT_NE(schema.text.find(column), std::string::npos) << column << "\n" << schema.text;
    auto exported = external::mdbExport(path, tableName);
    ASSERT_EQ(exported.exitCode, 0);
    // Only a lower bound: the header plus one line per row, for example oldRows + 2 lines when a
    // row was inserted.
    EXPECT_GE(size_t(std::count(exported.text.begin(), exported.text.end(), '\n')), oldRows + added + 1);
    auto json = external::mdbReader(path, external::quote(tableName)).text;
    EXPECT_NE(json.find("\"rowCount\":" + std::to_string(oldRows + added)), std::string::npos) << json.substr(0, 300);
    // Old rows show the new memo as null in the node reader's output, and the inserted row shows
    // its 5000-character text.
    EXPECT_NE(json.find("\"APPUNTI\":null"), std::string::npos);
    if (added) {
        EXPECT_NE(json.find("\"APPUNTI\":\"" + std::string(5000, 'm') + "\""), std::string::npos);
    }
}

// Test names are the fixture file name without its extension, for example jet3_all_types.
INSTANTIATE_TEST_SUITE_P(EngineFiles, AddColumn,
                         ::testing::Values(AddColumnCase{"jet4_overflow_addcol_v2000.mdb", "Table1", true},
                                           AddColumnCase{"jet4_deleted_cols_v2000.mdb", "Table1", true},
                                           AddColumnCase{"jet4_sample_many_rows_ole.mdb", "Customers", false},
                                           AddColumnCase{"jet3_all_types.mdb", "Table1", false},
                                           AddColumnCase{"jet3_sample_many_rows.mdb", "Employees", false}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.fixture);
                             return n.substr(0, n.find('.'));
                         });

}  // namespace
