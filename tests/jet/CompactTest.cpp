// Compacting: the copy holds the same tables, columns, indexes, rows and relationships as the original, as our
// reader, mdbtools and mdb-reader see them, with the same index keys, passes the integrity check and is no larger;
// the original is never changed; damaged files come out sound with what was lost listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexTree.h"
#include "jet/index/PagerIndexIo.h"
#include "jet/schema/CatalogNames.h"
#include "tests/jet/ReferenceReaders.h"
#include "tests/jet/WriteSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace jet;

// Two lowercase hex digits per byte, high nibble first: {0x0a, 0xff} gives "0aff".
std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// A value as exact text (floating values by their bits), so rows compare as strings.
std::string render(const Value& v) {
    // Each kind gets its own prefix letter, so values of different kinds never render alike.
    // Doubles and dates go by their 8 raw bytes, so a copy that changed even the last bit shows
    // up. The final branch covers every other kind through its toString.
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "yes" : "no";
            else if constexpr (std::is_same_v<T, int64_t>)
                return "i" + std::to_string(x);
            else if constexpr (std::is_same_v<T, Currency>)
                return "c" + std::to_string(x.scaled);
            else if constexpr (std::is_same_v<T, double>)
                return "f" + hex(reinterpret_cast<const uint8_t*>(&x), 8);
            else if constexpr (std::is_same_v<T, DateTime>)
                return "d" + hex(reinterpret_cast<const uint8_t*>(&x.days), 8);
            else if constexpr (std::is_same_v<T, std::string>)
                return "t" + x;
            else if constexpr (std::is_same_v<T, Bytes>)
                return "b" + hex(x.data(), x.size());
            else if constexpr (std::is_same_v<T, Guid>)
                return "g" + guidToString(x);
            else
                return "n" + x.toString();
        },
        v.storage());
}

