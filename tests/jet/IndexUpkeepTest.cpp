// Index upkeep through the table interface: thousands of random inserts, updates and deletes in new files and in
// copies of the fixtures keep every index exact (the integrity check passes, look-ups agree with a model), duplicate
// keys are refused with 3022 and nothing written, and the independent readers still read every row.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>

#include "jet/Jet.h"
#include "jet/index/Collation.h"
#include "support/TestPaths.h"

using namespace jet;

namespace {

// Runs the command through the shell with stderr discarded and collects stdout until end of file.
// If popen fails the result is empty. The exit status is not examined.
std::string runCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// Rows the independent readers see in a table (-1 when a reader fails).
long mdbToolsCount(const std::filesystem::path& file, const std::string& table) {
    // mdb-count prints one number. An empty output, as when the tool is absent, maps to -1.
    std::string out = runCommand("mdb-count '" + file.string() + "' '" + table + "'");
    return out.empty() ? -1 : std::stol(out);
}

// The values of one column in every row the npm reader returns, one per line.
std::multiset<std::string> mdbReaderColumn(const std::filesystem::path& file, const std::string& table,
                                           const std::string& column) {
    // The script takes the file, table and column from process.argv and prints String(value) for
    // each row, one per line. It runs from testpaths::nodeDir() so the bare import is resolved
    // from that directory.
    std::string script =
        "import { readFileSync } from 'node:fs'; import MDBReader from 'mdb-reader';"
        "const r = new MDBReader(readFileSync(process.argv[1]));"
        "for (const row of r.getTable(process.argv[2]).getData()) console.log(String(row[process.argv[3]]));";
    std::string out = runCommand("cd '" + testpaths::nodeDir().string() + "' && node --input-type=module -e \"" +
                                 script + "\" '" + file.string() + "' '" + table + "' '" + column + "'");
    std::multiset<std::string> values;
    size_t at = 0;
    // Splits the output on newlines. A final newline adds no empty entry, because the loop stops
    // once at passes the end: "a\nb\n" gives {"a", "b"}.
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        values.insert(out.substr(at, end - at));
        at = end + 1;
    }
    return values;
}

// The npm reader returns exactly the live rows of `rows` (keyed by a column that identifies rows): no row missing,
// no deleted row and no stale copy of a moved row.
void expectReaderSeesEveryRow(const std::filesystem::path& file, const std::string& table, const TableDef& def,
                              const std::map<RowId, Row>& rows, const std::string& keyColumn) {
    // Both sides are multisets, so duplicate key values must appear the same number of times.
    auto seen = mdbReaderColumn(file, table, keyColumn);
    ASSERT_FALSE(seen.empty()) << "mdb-reader read nothing";
    const size_t pos = static_cast<size_t>(def.findColumn(keyColumn));
    std::multiset<std::string> expected;
    for (const auto& [id, r] : rows) {
        const Value& v = r[pos];
        // Non-text keys are compared in their std::to_string integer form, so the key column must
        // hold text or an integer.
        expected.insert(v.isText() ? v.asText() : std::to_string(v.asInt()));
    }
    EXPECT_EQ(seen.size(), expected.size()) << "rows mdb-reader returns";
    EXPECT_TRUE(seen == expected) << "mdb-reader's rows differ from the live rows";
}

// The words mix case pairs, accented letters, a ligature, leading spaces, an apostrophe and a
// hyphen, to stress text collation in the indexes.
const char* kWords[] = {"Città",  "perché", "Über",     "straße", "ÉCOLE", "école",    "naïve",
                        "Ørsted", "Łódź",   "Zürich",   "libro",  "LIBRO", "quaderno", "penna",
                        "O'Hara", "co-op",  "  spazio", "Ænima",  "ﬁne"};

// Jet 3 files of code page 1252 refuse "Ł" and "ﬁ": their words are swapped for ones with 1252's own letters.
std::string randomText(std::mt19937& rng, int words, JetVersion version = JetVersion::Jet4) {
    std::string s;
    for (int i = 0; i < words; ++i) {
        std::string w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
        if (version == JetVersion::Jet3 && w == "Łódź") w = "Œuvre";
        if (version == JetVersion::Jet3 && w == "ﬁne") w = "Šárka";
        // Words are joined by single spaces, with no leading space.
        s += std::string(i ? " " : "") + w;
    }
    return s;
}

