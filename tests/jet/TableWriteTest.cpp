// Rows written into copies of the fixtures read back the same through our reader, Debian's mdb-export and npm's
// mdb-reader; updates that grow and shrink rows, deletes, long values of every size, counters and check().
#include <map>
#include <random>

#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::Value;

// Text with accented letters and non-ASCII symbols, numbered so each row differs and the export
// can be matched back to it.
std::string accented(int i) { return "Perché più città n° " + std::to_string(i) + " – àèéìòù €"; }

// A fixture file and the table in it that the test writes into.
struct Fixture {
    const char* file;
    const char* table;
};

class AllTypesInsert : public ::testing::TestWithParam<Fixture> {};

// Table1(A Text(50) PK, B Text(100) indexed, C Byte, D Integer, E Long, F Double, G DateTime, H Currency, I Boolean).
TEST_P(AllTypesInsert, RowsOfEveryFixedTypeReadBackEverywhere) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture(GetParam().file);
    const int kRows = 300;
    std::vector<jet::Row> expected;
    {
        auto db = openDb(path);
        ASSERT_TRUE(db);
        auto* t = tableOf(*db, GetParam().table);
        ASSERT_TRUE(t);
        // The stored row count must agree with the rows the reader finds before anything is added.
        const uint32_t before = t->def().rowCount;
        expected = readAll(*t);
        ASSERT_EQ(expected.size(), before);
        // All 300 rows go into one transaction, committed after the loop.
        ASSERT_TRUE(db->begin().isOk());
        for (int i = 0; i < kRows; ++i) {
            jet::NewRow r(t->def().columns.size());
            r[0] = Value("key" + std::to_string(i));
            // Every seventh row leaves B Null (rows 0, 7, 14 and so on); the others get accented
            // text.
            r[1] = i % 7 == 0 ? Value() : Value(accented(i));
            // i % 256 keeps the value within a Byte's range, 0 to 255.
            r[2] = Value(i % 256);
            r[3] = Value(-i);
            r[4] = Value(int64_t(i) * 100000);
            r[5] = Value(i + 0.25);
            r[6] = Value(jet::DateTime{40000.0 + i + 0.5});
            r[7] = Value(jet::Currency{int64_t(i) * 12345});
            r[8] = Value(i % 2 == 0);
            auto id = t->insert(r);
            ASSERT_TRUE(id.isOk()) << id.status().toString();
            // Each row is read back at once by its new id, before the commit.
            auto back = t->read(*id);
            ASSERT_TRUE(back.isOk()) << back.status().toString();
            jet::Row full;
            // Every slot of the new row was set, so each optional is dereferenced into the full
            // row it must equal.
            for (auto& v : r) full.push_back(*v);
            EXPECT_EQ(*back, full);
            expected.push_back(full);
        }
        ASSERT_TRUE(db->commit().isOk());
        // The commit leaves the row count raised by exactly the rows added.
        EXPECT_EQ(t->def().rowCount, before + kRows);
    }
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    auto* t = tableOf(*db, GetParam().table);
    EXPECT_EQ(readAll(*t), expected);
    EXPECT_EQ(t->def().rowCount, expected.size());
    EXPECT_EQ(problemsOf(*db, GetParam().table), std::vector<std::string>{});

    // The reopened file is read again by mdb-export.
    auto exported = mdbExport(path, GetParam().table);
    ASSERT_EQ(exported.size(), expected.size());
    std::map<std::string, std::vector<std::string>> byKey;
    // Rows are indexed by A, the key column, since export order need not match insertion order.
    for (auto& r : exported) byKey[r[0]] = r;
    // Samples cover Null B (0 and 7), a middle row and the last row.
    for (int i : {0, 7, 123, kRows - 1}) {
        auto& r = byKey["key" + std::to_string(i)];
        ASSERT_EQ(r.size(), 9u);
        EXPECT_EQ(r[1], i % 7 == 0 ? std::string(kNull) : accented(i));
        EXPECT_EQ(r[2], std::to_string(i % 256));
        EXPECT_EQ(r[3], std::to_string(-i));
        EXPECT_EQ(r[4], std::to_string(int64_t(i) * 100000));
        // The Double is compared as a number, not as text.
        EXPECT_EQ(std::stod(r[5]), i + 0.25);
        // Yes/no is printed as 1 or 0.
        EXPECT_EQ(r[8], i % 2 == 0 ? "1" : "0");
    }
    // The second reader is run only where it is installed.
    if (haveNodeReader()) {
        std::string json = nodeDump(path, GetParam().table);
        EXPECT_NE(json.find("\"rowCount\":" + std::to_string(expected.size())), std::string::npos)
            << json.substr(0, 300);
        EXPECT_NE(json.find(accented(123)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, AllTypesInsert,
                         ::testing::Values(Fixture{"jet3_all_types.mdb", "Table1"},
                                           Fixture{"jet4_all_types_v2000.mdb", "Table1"}));

// Jet 3 rows longer than 256 bytes need the jump table; 89 text columns of varying length cross several
// boundaries. Jet 4 takes the same rows with two-byte offsets.
TEST(TableWriteTest, WideRowsCrossOffsetBoundaries) {
    VORLIX_NEEDS_FIXTURES();
    for (const char* file : {"jet3_all_types.mdb", "jet4_all_types_v2000.mdb"}) {
        SCOPED_TRACE(file);
        auto path = testpaths::copyFixture(file);
        std::vector<std::vector<std::string>> expected;
        {
            auto db = openDb(path);
            auto* t = tableOf(*db, "Table2");
            ASSERT_EQ(t->def().columns.size(), 89u);
            for (int i = 0; i < 40; ++i) {
                jet::NewRow r(89);
                std::vector<std::string> texts;
                for (int c = 0; c < 89; ++c) {
                    // Lengths 0..19 and Nulls, so offsets land on and around multiples of 256 (rows stay under
                    // the Jet 3 limit of 2012 bytes).
                    int len = (i * 7 + c * 13) % 21;
                    std::string s =
                        c == 0 ? "row" + std::to_string(i) : std::string(size_t(len % 20), char('a' + c % 26));
                    if (c != 0 && len == 20) {
                        texts.push_back(kNull);
                        continue;
                    }
                    r[size_t(c)] = Value(s);
                    texts.push_back(s);
                }
                auto id = t->insert(r);
                ASSERT_TRUE(id.isOk()) << id.status().toString();
                expected.push_back(texts);
            }
        }
        // mdb-export prints a zero-length text like a Null.
        auto exported = mdbExport(path, "Table2");
        // Empty text turns into the Null marker on both sides, so only Null and empty values are
        // treated alike.
        for (auto* rows : {&exported, &expected})
            for (auto& r : *rows)
                for (auto& f : r)
                    if (f.empty()) f = kNull;
        // Both sides are sorted so rows compare whatever order the export prints them in.
        std::sort(exported.begin(), exported.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(exported.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(exported[i] == expected[i]) << "row " << expected[i][0];
        auto db = openDb(path, true);
        EXPECT_EQ(problemsOf(*db, "Table2"), std::vector<std::string>{});
    }
}

// Updates that grow rows past their slot (forwarded), shrink them, and deletes, checked against a model.
TEST(TableWriteTest, UpdatesAndDeletesMatchAModel) {
    VORLIX_NEEDS_FIXTURES();
    for (const char* file : {"jet4_deleted_rows_v2000.mdb", "jet3_empty_template.mdb"}) {
        SCOPED_TRACE(file);
        auto path = testpaths::copyFixture(file);
        // Jet 3 is told apart by the file name's prefix.
        const bool jet3 = std::string(file).rfind("jet3", 0) == 0;
        const std::string table = jet3 ? "table1" : "Table";
        const size_t textCol = jet3 ? 1 : 0;  // table1(ID autonumber, field1 Text(10)); Table(a Text(50), b Text(50))
        const size_t width = jet3 ? 10 : 50;
        std::map<jet::RowId, jet::Row> model;
        // A fixed seed makes the random texts the same on every run.
        std::mt19937 rng(7);
        {
            auto db = openDb(path);
            auto* t = tableOf(*db, table);
            // Every existing row is put in the model first, so the final check covers the
            // fixture's own rows too.
            for (auto c = t->scan(); c.isOk();) {
                auto more = (*c)->next();
                ASSERT_TRUE(more.isOk());
                if (!*more) break;
                model[(*c)->rowId()] = (*c)->row();
            }
            auto text = [&](size_t n) { return std::string(n, char('A' + rng() % 26)); };
            for (int i = 0; i < 500; ++i) {
                jet::NewRow r(t->def().columns.size());
                // New rows start with one character, so later updates can grow them to full width.
                r[textCol] = Value(text(1));
                auto id = t->insert(r);
                ASSERT_TRUE(id.isOk()) << id.status().toString();
                auto back = t->read(*id);
                ASSERT_TRUE(back.isOk());
                // The model keeps the row as read back, so values the engine fills in are
                // included.
                model[*id] = *back;
            }
            int step = 0;
            // step counts every entry visited, removals included, so it picks among delete, grow
            // and shrink.
            for (auto it = model.begin(); it != model.end(); ++step) {
                // Steps 0, 3, 6 and so on delete the row, which must no longer be readable.
                if (step % 3 == 0) {
                    ASSERT_TRUE(t->remove(it->first).isOk());
                    EXPECT_FALSE(t->read(it->first).isOk());
                    it = model.erase(it);
                    continue;
                }
                jet::Row r = it->second;
                // Odd steps grow the text to the full column width, even steps shrink it to two
                // characters.
                r[textCol] = Value(text(step % 2 ? width : 2));  // grow to full width, or shrink
                // In the Jet 4 table the second column grows to full width on every fifth step and
                // is emptied on the others.
                if (!jet3) r[1] = Value(text(step % 5 == 0 ? width : 0));
                ASSERT_TRUE(t->update(it->first, r).isOk());
                it->second = r;
                ++it;
            }
            // The stored row count must match the model after all deletes.
            EXPECT_EQ(t->def().rowCount, model.size());
        }
        auto db = openDb(path, true);
        auto* t = tableOf(*db, table);
        for (const auto& [id, row] : model) {
            auto back = t->read(id);
            ASSERT_TRUE(back.isOk()) << back.status().toString();
            EXPECT_EQ(*back, row);
        }
        EXPECT_EQ(readAll(*t).size(), model.size());
        EXPECT_EQ(problemsOf(*db, table), std::vector<std::string>{});
        // The text column exported by mdb-export, sorted, must equal the model's texts, sorted.
        std::vector<std::string> exportedTexts, modelTexts;
        for (auto& r : mdbExport(path, table)) exportedTexts.push_back(r[textCol]);
        for (auto& [id, r] : model) modelTexts.push_back(r[textCol].asText());
        std::sort(exportedTexts.begin(), exportedTexts.end());
        std::sort(modelTexts.begin(), modelTexts.end());
        EXPECT_EQ(exportedTexts, modelTexts);
    }
}

TEST(TableWriteTest, TransactionsCommitAndRollBack) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture("jet4_deleted_rows_v2000.mdb");
    {
        // A small page bound: the large transaction below writes pages before it is rolled back.
        jet::OpenOptions small;
        // With so few cached pages the 3000-row transaction writes pages to the file before it is
        // rolled back.
        small.cachePages = 16;
        auto opened = jet::Database::open(path.string(), small);
        ASSERT_TRUE(opened.isOk());
        auto db = std::move(*opened);
        auto* t = tableOf(*db, "Table");
        ASSERT_TRUE(db->begin().isOk());
        EXPECT_TRUE(db->inTransaction());
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(t->insert(jet::NewRow{Value("kept"), Value()}).isOk());
        ASSERT_TRUE(db->commit().isOk());
        ASSERT_TRUE(db->begin().isOk());
        for (int i = 0; i < 3000; ++i) ASSERT_TRUE(t->insert(jet::NewRow{Value("undone"), Value()}).isOk());
        // 3052 = 2 rows from the fixture + 50 committed + 3000 still open.
        EXPECT_EQ(t->def().rowCount, 3052u);
        ASSERT_TRUE(db->rollback().isOk());
        // Rollback restores both the stored count and the rows actually found.
        EXPECT_EQ(t->def().rowCount, 52u);
        EXPECT_EQ(readAll(*t).size(), 52u);
        // Work goes on after a rollback, and an open transaction dies with the database object.
        ASSERT_TRUE(t->insert(jet::NewRow{Value("after"), Value()}).isOk());
        ASSERT_TRUE(db->begin().isOk());
        // Left uncommitted when the database object is destroyed at the end of the block, so it
        // must not be in the file.
        ASSERT_TRUE(t->insert(jet::NewRow{Value("never"), Value()}).isOk());
    }
    // No journal file is left beside the database afterwards.
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-journal"));
    auto exported = mdbExport(path, "Table");
    // 53 = the 52 committed rows + the one inserted after the rollback.
    EXPECT_EQ(exported.size(), 53u);
    for (auto& r : exported) EXPECT_TRUE(r[0] != "undone" && r[0] != "never") << r[0];
    auto db = openDb(path, true);
    EXPECT_EQ(problemsOf(*db, "Table"), std::vector<std::string>{});
}

// Columns left out take their DefaultValue (C, D, E, F and H of Table1 default to 0); the others stay Null, a
// yes/no column false. A value given, Null included, is kept.
TEST(TableWriteTest, AbsentColumnsTakeTheirDefaults) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture("jet4_all_types_v2000.mdb");
    auto db = openDb(path);
    auto* t = tableOf(*db, "Table1");
    // Only A and D are given; every other slot stays absent.
    jet::NewRow r(9);
    r[0] = Value("defaults");
    r[3] = Value();  // D given as Null
    auto id = t->insert(r);
    ASSERT_TRUE(id.isOk()) << id.status().toString();
    auto back = t->read(*id);
    ASSERT_TRUE(back.isOk());
    const jet::Row expected{Value("defaults"),       Value(),     Value(0), Value(), Value(0), Value(0.0), Value(),
                            Value(jet::Currency{0}), Value(false)};
    EXPECT_EQ(*back, expected);
}

TEST(TableWriteTest, RefusedRowsChangeNothing) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture("jet4_all_types_v2000.mdb");
    auto before = mdbExport(path, "Table1");
    {
        auto db = openDb(path);
        auto* t = tableOf(*db, "Table1");
        jet::NewRow tooLong(9);
        tooLong[0] = Value(std::string(51, 'x'));  // A is Text(50)
        auto r = t->insert(tooLong);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.status().engineError(), 3163);
        jet::NewRow badNumber(9);
        badNumber[0] = Value("ok");
        badNumber[2] = Value(300);  // C is a Byte
        r = t->insert(badNumber);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.status().engineError(), 3349);
        jet::NewRow badType(9);
        badType[0] = Value("ok");
        badType[6] = Value("not a date");
        // Text given for the DateTime column G is refused.
        EXPECT_EQ(t->insert(badType).status().engineError(), 3421);
    }
    // None of the refused inserts may leave a trace in the exported table.
    EXPECT_EQ(mdbExport(path, "Table1"), before);
}

}  // namespace

