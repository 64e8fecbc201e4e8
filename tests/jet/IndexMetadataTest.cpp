// What the table definition records about each index besides its entries: the usage map of the index's pages and
// the count of distinct keys. Also: every fixture, as the real engine left it, passes the whole integrity check.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMetadata.h"
#include "jet/space/UsageMap.h"
#include "support/TestPaths.h"

using namespace jet;

namespace {

std::vector<std::string> problems(Database& db) {
    auto report = db.check();
    EXPECT_TRUE(report) << report.status().toString();
    return report ? report->problems : std::vector<std::string>{};
}

}  // namespace

class FixtureCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureCheck, EngineWrittenFilePassesTheIntegrityCheck) {
    VORLIX_NEEDS_FIXTURES();
    OpenOptions options;
    options.readOnly = true;
    options.password = testpaths::fixturePassword(GetParam());
    auto db = Database::open(testpaths::fixture(GetParam()).string(), options);
    ASSERT_TRUE(db) << db.status().toString();
    for (const std::string& p : problems(**db)) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureCheck, ::testing::ValuesIn(testpaths::fixtureFiles()), [](const auto& info) {
    std::string n = info.param.substr(0, info.param.size() - 4);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(IndexPageMaps, MapsThatDisagreeWithTheTreeAreReported) {
    VORLIX_NEEDS_FIXTURES();
    // jet4_index_desc_v2000.mdb: the index of Table1 has root page 29 and leaves 32 and 33. Its usage map is row 2
    // of page 16, an inline map from page 0 whose bitmap byte for pages 32..39 lies at file offset 69434 (0x03);
    // the database's global map (page 1, row 0, also from page 0) has that byte at 8132 (0xFC: pages 34.. free).
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t before, after;
        const char* expected;
    };
    const std::vector<Damage> cases = {
        {"a leaf left out of the map", 69434, 0x03, 0x01, "missing from its usage map: 33"},
        {"a page that is not the index's marked", 69434, 0x03, 0x07, "marks pages outside the index: 34"},
        {"a leaf free for reuse", 8132, 0xFC, 0xFD, "marked free in the database: 32"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        auto path = testpaths::copyFixture("jet4_index_desc_v2000.mdb");
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(static_cast<std::streamoff>(d.offset));
            ASSERT_EQ(f.get(), d.before);
            f.seekp(static_cast<std::streamoff>(d.offset));
            f.put(static_cast<char>(d.after));
        }
        OpenOptions options;
        options.readOnly = true;
        auto db = Database::open(path.string(), options);
        ASSERT_TRUE(db) << db.status().toString();
        auto found = problems(**db);
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? "no problem reported" : found.front());
        EXPECT_NE(found.front().find(d.expected), std::string::npos) << found.front();
    }
}

class IndexPageMapUpkeep : public ::testing::TestWithParam<JetVersion> {};