// findColumn returns a negative value for an unknown name, which is reported here. Callers still
// cast the result to size_t.
int columnPos(const TableDef& def, const std::string& name) {
    int pos = def.findColumn(name);
    EXPECT_GE(pos, 0) << name;
    return pos;
}

struct Model {
    std::map<RowId, Row> rows;
};

// next() returns a result holding a bool. The scan stops on an error, reported through
// EXPECT_TRUE, or when no row is left. Rows are keyed by RowId.
std::map<RowId, Row> scanAll(Table& t) {
    std::map<RowId, Row> out;
    auto cursor = t.scan();
    EXPECT_TRUE(cursor);
    for (;;) {
        auto more = (*cursor)->next();
        EXPECT_TRUE(more);
        if (!more || !*more) break;
        out[(*cursor)->rowId()] = (*cursor)->row();
    }
    return out;
}

// Every index answers look-ups for a sample of rows with exactly the rows whose key equals (by the index's rules).
void expectLookupsAgree(Database& db, Table& t, const std::map<RowId, Row>& rows, std::mt19937& rng) {
    // For each index, up to 20 randomly picked rows are probed. The index's key is rebuilt from
    // the row, seekEqual() is run, and its sorted result is compared with a brute-force scan of
    // all rows.
    TextOrder order = textOrderOf(db.info());
    const TableDef& def = t.def();
    std::vector<std::pair<RowId, Row>> list(rows.begin(), rows.end());
    for (const IndexDef& idx : def.indexes) {
        for (int probe = 0; probe < 20 && !list.empty(); ++probe) {
            const Row& row = list[rng() % list.size()].second;
            std::vector<Value> key;
            std::vector<int> pos;
            // Index columns refer to column numbers, not positions, so each is matched to its
            // position in def.columns.
            for (const IndexColumnDef& c : idx.columns)
                for (size_t i = 0; i < def.columns.size(); ++i)
                    if (def.columns[i].number == c.columnNumber) {
                        pos.push_back(static_cast<int>(i));
                        key.push_back(row[i]);
                    }
            bool anyNull = false;
            for (const Value& v : key) anyNull = anyNull || v.isNull();
            // Keys with any null are skipped for indexes that ignore nulls, since those rows are
            // not expected in the index.
            if (anyNull && idx.ignoreNulls) continue;
            auto found = t.seekEqual(idx.number, key);
            ASSERT_TRUE(found) << found.status().toString();
            std::vector<RowId> expected;
            for (const auto& [id, r] : list) {
                bool same = true;
                for (size_t k = 0; k < pos.size() && same; ++k) {
                    const Value& a = r[static_cast<size_t>(pos[k])];
                    const Value& b = key[k];
                    // Two texts count as equal if their sort keys match or compareTexts finds them
                    // equal, in the database's own text order.
                    if (a.isText() && b.isText())
                        same = textSortKey(a.asText(), order) == textSortKey(b.asText(), order) ||
                               compareTexts(a.asText(), b.asText(), order) == 0;
                    else
                        same = a == b;
                }
                // list follows the map's RowId order, so expected is already sorted. got is sorted
                // to match.
                if (same) expected.push_back(id);
            }
            std::vector<RowId> got = *found;
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << "index " << idx.name;
        }
    }
}

// The row as the file keeps it: the same values, but Jet 3 text holds "?" for characters code page 1252 lacks.
Row storedForm(Table& t, RowId id, const Row& written) {
    // Non-text columns must read back exactly as written. The stored text, which may differ under
    // Jet 3, becomes the model's value so later comparisons match the file.
    auto back = t.read(id);
    EXPECT_TRUE(back) << back.status().toString();
    if (!back) return written;
    for (size_t c = 0; c < written.size(); ++c)
        if (!written[c].isText()) {
            EXPECT_EQ((*back)[c], written[c]) << t.def().columns[c].name;
        }
    return *back;
}