std::string render(const Row& row) {
    std::string s;
    // The 0x1f separator after every value keeps "ab" + "c" apart from "a" + "bc".
    for (const auto& v : row) s += render(v) + "\x1f";
    return s;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; callers get nullptr on failure and must check it.
std::unique_ptr<Database> open(const fs::path& p, const std::string& password = "", bool readOnly = true) {
    OpenOptions o;
    o.readOnly = readOnly;
    o.password = password;
    auto db = Database::open(p.string(), o);
    EXPECT_TRUE(db.isOk()) << p << ": " << db.status().toString();
    return db.isOk() ? std::move(*db) : nullptr;
}

std::vector<std::string> userTables(Database& db) {
    auto names = db.tableNames(false);
    EXPECT_TRUE(names.isOk());
    return names.isOk() ? *names : std::vector<std::string>{};
}

// A table's definition as text: columns with their properties, indexes by column names (column numbers may change).
std::string definitionOf(const TableDef& def, JetVersion v) {
    std::ostringstream s;
    // Falls back to "?" for a number with no column, so a dangling index column still shows as a
    // difference.
    auto nameOf = [&](uint16_t number) {
        for (const auto& c : def.columns)
            if (c.number == number) return c.name;
        return std::string("?");
    };
    // maxChars takes each file's own version, so both sides are described as their engine reads
    // them.
    for (const auto& c : def.columns)
        s << c.name << " " << columnTypeName(c.type) << " len " << c.length << " chars " << c.maxChars(v) << " flags "
          << int(c.flags) << " fixed " << c.fixed << " auto " << c.autoNumber << c.autoGuid << " req " << c.required
          << " azl " << c.allowZeroLength << " default " << c.defaultValue.value_or("<none>") << " num "
          << int(c.precision) << "," << int(c.scale) << " sort " << c.sortOrder << " cp " << c.codePage << "\n";
    for (const auto& x : def.indexes) {
        s << "index " << x.name << " #" << x.number << " real " << x.realIndex << " (";
        for (const auto& c : x.columns) s << nameOf(c.columnNumber) << (c.ascending ? " asc " : " desc ");
        s << ") pk " << x.primary << " unique " << x.unique << " ignoreNulls " << x.ignoreNulls << " required "
          << x.required << " fk " << x.foreignKey << "\n";
    }
    return s.str();
}

// Sorted, because the copy may store rows in another order (the primary-key test below expects
// exactly that).
std::vector<std::string> rowsOf(Table& t) {
    std::vector<std::string> rows;
    for (const auto& r : writetest::readAll(t)) rows.push_back(render(r));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The key bytes of every entry of every physical index, sorted: what the index orders by.
std::map<int, std::vector<std::string>> indexKeys(Database& db, Table& t) {
    auto& impl = dynamic_cast<DatabaseImpl&>(db);
    PagerIndexIo io(impl.pager());
    std::map<int, std::vector<std::string>> out;
    for (const auto& x : t.def().indexes) {
        // Several logical indexes can share one physical index; each realIndex is read only once.
        if (out.count(x.realIndex)) continue;
        // Walks the index tree straight from its root page through the pager, bypassing the table,
        // so the stored key bytes themselves are compared.
        index::IndexTree tree(io, index::PageLayout::of(db.info().version, db.info().pageSize), x.rootPage,
                              t.def().definitionPage);
        auto entries = tree.all();
        EXPECT_TRUE(entries.isOk()) << entries.status().toString();
        // A failed walk is reported and skipped, so the remaining indexes are still compared.
        if (!entries.isOk()) continue;
        auto& keys = out[x.realIndex];
        for (const auto& e : *entries) keys.push_back(hex(e.key.data(), e.key.size()));
        std::sort(keys.begin(), keys.end());
    }
    return out;
}

std::vector<std::string> relationshipRows(Database& db) {
    std::vector<std::string> rows;
    auto t = db.table(catalog::kRelationships);
    // No relationships table gives an empty list.
    if (!t.isOk()) return rows;
    return rowsOf(**t);
}

// mdbtools' view of a table, rows as 0x1f-joined fields and sorted so storage order does not
// matter.
std::vector<std::string> sortedExport(const fs::path& file, const std::string& table) {
    std::vector<std::string> lines;
    for (const auto& r : writetest::mdbExport(file, table)) {
        std::string line;
        for (const auto& f : r) line += f + "\x1f";
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// mdb-schema's full account of the user tables: columns, NOT NULL, defaults, descriptions, indexes, foreign keys.
// Statements come in blocks (a table with its indexes, the foreign keys); the order of the blocks and of the
// foreign keys follows the catalog's storage, which a compacted file need not keep.
std::vector<std::string> mdbSchemaOf(const fs::path& file) {
    std::string out = writetest::run("mdb-schema --not-null --default-values --comments --indexes --relations " +
                                     writetest::quote(file.string()) + " postgres 2>/dev/null");
    std::vector<std::string> blocks;
    std::vector<std::string> lines;
    // Ends the current block; a block made only of ALTER TABLE lines is sorted inside, as their
    // order follows the catalog's storage.
    auto close = [&] {
        if (lines.empty()) return;
        if (std::all_of(lines.begin(), lines.end(),
                        [](const std::string& l) { return l.rfind("ALTER TABLE", 0) == 0; }))
            std::sort(lines.begin(), lines.end());
        std::string block;
        for (const auto& l : lines) block += l + "\n";
        blocks.push_back(block);
        lines.clear();
    };
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Empty lines separate blocks; "--" comment lines and anything naming MSys tables are
        // dropped.
        if (line.empty()) {
            close();
        } else if (line.rfind("--", 0) != 0 && line.find("MSys") == std::string::npos) {
            // Which foreign keys it prints depends on the order it meets the tables in; the relationship rows are
            // compared through mdb-export instead.
            if (line.find("FOREIGN KEY") == std::string::npos) lines.push_back(line);
        }
    }
    close();
    // Blocks are sorted too, so only their content is compared, not the order tables were met in.
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// mdb-reader's view of every table: columns as it reads them and rows as sorted JSON texts.
std::string renderJson(const reference::Json& j) {
    switch (j.kind) {
        case reference::Json::Null: return "null";
        case reference::Json::Bool: return j.b ? "true" : "false";
        case reference::Json::Number: {
            std::ostringstream s;
            // 17 significant digits print any double so it reads back to the same value.
            s.precision(17);
            s << j.n;
            return s.str();
        }
        case reference::Json::String: return "\"" + j.s + "\"";
        case reference::Json::Array: {
            std::string s = "[";
            for (const auto& i : j.items) s += renderJson(i) + ",";
            return s + "]";
        }
        case reference::Json::Object: {
            std::string s = "{";
            // Fields appear in the order the parsed object holds them; both sides come from the
            // same parser, so that order is the same for equal input.
            for (const auto& [k, v] : j.fields) s += k + ":" + renderJson(v) + ",";
            return s + "}";
        }
    }
    return {};
}

std::map<std::string, std::string> mdbReaderView(const fs::path& file, const std::string& password,
                                                 const std::vector<std::string>& tables) {
    std::string cmd = "node " + writetest::quote((testpaths::nodeDir() / "dump.mjs").string()) + " " +
                      writetest::quote(file.string());
    // The password is passed only when there is one.
    if (!password.empty()) cmd += " --password " + writetest::quote(password);
    for (const auto& t : tables) cmd += " " + writetest::quote(t);
    reference::Json all = reference::parseJson(writetest::run(cmd + " 2>/dev/null"));
    std::map<std::string, std::string> out;
    // A missing "data" field means mdb-reader failed; the view is then empty and the failure
    // reported.
    auto data = all.fields.find("data");
    EXPECT_NE(data, all.fields.end()) << "mdb-reader read nothing from " << file;
    if (data == all.fields.end()) return out;
    for (const auto& [name, t] : data->second.fields) {
        std::vector<std::string> rows;
        auto r = t.fields.find("rows");
        if (r != t.fields.end())
            for (const auto& row : r->second.items) rows.push_back(renderJson(row));
        std::sort(rows.begin(), rows.end());
        auto c = t.fields.find("columns");
        // Columns come first, then the sorted rows, each on its own line.
        std::string text = c != t.fields.end() ? renderJson(c->second) : "";
        for (const auto& row : rows) text += "\n" + row;
        out[name] = text;
    }
    return out;
}

Result<CompactReport> compactTo(const fs::path& in, const fs::path& out, const std::string& password = "",
                                bool dataOnly = false) {
    CompactOptions o;
    o.password = password;
    o.dataOnly = dataOnly;
    return compactDatabase(in.string(), out.string(), o);
}

// Whole file as a string, for byte-for-byte comparison of the original before and after.
std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- engine-made fixtures ----------------------------------------------------------------------------------

class CompactFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(CompactFixture, CopyReadsBackTheSameEverywhere) {
    VORLIX_NEEDS_FIXTURES();
    // Fixtures with a password are opened and compacted with it; the same password must open the
    // copy.
    const std::string password = testpaths::fixturePassword(GetParam());
    const fs::path in = testpaths::copyFixture(GetParam());
    const fs::path out = in.parent_path() / "compacted.mdb";
    const std::string before = fileBytes(in);

    // dataOnly is set because some fixtures hold objects that a full compaction refuses (see the
    // forms test).
    auto report = compactTo(in, out, password, true);
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    // An empty notCarried list means no row or object of a sound fixture was dropped.
    EXPECT_EQ(report->notCarried, std::vector<std::string>{});
    EXPECT_EQ(fileBytes(in), before) << "the original changed";
    // The copy may not grow, and the report's size must match the file actually written.
    EXPECT_LE(fs::file_size(out), fs::file_size(in));
    EXPECT_EQ(report->sizeAfter, fs::file_size(out));

    auto a = open(in, password);
    auto b = open(out, password);
    ASSERT_TRUE(a && b);
    // Version, sort order, code page and password flag must all carry over, or index keys and text
    // could read differently.
    EXPECT_EQ(b->info().version, a->info().version);
    EXPECT_EQ(b->info().sortOrder, a->info().sortOrder);
    EXPECT_EQ(b->info().sortVersion, a->info().sortVersion);
    EXPECT_EQ(b->info().codePage, a->info().codePage);
    EXPECT_EQ(b->info().hasPassword, a->info().hasPassword);

    // The copy's own integrity check must find neither problems nor warnings.
    auto check = b->check();
    ASSERT_TRUE(check.isOk()) << check.status().toString();
    EXPECT_EQ(check->problems, std::vector<std::string>{});
    EXPECT_EQ(check->warnings, std::vector<std::string>{});

    const auto tables = userTables(*a);
    ASSERT_EQ(userTables(*b), tables);
    for (const auto& name : tables) {
        SCOPED_TRACE(name);
        Table* ta = *a->table(name);
        Table* tb = *b->table(name);
        EXPECT_EQ(definitionOf(tb->def(), b->info().version), definitionOf(ta->def(), a->info().version));
        EXPECT_EQ(rowsOf(*tb), rowsOf(*ta));
        // The stored row count must agree with the original too, not just the rows read.
        EXPECT_EQ(tb->def().rowCount, ta->def().rowCount);
        // A file written by a later engine keys letters that sort as two ("Æ", "ß") in one place; a new file keys
        // them as the Jet 4 engine does, in two, and its own check has just confirmed every key of the copy.
        if (GetParam() != "jet4_unicode_comp_v2003.mdb") {
            EXPECT_EQ(indexKeys(*b, *tb), indexKeys(*a, *ta));
        }
        // mdbtools must read the same rows from both files, so the copy also stays readable
        // outside this engine.
        EXPECT_EQ(sortedExport(out, name), sortedExport(in, name));
    }
    EXPECT_EQ(mdbSchemaOf(out), mdbSchemaOf(in));
    // Relationship rows that mention MSys objects are left out; the user-level ones must match
    // exactly.
    auto relationships = [](const fs::path& file) {
        std::vector<std::string> rows;
        for (const auto& r : sortedExport(file, catalog::kRelationships))
            if (r.find("MSys") == std::string::npos) rows.push_back(r);
        return rows;
    };
    EXPECT_EQ(relationships(out), relationships(in));
    // The mdb-reader comparison runs only where node and its reader are installed.
    if (writetest::haveNodeReader()) {
        EXPECT_EQ(mdbReaderView(out, password, tables), mdbReaderView(in, password, tables));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CompactFixture, ::testing::ValuesIn(testpaths::fixtureFiles()), [](const auto& info) {
    // Drops the 4-character extension and turns every other non-alphanumeric into '_', since gtest
    // names allow only letters, digits and underscores: "jet4_empty_v2000.mdb" becomes
    // "jet4_empty_v2000".
    std::string n = info.param.substr(0, info.param.size() - 4);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(CompactTest, RelationshipsAreCarriedOverAndEnforced) {
    VORLIX_NEEDS_FIXTURES();
    for (const char* file : {"jet4_index_fk_v2000.mdb", "jet3_index_fk.mdb"}) {
        SCOPED_TRACE(file);
        const fs::path in = testpaths::copyFixture(file);
        const fs::path out = in.parent_path() / "compacted.mdb";
        auto report = compactTo(in, out, "", true);
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        auto a = open(in);
        auto b = open(out, "", false);
        std::vector<std::string> wanted;
        // Only relationship rows mentioning "tTable" are expected in the copy.
        for (const auto& r : relationshipRows(*a))
            if (r.find("tTable") != std::string::npos) wanted.push_back(r);
        EXPECT_EQ(relationshipRows(*b), wanted);
        // Both fixtures carry two relationships.
        EXPECT_EQ(report->relationships, 2u);
        Table* t1 = *b->table("Table1");
        // This insert must be refused with engine error 3201, showing the copied relationships are
        // enforced and not only listed.
        auto missing = t1->insert(NewRow{Value(7), Value(999), Value(10), Value("x"), Value(0)});
        ASSERT_FALSE(missing.isOk());
        EXPECT_EQ(missing.status().engineError(), 3201);
    }
}

TEST(CompactTest, FileWithFormsAndQueriesIsRefusedUnlessDataOnly) {
    VORLIX_NEEDS_FIXTURES();
    const fs::path in = testpaths::copyFixture("jet4_sample_many_rows_ole.mdb");
    const fs::path out = in.parent_path() / "compacted.mdb";
    // Without dataOnly, a file holding queries, reports and modules is refused with engine error
    // 3251, and the message counts what would be lost.
    auto refused = compactTo(in, out);
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.status().engineError(), 3251);
    EXPECT_NE(refused.status().message().find("22 queries, 2 reports, 1 module"), std::string::npos)
        << refused.status().message();
    EXPECT_FALSE(fs::exists(out));
    // The scratch directory holds only the input, so a refused run leaves no partial output or
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(in.parent_path()), fs::directory_iterator()), 1);

    auto report = compactTo(in, out, "", true);
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    // With dataOnly, the same objects are reported in leftBehind instead.
    EXPECT_NE(std::find(report->leftBehind.begin(), report->leftBehind.end(), "22 queries, 2 reports, 1 module"),
              report->leftBehind.end());
}

// ---- files made here --------------------------------------------------------------------------------------

// Articles(Code Text(12) PK, Title Text(80) indexed, Price Currency, Note Memo, Id autonumber unique) with `rows`
// rows inserted in a scattered key order, as a shop fills its archive.
fs::path makeArchive(const fs::path& dir, int rows, const std::string& password = "") {
    // 7919 is prime and divides none of the row counts used (50, 400, 800, 3000, 6000), so k
    // visits every number below rows exactly once. For rows = 3000: i = 1 gives k = 1919 and i = 2
    // gives k = 838.
    const fs::path p = dir / "archive.mdb";
    CreateOptions co;
    co.password = password;
    auto db = Database::create(p.string(), co);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    TableSpec spec;
    spec.name = "Articles";
    spec.columns = {{"Code", ColumnType::Text, 12},
                    {"Title", ColumnType::Text, 80},
                    {"Price", ColumnType::Currency},
                    {"Note", ColumnType::Memo},
                    {"Id", ColumnType::Long, 0, true}};
    spec.columns[1].required = true;
    spec.columns[2].defaultValue = "0";
    // Index 1 is Title and index 2 is Id; the tests below seek by these numbers.
    spec.indexes = {{"PrimaryKey", {{"Code", true}}, true, true, false},
                    {"Title", {{"Title", false}}, false, false, false},
                    {"Id", {{"Id", true}}, false, true, true}};
    auto t = (*db)->createTable(spec);
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    // All inserts run in one transaction, committed at the end.
    EXPECT_TRUE((*db)->begin().isOk());
    for (int i = 0; i < rows; ++i) {
        const int k = (i * 7919) % rows;
        NewRow r(5);
        // Codes are always 7 characters ("A100000" to "A105999"), so text order equals k order.
        r[0] = Value("A" + std::to_string(100000 + k));
        r[1] = Value("Title of book " + std::to_string(k % 97) + " volume " + std::to_string(k));
        r[2] = Value(Currency{int64_t(k) * 125});
        // Every k divisible by 10 gets a note of 3000 + k % 500 repeated letters, long enough to
        // live outside the row.
        r[3] = k % 10 == 0 ? Value(std::string(3000 + k % 500, char('a' + k % 26))) : Value();
        auto added = (*t)->insert(r);
        EXPECT_TRUE(added.isOk()) << added.status().toString();
    }
    EXPECT_TRUE((*db)->commit().isOk());
    return p;
}

TEST(CompactTest, RowsGoInPrimaryKeyOrderAndTheSeedFollowsTheHighestNumber) {
    const fs::path dir = testpaths::scratch("order");
    const fs::path in = makeArchive(dir, 3000, "Segreta");
    {
        auto db = open(in, "Segreta", false);
        Table* t = *db->table("Articles");
        // The last numbers go: the seed stays above them in the original, the copy moves it back.
        auto last = t->seekRange(2, {Value(2990)}, false, {}, false);
        ASSERT_TRUE(last.isOk());
        // Every id above 2990 goes. Of 3000 rows, 10 are removed and 2990 remain.
        for (RowId id : *last) ASSERT_TRUE(t->remove(id).isOk());
    }
    const fs::path out = dir / "compacted.mdb";
    // A wrong password is refused with 3031 before anything is written.
    EXPECT_EQ(compactTo(in, out, "wrong").status().engineError(), 3031);
    auto report = compactTo(in, out, "Segreta");
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    EXPECT_EQ(report->rows, 2990u);

    OpenOptions noPassword;
    // Opening the copy without a password fails, so the password was carried over.
    EXPECT_EQ(Database::open(out.string(), noPassword).status().engineError(), 3031);
    auto db = open(out, "Segreta", false);
    Table* t = *db->table("Articles");
    // The copy's seed is 2990, the highest id still present, so the next insert gets 2991 instead
    // of continuing past the deleted ones.
    EXPECT_EQ(t->def().nextAutoNumber, 2990u);
    std::vector<std::string> codes;
    for (const auto& r : writetest::readAll(*t)) codes.push_back(r[0].asText());
    // A plain scan returns rows in primary-key order, which is how the copy laid them down.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(codes.size(), 2990u);
    // Price, Note and Id are left unset, so Price must take its default and Id the next
    // autonumber.
    auto added = t->insert(NewRow{Value("Z1"), Value("new"), std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(added.isOk()) << added.status().toString();
    EXPECT_EQ((*t->read(*added))[4], Value(2991));
    EXPECT_EQ((*t->read(*added))[2], Value(Currency{0}));  // the default value travelled with the properties
    EXPECT_EQ(t->insert(NewRow{Value("Z2"), Value()}).status().engineError(), 3314);  // Title stays required
}

TEST(CompactTest, MassDeletionsShrinkTheFile) {
    const fs::path dir = testpaths::scratch("shrink");
    const fs::path in = makeArchive(dir, 6000);
    {
        auto db = open(in, "", false);
        Table* t = *db->table("Articles");
        ASSERT_TRUE(db->begin().isOk());
        auto c = t->scan();
        std::vector<RowId> gone;
        size_t n = 0;
        // The rows kept are ones without a note (those were inserted at every tenth step).
        while (*(*c)->next())
            if (n++ % 10 != 1) gone.push_back((*c)->rowId());
        // n % 10 == 1 keeps 600 of the 6000 rows.
        for (RowId id : gone) ASSERT_TRUE(t->remove(id).isOk());
        ASSERT_TRUE(db->commit().isOk());
    }
    const auto full = fs::file_size(in);
    const fs::path out = dir / "compacted.mdb";
    auto report = compactTo(in, out);
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    EXPECT_EQ(report->rows, 600u);
    // The copy must be under a quarter of the original: four times its size must stay below the
    // full file's size.
    EXPECT_LT(fs::file_size(out) * 4, full) << fs::file_size(out) << " of " << full;
    auto db = open(out);
    EXPECT_EQ(db->check()->problems, std::vector<std::string>{});
}

TEST(CompactTest, ExistingTargetsAreNeverReplaced) {
    const fs::path dir = testpaths::scratch("targets");
    const fs::path in = makeArchive(dir, 50);
    const fs::path out = dir / "taken.mdb";
    // A file that is not a database stands at the target path.
    std::ofstream(out) << "someone else's";
    // An existing target is refused with 3204, and its bytes stay untouched.
    EXPECT_EQ(compactTo(in, out).status().engineError(), 3204);
    EXPECT_EQ(fileBytes(out), "someone else's");
    // A missing source gives 3024, as open does.
    EXPECT_EQ(compactTo(dir / "missing.mdb", dir / "x.mdb").status().engineError(), 3024);
    // Only archive.mdb and taken.mdb remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no scratch left behind
}

TEST(CompactTest, InPlaceKeepsTheOriginalAsBackup) {
    const fs::path dir = testpaths::scratch("inplace");
    const fs::path in = makeArchive(dir, 400);
    const std::string before = fileBytes(in);
    auto report = compactInPlace(in.string());
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    // The .bak file holds the original's exact bytes.
    EXPECT_EQ(fileBytes(in.string() + ".bak"), before);
    auto db = open(in);
    EXPECT_EQ(rowsOf(**db->table("Articles")).size(), 400u);
    EXPECT_TRUE(db->check()->ok());
    // Closes the database so the second compaction meets the file unopened.
    db.reset();
    // A second run would lose the first backup: it is refused and the file stays as it is.
    const std::string compacted = fileBytes(in);
    EXPECT_EQ(compactInPlace(in.string()).status().engineError(), 3204);
    EXPECT_EQ(fileBytes(in), compacted);
}

// Zeroes the first page of the physical index `realIndex` of `table` (its root).
void breakIndex(const fs::path& file, const std::string& table, int realIndex) {
    // The index's root page is looked up through a normal open, closed again before the file is
    // patched.
    uint32_t root = 0, pageSize = 0;
    {
        auto db = open(file);
        for (const auto& x : (*db->table(table))->def().indexes)
            if (x.realIndex == realIndex) root = x.rootPage;
        pageSize = db->info().pageSize;
    }
    // Zero means no index of that table has this realIndex.
    ASSERT_NE(root, 0u);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites 200 bytes with 0x5a starting 40 bytes into the root page.
    f.seekp(std::streamoff(root) * pageSize + 40);
    const std::string junk(200, '\x5a');
    f.write(junk.data(), std::streamsize(junk.size()));
}

TEST(CompactTest, BrokenIndexAndLostLongValueComeOutSound) {
    const fs::path dir = testpaths::scratch("damaged");
    const fs::path in = makeArchive(dir, 800);
    // Damages index 1, the Title index, which the seek at the end must find working again.
    breakIndex(in, "Articles", 1);
    // One long value's page loses its bytes: that row cannot be read whole.
    uint32_t lvalPage = 0, pageSize = 0;
    std::string lostCode;
    {
        auto db = open(in);
        // The check must already fail, proving the index damage is visible before compaction.
        ASSERT_FALSE(db->check()->ok());
        pageSize = db->info().pageSize;
        auto& impl = dynamic_cast<DatabaseImpl&>(*db);
        // The last one holds a note (the first ones hold the catalog's property lists).
        for (uint32_t p = 1; p < impl.pager().pageCount(); ++p) {
            // Keeps the highest-numbered page with first byte 0x01 and "LVAL" at bytes 4 to 7.
            auto page = impl.pager().page(p);
            if ((*page)->bytes[0] == 0x01 && std::memcmp((*page)->bytes.data() + 4, "LVAL", 4) == 0) lvalPage = p;
        }
    }
    ASSERT_NE(lvalPage, 0u);
    {
        std::fstream f(in, std::ios::in | std::ios::out | std::ios::binary);
        const std::string zero(pageSize, '\0');
        // Zeroes that whole page in place; every other page stays as written.
        f.seekp(std::streamoff(lvalPage) * pageSize);
        f.write(zero.data(), std::streamsize(zero.size()));
    }
    const fs::path out = dir / "repaired.mdb";
    auto report = compactTo(in, out);
    ASSERT_TRUE(report.isOk()) << report.status().toString();
    // Rows that could not be carried are listed, each naming the Articles table.
    ASSERT_FALSE(report->notCarried.empty());
    for (const auto& line : report->notCarried) EXPECT_EQ(line.rfind("table 'Articles': ", 0), 0u) << line;
    // Each of the 800 rows is either carried or listed, never silently lost; at most 10 may go.
    EXPECT_EQ(report->rows + report->notCarried.size(), 800u);
    EXPECT_GE(report->rows, 790u);

    auto db = open(out);
    auto check = db->check();
    EXPECT_EQ(check->problems, std::vector<std::string>{});
    Table* t = *db->table("Articles");
    // The rebuilt definition counts only the carried rows.
    EXPECT_EQ(t->def().rowCount, report->rows);
    // The rebuilt index finds rows by title again.
    auto found = t->seekEqual(1, {Value("Title of book 5 volume 5")});
    ASSERT_TRUE(found.isOk());
    // Title k = 5 is "Title of book 5 volume 5", unique among the titles, so one row must come
    // back.
    EXPECT_EQ(found->size(), 1u);
}

}  // namespace