// Pages taken by splits enter the index's map as they are taken; pages given back when the rows go leave it.
TEST_P(IndexPageMapUpkeep, MapFollowsPagesTakenAndGivenBack) {
    auto path = testpaths::scratch("indexmap") / "indexmap.mdb";
    CreateOptions options;
    options.version = GetParam();
    auto created = Database::create(path.string(), options);
    ASSERT_TRUE(created) << created.status().toString();
    Database& db = **created;
    auto& impl = dynamic_cast<DatabaseImpl&>(db);
    TableSpec spec;
    spec.name = "VLX_art";
    spec.columns = {{"ID", ColumnType::Long}, {"DESCRIZ", ColumnType::Text, 120}};
    spec.indexes = {{"PrimaryKey", {{"ID", true}}, true, true}, {"DESCRIZ", {{"DESCRIZ", false}}}};
    auto made = db.createTable(spec);
    ASSERT_TRUE(made) << made.status().toString();
    Table& t = **made;
    auto mapOf = [&](int realIndex) {
        auto table = impl.tableAt(t.def().definitionPage, nullptr);
        EXPECT_TRUE(table);
        const RealIndexLayout& real = (*table)->layout().realIndexes.at(size_t(realIndex));
        auto pages = readUsageMap(impl.pager(), impl.format(), real.usageMap);
        EXPECT_TRUE(pages) << pages.status().toString();
        return std::make_pair(real.rootPage, pages ? *pages : std::vector<uint32_t>{});
    };
    std::vector<RowId> ids;
    ASSERT_TRUE(db.begin());
    for (int i = 0; i < 2000; ++i) {
        auto id = t.insert({Value(i), Value("Volume " + std::to_string(i * 7919 % 2000) + std::string(60, 'x'))});
        ASSERT_TRUE(id) << id.status().toString();
        ids.push_back(*id);
    }
    ASSERT_TRUE(db.commit());
    for (const IndexDef& d : t.def().indexes) EXPECT_GT(mapOf(d.realIndex).second.size(), 2u) << d.name;
    for (const std::string& p : problems(db)) ADD_FAILURE() << p;

    ASSERT_TRUE(db.begin());
    for (RowId id : ids) ASSERT_TRUE(t.remove(id));
    ASSERT_TRUE(db.commit());
    for (const IndexDef& d : t.def().indexes) {
        auto [root, pages] = mapOf(d.realIndex);
        EXPECT_EQ(pages, std::vector<uint32_t>{root}) << d.name;
    }
    for (const std::string& p : problems(db)) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexPageMapUpkeep, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4));

class IndexKeyCount : public ::testing::TestWithParam<JetVersion> {};