namespace {

// Two lower-case hex digits per byte: 0xA5 becomes "a5".
std::string hexOf(const jet::Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

std::string lowered(std::string s) {
    // Each char is cast to unsigned char first, because std::tolower is undefined for negative
    // values other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Memo and OLE values of every size: inline in the row, alone on a long-value page, chained over pages; replaced
// by larger and smaller ones and deleted.
TEST(TableWriteTest, LongValuesOfEverySize) {
    VORLIX_NEEDS_FIXTURES();
    for (const char* file : {"jet3_sample_many_rows.mdb", "jet4_sample_many_rows_ole.mdb"}) {
        SCOPED_TRACE(file);
        auto path = testpaths::copyFixture(file);
        // Sizes on both sides of several boundaries, from one byte to about ten pages.
        const std::vector<size_t> sizes = {1, 63, 64, 65, 1000, 2100, 4076, 4077, 9000, 40000};
        // The model keys each row by its name, LVn, and keeps the memo and the picture it must
        // hold.
        std::map<std::string, std::pair<std::string, jet::Bytes>> model;  // name -> memo, picture
        auto memoOf = [](size_t n, int salt) {
            std::string s;
            // Odd salts repeat "è", two bytes each in UTF-8; even salts give letters, shifted by
            // the salt.
            for (size_t k = 0; k < n; ++k) s += salt % 2 ? "è" : std::string(1, char('a' + (k + size_t(salt)) % 26));
            return s;
        };
        auto pictureOf = [](size_t n, int salt) {
            jet::Bytes b(n);
            // Byte i is i * 31 + salt, taken modulo 256 by the cast, so neighbouring bytes differ.
            for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + size_t(salt));
            return b;
        };
        {
            auto db = openDb(path);
            auto* t = tableOf(*db, "Categories");
            const auto& cols = t->def().columns;
            ASSERT_EQ(cols.size(), 4u);
            std::vector<jet::RowId> ids;
            for (size_t i = 0; i < sizes.size(); ++i) {
                std::string name = "LV" + std::to_string(i);
                auto memo = memoOf(sizes[i], int(i));
                // Pictures take the sizes in reverse, so row 0 pairs a 1-byte memo with a
                // 40000-byte picture.
                auto pic = pictureOf(sizes[sizes.size() - 1 - i], int(i));
                auto id = t->insert(jet::NewRow{std::nullopt, Value(name), Value(memo), Value(pic)});
                ASSERT_TRUE(id.isOk()) << id.status().toString();
                auto back = t->read(*id);
                ASSERT_TRUE(back.isOk()) << back.status().toString();
                EXPECT_EQ((*back)[2], Value(memo)) << sizes[i];
                EXPECT_EQ((*back)[3], Value(pic));
                model[name] = {memo, pic};
                ids.push_back(*id);
            }
            // Replace: big values become small and small ones big; the last two rows go.
            for (size_t i = 0; i + 2 < ids.size(); ++i) {
                auto row = t->read(ids[i]);
                ASSERT_TRUE(row.isOk());
                jet::Row r = *row;
                std::string name = r[1].asText();
                // The salt rises by one, which flips the memo between "è" and letters, and each
                // row swaps its two sizes the other way round.
                auto memo = memoOf(sizes[sizes.size() - 1 - i], int(i) + 1);
                auto pic = pictureOf(sizes[i], int(i) + 1);
                r[2] = Value(memo);
                r[3] = Value(pic);
                ASSERT_TRUE(t->update(ids[i], r).isOk());
                model[name] = {memo, pic};
            }
            // Rows 8 and 9 are deleted, and their names leave the model.
            for (size_t i = ids.size() - 2; i < ids.size(); ++i) {
                ASSERT_TRUE(t->remove(ids[i]).isOk());
                model.erase("LV" + std::to_string(i));
            }
        }
        auto db = openDb(path, true);
        EXPECT_EQ(problemsOf(*db, "Categories"), std::vector<std::string>{});
        size_t seen = 0;
        for (const auto& r : readAll(*tableOf(*db, "Categories"))) {
            auto it = model.find(r[1].asText());
            // Rows the fixture already held are not in the model and are skipped.
            if (it == model.end()) continue;
            ++seen;
            EXPECT_EQ(r[2], Value(it->second.first)) << it->first;
            EXPECT_EQ(r[3], Value(it->second.second)) << it->first;
        }
        // Every row left in the model must have been found, so a lost row fails here.
        EXPECT_EQ(seen, model.size());
        size_t exported = 0;
        for (const auto& r : mdbExport(path, "Categories")) {
            auto it = model.find(r[1]);
            if (it == model.end()) continue;
            ++exported;
            EXPECT_EQ(r[2], it->second.first) << it->first;
            // The export prints the picture as hex; it is lowered before comparing with hexOf,
            // which writes lower-case digits.
            EXPECT_EQ(lowered(r[3]), hexOf(it->second.second)) << it->first;
        }
        EXPECT_EQ(exported, model.size());
        if (haveNodeReader()) {
            std::string json = nodeDump(path, "Categories");
            for (const auto& [name, v] : model) {
                // In the JSON dump both the picture, in hex, and the memo text must appear for
                // every row in the model.
                EXPECT_NE(json.find(hexOf(v.second)), std::string::npos) << name;
                EXPECT_NE(json.find(v.first), std::string::npos) << name;
            }
        }
    }
}

}  // namespace