// Each problem the integrity check reports becomes its own test failure.
void expectSound(Database& db) {
    auto report = db.check();
    ASSERT_TRUE(report) << report.status().toString();
    for (const std::string& p : report->problems) ADD_FAILURE() << p;
}

}  // namespace

class IndexUpkeepNewFile : public ::testing::TestWithParam<JetVersion> {};

TEST_P(IndexUpkeepNewFile, RandomChangesKeepEveryIndexExact) {
    auto path = testpaths::scratch("upkeep") / "upkeep.mdb";
    CreateOptions options;
    options.version = GetParam();
    auto db = Database::create(path.string(), options);
    ASSERT_TRUE(db) << db.status().toString();
    TableSpec spec;
    spec.name = "VLX_art";
    spec.columns = {{"ID", ColumnType::Long},          {"CODICE", ColumnType::Text, 20},
                    {"DESCRIZ", ColumnType::Text, 80}, {"PREZZO", ColumnType::Currency},
                    {"DATA", ColumnType::DateTime},    {"QTA", ColumnType::Integer}};
    // CODICE is the index whose duplicates the test expects refused: codeTaken predicts those
    // refusals, and a null code never counts as taken.
    spec.indexes = {{"PrimaryKey", {{"ID", true}}, true, true},
                    {"CODICE", {{"CODICE", true}}, false, true, true},
                    {"DESCRIZ", {{"DESCRIZ", true}}},
                    {"DATA_PREZZO", {{"DATA", false}, {"PREZZO", true}}},
                    {"QTA", {{"QTA", false}}}};
    auto created = (*db)->createTable(spec);
    ASSERT_TRUE(created) << created.status().toString();
    Table& t = **created;
    const TableDef def = t.def();
    const int kCode = columnPos(def, "CODICE");

    // A fixed seed per version makes each run repeat the same operations.
    std::mt19937 rng(GetParam() == JetVersion::Jet3 ? 3 : 4);
    std::map<RowId, Row> model;
    int nextId = 1, refused = 0;
    // About 1 in 10 codes, 1 in 8 descriptions and 1 in 6 dates are null. Prices run from -100000
    // to 397500 in steps of 2500, dates fall on quarter days after 40000, and QTA runs from -10 to
    // 39.
    auto newRow = [&](int id) {
        Row r(def.columns.size());
        r[static_cast<size_t>(columnPos(def, "ID"))] = Value(id);
        r[static_cast<size_t>(kCode)] = rng() % 10 ? Value("C" + std::to_string(rng() % 5000)) : Value();
        r[static_cast<size_t>(columnPos(def, "DESCRIZ"))] =
            rng() % 8 ? Value(randomText(rng, 1 + rng() % 4, GetParam())) : Value();
        r[static_cast<size_t>(columnPos(def, "PREZZO"))] =
            Value(Currency{static_cast<int64_t>(rng() % 200) * 2500 - 100000});
        r[static_cast<size_t>(columnPos(def, "DATA"))] =
            rng() % 6 ? Value(DateTime{40000.0 + rng() % 300 + (rng() % 4) * 0.25}) : Value();
        r[static_cast<size_t>(columnPos(def, "QTA"))] = Value(static_cast<int>(rng() % 50) - 10);
        return r;
    };
    // Scans the whole model with the database's text comparison. except leaves out the row being
    // updated, so a row may keep its own code.
    auto codeTaken = [&](const Value& code, std::optional<RowId> except) {
        if (code.isNull()) return false;
        for (const auto& [id, r] : model)
            if ((!except || id != *except) && r[static_cast<size_t>(kCode)].isText() &&
                compareTexts(r[static_cast<size_t>(kCode)].asText(), code.asText(), textOrderOf((*db)->info())) == 0)
                return true;
        return false;
    };

    // Operations run in transactions of 250: begin at op % 250 == 0 and commit at 249. That makes
    // 12 transactions in all.
    for (int op = 0; op < 3000; ++op) {
        if (op % 250 == 0) {
            ASSERT_TRUE((*db)->begin());
        }
        int kind = static_cast<int>(rng() % 10);
        // Half of the operations insert, 3 in 10 update and 2 in 10 delete. The test always
        // inserts while the model is empty.
        if (model.empty() || kind < 5) {
            Row r = newRow(nextId++);
            NewRow values(r.begin(), r.end());
            bool dup = codeTaken(r[static_cast<size_t>(kCode)], std::nullopt);
            auto id = t.insert(values);
            // A predicted duplicate must fail with engine error 3022 and leave the model
            // unchanged. The final scan and check then show that nothing was written.
            if (dup) {
                ASSERT_FALSE(id);
                EXPECT_EQ(id.status().engineError(), 3022);
                ++refused;
            } else {
                ASSERT_TRUE(id) << id.status().toString();
                model[*id] = storedForm(t, *id, r);
            }
        } else if (kind < 8) {
            auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
            // The new row keeps the old ID, so the primary key stays the same while every other
            // column changes.
            Row r = newRow(it->second[static_cast<size_t>(columnPos(def, "ID"))].asInt());
            bool dup = codeTaken(r[static_cast<size_t>(kCode)], it->first);
            Status s = t.update(it->first, r);
            if (dup) {
                // A refused update leaves the model row as it was, and the comparison after the
                // loop confirms the file kept it too.
                EXPECT_EQ(s.engineError(), 3022);
                ++refused;
            } else {
                ASSERT_TRUE(s) << s.toString();
                it->second = storedForm(t, it->first, r);
            }
        } else {
            auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
            ASSERT_TRUE(t.remove(it->first));
            model.erase(it);
        }
        if (op % 250 == 249) {
            ASSERT_TRUE((*db)->commit());
        }
    }
    EXPECT_GT(refused, 0);
    auto stored = scanAll(t);
    ASSERT_EQ(stored.size(), model.size());
    int shown = 0;
    // At most five mismatching cells are reported, so a broken run does not flood the log.
    for (const auto& [id, r] : model)
        for (size_t c = 0; c < r.size(); ++c)
            if (!(stored[id][c] == r[c]) && shown++ < 5)
                ADD_FAILURE() << "row " << id.page << ":" << id.slot << " column " << def.columns[c].name << ": stored "
                              << (stored[id][c].isText() ? stored[id][c].asText() : "?") << " / expected "
                              << (r[c].isText() ? r[c].asText() : "?");
    expectSound(**db);
    expectLookupsAgree(**db, t, stored, rng);
    // Releases the database before the outside tools open the file.
    db->reset();

    EXPECT_EQ(mdbToolsCount(path, "VLX_art"), static_cast<long>(model.size()));
    expectReaderSeesEveryRow(path, "VLX_art", def, model, "ID");
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexUpkeepNewFile, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4));

class IndexUpkeepFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexUpkeepFixture, ChangesToEngineWrittenIndexesKeepThemExact) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture(GetParam());
    auto db = Database::open(path.string());
    ASSERT_TRUE(db) << db.status().toString();
    auto table = (*db)->table("Customers");
    ASSERT_TRUE(table) << table.status().toString();
    Table& t = **table;
    const JetVersion version = (*db)->info().version;
    const TableDef def = t.def();
    std::mt19937 rng(11);
    auto rows = scanAll(t);
    // Only rows this test added are ever removed, so the final count must be original plus
    // whatever remains in added.
    const size_t original = rows.size();
    std::vector<RowId> added;
    const int kId = columnPos(def, "CustomerID"), kName = columnPos(def, "CompanyName"), kCity = columnPos(def, "City"),
              kPostal = columnPos(def, "PostalCode"), kRegion = columnPos(def, "Region");
    ASSERT_TRUE((*db)->begin());
    for (int op = 0; op < 1500; ++op) {
        int kind = static_cast<int>(rng() % 4);
        // Half of the operations insert, a quarter update any row, and a quarter remove one of the
        // added rows.
        if (kind < 2 || added.empty()) {
            Row r(def.columns.size());
            char id[6];
            // "Q" plus four digits plus the terminator fills the six bytes, since op stays below
            // 1500. Each op gets its own CustomerID.
            std::snprintf(id, sizeof id, "Q%04d", op);
            r[static_cast<size_t>(kId)] = Value(std::string(id));
            r[static_cast<size_t>(kName)] = Value(randomText(rng, 2, version));
            r[static_cast<size_t>(kCity)] = rng() % 5 ? Value(randomText(rng, 1, version)) : Value();
            r[static_cast<size_t>(kPostal)] = Value(std::to_string(10000 + rng() % 90000));
            r[static_cast<size_t>(kRegion)] = rng() % 3 ? Value() : Value(randomText(rng, 1, version));
            auto got = t.insert(NewRow(r.begin(), r.end()));
            ASSERT_TRUE(got) << got.status().toString();
            added.push_back(*got);
        } else if (kind == 2) {
            // Rewrite indexed text of any row, the engine's own included.
            auto all = scanAll(t);
            // Rows are re-scanned for each update, so the pick covers the fixture's own rows and
            // rows added earlier.
            auto it = std::next(all.begin(), static_cast<long>(rng() % all.size()));
            Row r = it->second;
            r[static_cast<size_t>(kCity)] = Value(randomText(rng, 1, version));
            r[static_cast<size_t>(kName)] = Value(randomText(rng, 3, version));
            ASSERT_TRUE(t.update(it->first, r));
        } else {
            size_t at = rng() % added.size();
            ASSERT_TRUE(t.remove(added[at]));
            added.erase(added.begin() + static_cast<long>(at));
        }
        // At op 1499 this commits and begins once more, so the final transaction holds only the
        // refused duplicate and is committed below.
        if (op % 300 == 299) {
            ASSERT_TRUE((*db)->commit());
            ASSERT_TRUE((*db)->begin());
        }
    }
    // A duplicate of an engine-written primary key is refused and nothing is written.
    Row dup = scanAll(t).begin()->second;
    auto refused = t.insert(NewRow(dup.begin(), dup.end()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status().engineError(), 3022);
    ASSERT_TRUE((*db)->commit());
    auto now = scanAll(t);
    EXPECT_EQ(now.size(), original + added.size());
    expectSound(**db);
    expectLookupsAgree(**db, t, now, rng);
    db->reset();
    EXPECT_EQ(mdbToolsCount(path, "Customers"), static_cast<long>(now.size()));
    expectReaderSeesEveryRow(path, "Customers", def, now, "CustomerID");
}