// The count is the number of distinct keys in the index (Null keys included where the index holds them): it grows
// with a key no other entry has and drops when the last entry of a key goes, by a delete or an update.
TEST_P(IndexKeyCount, FollowsTheDistinctKeysThroughInsertsUpdatesAndDeletes) {
    auto path = testpaths::scratch("keycount") / "keycount.mdb";
    CreateOptions options;
    options.version = GetParam();
    auto created = Database::create(path.string(), options);
    ASSERT_TRUE(created) << created.status().toString();
    Database& db = **created;
    TableSpec spec;
    spec.name = "VLX_bca";
    spec.columns = {{"ID", ColumnType::Long}, {"CODICE", ColumnType::Text, 20}, {"bc", ColumnType::Text, 20}};
    spec.indexes = {{"PrimaryKey", {{"ID", true}}, true, true},
                    {"CODICE", {{"CODICE", true}}},
                    {"bc", {{"bc", true}}, false, false, true}};
    auto made = db.createTable(spec);
    ASSERT_TRUE(made) << made.status().toString();
    Table& t = **made;
    auto& impl = dynamic_cast<DatabaseImpl&>(db);
    const uint32_t tdef = t.def().definitionPage;
    auto realOf = [&](const std::string& name) {
        for (const IndexDef& d : t.def().indexes)
            if (d.name == name) return d.realIndex;
        return -1;
    };
    auto counts = [&]() {
        std::vector<uint32_t> out;
        for (const char* name : {"PrimaryKey", "CODICE", "bc"}) {
            auto c = storedKeyCount(impl, tdef, realOf(name));
            EXPECT_TRUE(c) << c.status().toString();
            out.push_back(c ? *c : 0);
        }
        return out;
    };
    auto row = [](int id, Value code, Value bc) { return NewRow{Value(id), std::move(code), std::move(bc)}; };

    std::vector<RowId> ids;
    for (auto& r : {row(1, Value("A"), Value("800")), row(2, Value("a"), Value("800")), row(3, Value("B"), Value()),
                    row(4, Value(), Value()), row(5, Value(), Value("801"))}) {
        auto id = t.insert(r);
        ASSERT_TRUE(id) << id.status().toString();
        ids.push_back(*id);
    }
    // Keys: 5 ids; "A" (= "a"), "B", Null; "800", "801" (Nulls left out of the ignore-Nulls index).
    EXPECT_EQ(counts(), (std::vector<uint32_t>{5, 3, 2}));

    struct Step {
        const char* what;
        std::function<Status()> change;
        std::vector<uint32_t> expected;
    };
    const std::vector<Step> steps = {
        {"delete the only 'B'", [&] { return t.remove(ids[2]); }, {4, 2, 2}},
        {"'B' comes back, a Null code stays",
         [&] {
             return t.update(ids[3], {Value(4), Value("b"), Value()});
         },
         {4, 3, 2}},
        {"update that keeps every key",
         [&] {
             return t.update(ids[3], {Value(4), Value("B"), Value()});
         },
         {4, 3, 2}},
        {"the last Null code moves to a key already there",
         [&] {
             return t.update(ids[4], {Value(5), Value("A"), Value("801")});
         },
         {4, 2, 2}},
        {"a barcode moves to a new key",
         [&] {
             return t.update(ids[4], {Value(5), Value("A"), Value("802")});
         },
         {4, 2, 2}},
        {"one of two equal codes goes", [&] { return t.remove(ids[1]); }, {3, 2, 2}},
        {"a refused duplicate changes nothing",
         [&] {
             return t.insert(row(1, Value("Z"), Value("900"))).status().engineError() == 3022
                        ? Status::ok()
                        : Status::corruption("duplicate accepted");
         },
         {3, 2, 2}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Status st = s.change();
        ASSERT_TRUE(st) << st.toString();
        EXPECT_EQ(counts(), s.expected);
    }

    // A rolled-back change leaves the counts as they were.
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(t.insert(row(9, Value("Q"), Value("999"))));
    EXPECT_EQ(counts(), (std::vector<uint32_t>{4, 3, 3}));
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(counts(), (std::vector<uint32_t>{3, 2, 2}));

    // Many keys: pages split, entries with equal keys end up on either side of a leaf boundary. Deleted again
    // (every third row first, so most keys lose one entry of several), the counts come back to where they were.
    ASSERT_TRUE(db.begin());
    std::vector<RowId> many;
    for (int i = 0; i < 3000; ++i) {
        auto id = t.insert(row(100 + i, Value("K" + std::to_string(i / 3)), Value(std::to_string(i % 700))));
        ASSERT_TRUE(id) << id.status().toString();
        many.push_back(*id);
    }
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(counts(), (std::vector<uint32_t>{3 + 3000, 2 + 1000, 2 + 700}));
    for (size_t i = 0; i < many.size(); i += 3) ASSERT_TRUE(t.remove(many[i]));
    EXPECT_EQ(counts(), (std::vector<uint32_t>{3 + 2000, 2 + 1000, 2 + 700}));
    for (const std::string& p : problems(db)) ADD_FAILURE() << p;
    for (size_t i = 0; i < many.size(); ++i) {
        if (i % 3 != 0) {
            ASSERT_TRUE(t.remove(many[i]));
        }
    }
    EXPECT_EQ(counts(), (std::vector<uint32_t>{3, 2, 2}));
    for (RowId id : {ids[0], ids[3], ids[4]}) ASSERT_TRUE(t.remove(id));
    EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 0, 0}));
    for (const std::string& p : problems(db)) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexKeyCount, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4));