// Test names take the first four characters of the file name: "jet3" or "jet4".
INSTANTIATE_TEST_SUITE_P(Files, IndexUpkeepFixture,
                         ::testing::Values("jet3_sample_many_rows.mdb", "jet4_sample_many_rows_ole.mdb"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

// Index pages changed in a transaction are kept decoded until they are needed: look-ups and the integrity check in
// the middle of a transaction see the changes, a rollback drops them, and a transaction that changes more pages than
// the trees keep in memory (long keys; a small page cache bounds the decoded index pages and makes changed pages
// spill) still
// commits exact indexes.
struct HeldChangesCase {
    const char* name;
    JetVersion version;
    int rows;
    // Number of 'x' characters appended to every CODICE value and description.
    size_t keyLength;
    // Passed as OpenOptions::cachePages when the file is reopened for the test.
    size_t cachePages;
};

class IndexUpkeepHeldChanges : public ::testing::TestWithParam<HeldChangesCase> {};

TEST_P(IndexUpkeepHeldChanges, AreSeenCheckedCommittedAndRolledBack) {
    const HeldChangesCase& c = GetParam();
    // The creating database lives only inside this block, so the file is released before it is
    // reopened with the chosen cache size.
    auto path = testpaths::scratch("held") / (std::string(c.name) + ".mdb");
    {
        CreateOptions options;
        options.version = c.version;
        auto created = Database::create(path.string(), options);
        ASSERT_TRUE(created) << created.status().toString();
        TableSpec spec;
        spec.name = "VLX_art";
        spec.columns = {{"CODICE", ColumnType::Text, 255}, {"DESCRIZ", ColumnType::Text, 255}};
        spec.indexes = {{"CODICE", {{"CODICE", true}}, false, true}, {"DESCRIZ", {{"DESCRIZ", false}}}};
        ASSERT_TRUE((*created)->createTable(spec));
    }
    OpenOptions open;
    open.cachePages = c.cachePages;
    auto db = Database::open(path.string(), open);
    ASSERT_TRUE(db) << db.status().toString();
    Table& t = **(*db)->table("VLX_art");
    const std::string pad(c.keyLength, 'x');
    // Every code is rebuilt from i alone, so a later look-up can recreate the key of any row.
    // keyLength sets how long it is.
    auto code = [&](int i) { return "C" + std::to_string(i * 7919 % 1000003) + pad; };
    auto insert = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            auto id = t.insert({Value(code(i)), Value("Città " + std::to_string(i % 97) + " perché " + pad)});
            ASSERT_TRUE(id) << i << ": " << id.status().toString();
        }
    };
    auto found = [&](int i) {
        // Looks up index number 0 with a CODICE value and returns how many rows matched, or 0 when
        // the look-up fails.
        auto rows = t.seekEqual(0, {Value(code(i))});
        EXPECT_TRUE(rows) << rows.status().toString();
        return rows ? rows->size() : size_t(0);
    };

    // The first transaction inserts rows from 0 up to rows, checks a look-up and the whole file
    // mid-transaction, then adds rows/4 more. For 3000 rows, 3750 are committed.
    ASSERT_TRUE((*db)->begin());
    insert(0, c.rows);
    EXPECT_EQ(found(c.rows / 2), 1u);
    expectSound(**db);
    insert(c.rows, c.rows + c.rows / 4);
    ASSERT_TRUE((*db)->commit());
    const int committed = c.rows + c.rows / 4;

    // The second transaction adds rows/2 codes and removes code(3), then is rolled back. Both must
    // be visible before the rollback and gone after it.
    ASSERT_TRUE((*db)->begin());
    insert(committed, committed + c.rows / 2);
    EXPECT_EQ(found(committed + 1), 1u);
    for (const auto& [id, row] : scanAll(t)) {
        if (row[0].asText() != code(3)) continue;
        ASSERT_TRUE(t.remove(id));
    }
    EXPECT_EQ(found(3), 0u);
    ASSERT_TRUE((*db)->rollback());
    EXPECT_EQ(found(committed + 1), 0u);
    EXPECT_EQ(found(3), 1u);
    // code(5) was committed before the rollback, so a second row with that code must still be
    // refused.
    auto dup = t.insert({Value(code(5)), Value("again")});
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.status().engineError(), 3022);
    expectSound(**db);
    ASSERT_TRUE((*db)->begin());
    // The third transaction inserts 100 codes starting at committed + rows, past every code used
    // so far. For 3000 rows those are 6750 to 6849.
    insert(committed + c.rows, committed + c.rows + 100);
    ASSERT_TRUE((*db)->commit());
    db->reset();

    auto again = Database::open(path.string());
    ASSERT_TRUE(again) << again.status().toString();
    expectSound(**again);
    Table& t2 = **(*again)->table("VLX_art");
    EXPECT_EQ(scanAll(t2).size(), static_cast<size_t>(committed + 100));
    // Probes every 97th i. Codes below committed or at committed + rows and above were committed
    // and must be found once. Codes in between were rolled back or never inserted.
    for (int i = 0; i < committed + c.rows + 100; i += 97) {
        const bool kept = i < committed || i >= committed + c.rows;
        auto hit = t2.seekEqual(0, {Value(code(i))});
        ASSERT_TRUE(hit) << hit.status().toString();
        EXPECT_EQ(hit->size(), kept ? 1u : 0u) << i;
    }
    again->reset();
    EXPECT_EQ(mdbToolsCount(path, "VLX_art"), static_cast<long>(committed + 100));
}

// The third case uses 200-character keys and a 48-page cache, so a transaction changes more index
// pages than stay decoded in memory.
INSTANTIATE_TEST_SUITE_P(Cases, IndexUpkeepHeldChanges,
                         ::testing::Values(HeldChangesCase{"jet4", JetVersion::Jet4, 3000, 10, 4096},
                                           HeldChangesCase{"jet3", JetVersion::Jet3, 3000, 10, 4096},
                                           HeldChangesCase{"jet4_many_pages", JetVersion::Jet4, 4000, 200, 48}),
                         [](const auto& info) { return std::string(info.param.name); });