// Letters that sort as two ("Æ", "ß") are keyed as the file's index already keys them: jet4_unicode_comp_v2003.mdb
// was written by a later engine (one place each), the sample databases by the Jet 4 engine (two places). New rows
// follow the index's way, so look-ups find old and new rows alike; a new file follows the Jet 4 engine.
TEST(DoubleLetters, NewRowsAreKeyedTheWayTheIndexAlreadyIs) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* file;  // nullptr: a new file
        const char* table;
        const char* column;
        const char* index;
    };
    const std::vector<Case> cases = {
        {"jet4_unicode_comp_v2003.mdb", "Table", "Unicode", "Unicode"},
        {"jet4_sample_many_rows_ole.mdb", "Customers", "CompanyName", "CompanyName"},
        {nullptr, "VLX_pro", "RAGSOC", "RAGSOC"},
    };
    const std::vector<std::string> texts = {"Æblegård Straße", "Þórður Ærø", "Nuß-Nougat Crème"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "new file");
        std::filesystem::path path;
        std::unique_ptr<Database> db;
        if (c.file) {
            path = testpaths::copyFixture(c.file);
            auto opened = Database::open(path.string());
            ASSERT_TRUE(opened) << opened.status().toString();
            db = std::move(*opened);
        } else {
            path = testpaths::scratch("doubleletters") / "new.mdb";
            auto created = Database::create(path.string());
            ASSERT_TRUE(created) << created.status().toString();
            db = std::move(*created);
            TableSpec spec;
            spec.name = c.table;
            spec.columns = {{"CODICEPRO", ColumnType::Text, 10}, {c.column, ColumnType::Text, 60}};
            spec.indexes = {{c.index, {{c.column, true}}}};
            ASSERT_TRUE(db->createTable(spec));
        }
        auto table = db->table(c.table);
        ASSERT_TRUE(table) << table.status().toString();
        Table& t = **table;
        const int col = t.def().findColumn(c.column);
        int indexNumber = -1;
        for (const IndexDef& d : t.def().indexes)
            if (d.name == c.index) indexNumber = d.number;
        ASSERT_GE(indexNumber, 0);
        std::vector<std::pair<RowId, std::string>> expected;
        auto cursor = t.scan();
        ASSERT_TRUE(cursor);
        while (*(*cursor)->next())
            if ((*cursor)->row()[size_t(col)].isText())
                expected.emplace_back((*cursor)->rowId(), (*cursor)->row()[size_t(col)].asText());
        for (size_t i = 0; i < texts.size(); ++i) {
            NewRow r(t.def().columns.size());
            r[size_t(col)] = Value(texts[i]);
            if (t.def().columns[0].type == ColumnType::Text && col != 0) r[0] = Value("X" + std::to_string(i));
            auto id = t.insert(r);
            ASSERT_TRUE(id) << id.status().toString();
            expected.emplace_back(*id, texts[i]);
        }
        for (const auto& [id, text] : expected) {
            auto found = t.seekEqual(indexNumber, {Value(text)});
            ASSERT_TRUE(found) << found.status().toString();
            EXPECT_NE(std::find(found->begin(), found->end(), id), found->end()) << text;
        }
        for (const std::string& p : problems(*db)) ADD_FAILURE() << p;
    }
}

// Every indexed table of every fixture takes a change through each of its indexes: a row goes and comes back with
// the same values, then a second row is rewritten as it is. The whole file still passes the check.
TEST_P(FixtureCheck, ChangesThroughEngineWrittenIndexesLeaveTheFileSound) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture(GetParam());
    OpenOptions options;
    options.password = testpaths::fixturePassword(GetParam());
    auto db = Database::open(path.string(), options);
    ASSERT_TRUE(db) << db.status().toString();
    auto names = (*db)->tableNames();
    ASSERT_TRUE(names);
    for (const std::string& name : *names) {
        SCOPED_TRACE(name);
        auto table = (*db)->table(name);
        ASSERT_TRUE(table) << table.status().toString();
        Table& t = **table;
        if (t.def().indexes.empty()) continue;
        std::vector<std::pair<RowId, Row>> rows;
        auto cursor = t.scan();
        ASSERT_TRUE(cursor);
        while (*(*cursor)->next() && rows.size() < 2) rows.emplace_back((*cursor)->rowId(), (*cursor)->row());
        if (rows.empty()) continue;
        Status gone = t.remove(rows[0].first);
        if (gone.engineError() == 3200) continue;  // other rows refer to it
        ASSERT_TRUE(gone) << gone.toString();
        auto back = t.insert(NewRow(rows[0].second.begin(), rows[0].second.end()));
        ASSERT_TRUE(back) << back.status().toString();
        if (rows.size() > 1) {
            Status same = t.update(rows[1].first, rows[1].second);
            ASSERT_TRUE(same) << same.toString();
        }
    }
    ASSERT_TRUE((*db)->flush());
    for (const std::string& p : problems(**db)) ADD_FAILURE() << p;
}
