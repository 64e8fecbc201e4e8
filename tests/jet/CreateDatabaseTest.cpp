// New database files, checked with the independent readers and against empty files the real engine wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "jet/schema/DatabaseCreator.h"
#include "support/TestPaths.h"
#include "tests/jet/ExternalReaders.h"

namespace {

using jet::CreateOptions;
using jet::JetVersion;

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos) end = s.size();
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::filesystem::path newDatabase(JetVersion v, const std::string& password = "") {
    auto path = testpaths::scratch("create") / "new.mdb";
    CreateOptions o;
    o.version = v;
    o.password = password;
    auto st = jet::writeNewDatabase(path.string(), o);
    EXPECT_TRUE(st.isOk()) << st.toString();
    return path;
}

struct EngineTemplate {
    JetVersion version;
    const char* fixture;
};

class CreateDatabase : public ::testing::TestWithParam<EngineTemplate> {};

// Same system tables, with the same columns and types, as an empty file of the real engine.
TEST_P(CreateDatabase, SystemTablesMatchTheEngineFile) {
    VORLIX_NEEDS_FIXTURES();
    const auto ours = newDatabase(GetParam().version);
    const auto theirs = testpaths::fixture(GetParam().fixture);

    auto ourTables = lines(external::mdbTables(ours, true).text);
    auto userTables = lines(external::mdbTables(theirs, false).text);
    std::vector<std::string> theirTables;
    for (const auto& t : lines(external::mdbTables(theirs, true).text))
        if (std::find(userTables.begin(), userTables.end(), t) == userTables.end()) theirTables.push_back(t);
    ASSERT_FALSE(theirTables.empty());
    std::sort(ourTables.begin(), ourTables.end());
    std::sort(theirTables.begin(), theirTables.end());
    EXPECT_EQ(ourTables, theirTables);
    EXPECT_TRUE(lines(external::mdbTables(ours, false).text).empty());

    for (const auto& t : theirTables) {
        auto mine = external::mdbSchema(ours, t);
        EXPECT_EQ(mine.exitCode, 0) << t;
        EXPECT_EQ(mine.text, external::mdbSchema(theirs, t).text) << t;
    }
}

// Both readers walk the catalog rows; the header carries the password and the creation date.
TEST_P(CreateDatabase, CatalogAndHeaderReadBack) {
    const auto path = newDatabase(GetParam().version, "ZUPE");

    auto exported = external::mdbExport(path, "MSysObjects");
    ASSERT_EQ(exported.exitCode, 0);
    auto rows = lines(exported.text);
    ASSERT_GT(rows.size(), 8u);
    auto has = [&](const std::string& needle) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(needle) != r.npos; });
    };
    EXPECT_TRUE(has("2,251658241,\"MSysObjects\",1,"));
    EXPECT_TRUE(has("251658241,251658240,\"Tables\",3,"));
    EXPECT_TRUE(has("268435456,251658242,\"MSysDb\",2,"));

    auto json = external::mdbReader(path, "--password ZUPE --system MSysObjects MSysRelationships").text;
    EXPECT_NE(json.find("\"password\":\"ZUPE\""), std::string::npos) << json.substr(0, 300);
    EXPECT_NE(json.find("\"rowCount\":" + std::to_string(rows.size() - 1)), std::string::npos);
    EXPECT_NE(json.find("\"Name\":\"Relationships\""), std::string::npos);
    EXPECT_NE(json.find("\"MSysRelationships\":{\"rowCount\":0"), std::string::npos);
}

// The engine opens what it created: header facts, the password, the system tables and their rows.
TEST_P(CreateDatabase, EngineOpensItWithItsPassword) {
    const auto path = testpaths::scratch("engine") / "new.mdb";
    CreateOptions o;
    o.version = GetParam().version;
    o.password = "ZUPE";
    auto db = jet::Database::create(path.string(), o);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    const auto& info = (*db)->info();
    EXPECT_EQ(info.version, o.version);
    EXPECT_EQ(info.pageSize, o.version == JetVersion::Jet4 ? 4096u : 2048u);
    EXPECT_EQ(info.pageCount, std::filesystem::file_size(path) / info.pageSize);
    EXPECT_EQ(info.sortOrder, 1033);
    EXPECT_TRUE(info.hasPassword);
    EXPECT_FALSE(info.encoded);
    auto names = (*db)->tableNames(true);
    ASSERT_TRUE(names.isOk());
    EXPECT_TRUE(std::find(names->begin(), names->end(), "MSysRelationships") != names->end());
    EXPECT_TRUE((*db)->tableNames(false)->empty());
    auto objects = (*db)->table("msysobjects");
    ASSERT_TRUE(objects.isOk());
    auto cursor = (*objects)->scan();
    ASSERT_TRUE(cursor.isOk());
    size_t rows = 0;
    while (*(*cursor)->next()) ++rows;
    EXPECT_EQ(rows, (*objects)->def().rowCount);
    EXPECT_GT(rows, 10u);
    db->reset();

    jet::OpenOptions wrong;
    wrong.password = "zupe";
    EXPECT_EQ(jet::Database::open(path.string(), wrong).status().engineError(), 3031);
    EXPECT_EQ(jet::Database::create(path.string(), o).status().engineError(), 3204);
}

// Access-control entries of a file, by object name: (object, SID in hex, rights, inheritable).
using Ace = std::tuple<std::string, std::string, int64_t, bool>;

std::string hex(const jet::Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (uint8_t x : b) out += std::string{d[x >> 4], d[x & 15]};
    return out;
}

std::vector<jet::Row> rowsOf(jet::Database& db, const char* table) {
    std::vector<jet::Row> rows;
    auto t = db.table(table);
    EXPECT_TRUE(t.isOk()) << t.status().toString();
    if (!t.isOk()) return rows;
    auto c = (*t)->scan();
    while (c.isOk() && *(*c)->next()) rows.push_back((*c)->row());
    return rows;
}

struct Access {
    std::map<std::string, std::string> owners;  // object name -> owner SID in hex
    std::multiset<Ace> aces;
};

Access accessOf(const std::filesystem::path& file) {
    Access out;
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(file.string(), o);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    if (!db.isOk()) return out;
    std::map<int64_t, std::string> names;
    for (const auto& r : rowsOf(**db, "MSysObjects")) {  // Id, ParentId, Name, Type, DateCreate, DateUpdate, Owner
        names[r[0].asInt()] = r[2].asText();
        out.owners[r[2].asText()] = r[6].isBytes() ? hex(r[6].asBytes()) : "";
    }
    for (const auto& r : rowsOf(**db, "MSysACEs"))  // ObjectId, SID, ACM, FInheritable
        out.aces.insert(
            {names.count(r[0].asInt()) ? names[r[0].asInt()] : "?", hex(r[1].asBytes()), r[2].asInt(), r[3].asBool()});
    return out;
}

// The owners and access-control entries of the engine's empty file, object by object (the front end's documents
// and the template's user tables, which we do not make, aside).
TEST_P(CreateDatabase, AccessControlMatchesTheEngineFile) {
    VORLIX_NEEDS_FIXTURES();
    const Access ours = accessOf(newDatabase(GetParam().version));
    const Access theirs = accessOf(testpaths::fixture(GetParam().fixture));
    ASSERT_FALSE(theirs.aces.empty());
    std::multiset<Ace> expected;
    for (const Ace& a : theirs.aces)
        if (ours.owners.count(std::get<0>(a))) expected.insert(a);
    EXPECT_EQ(ours.aces, expected);
    EXPECT_GT(expected.size(), 40u);
    for (const auto& [name, owner] : ours.owners) {
        ASSERT_TRUE(theirs.owners.count(name)) << name;
        EXPECT_EQ(owner, theirs.owners.at(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CreateDatabase,
                         ::testing::Values(EngineTemplate{JetVersion::Jet4, "jet4_empty_v2000.mdb"},
                                           EngineTemplate{JetVersion::Jet3, "jet3_empty_template.mdb"}),
                         [](const auto& info) { return info.param.version == JetVersion::Jet4 ? "Jet4" : "Jet3"; });

TEST(CreateDatabaseErrors, ExistingFileAndLongPasswordAreRefusedWithoutWriting) {
    const auto dir = testpaths::scratch("exists");
    const auto path = dir / "keep.mdb";
    { std::ofstream(path) << "precious"; }
    auto st = jet::writeNewDatabase(path.string(), {});
    EXPECT_EQ(st.engineError(), 3204);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");

    CreateOptions o;
    o.version = JetVersion::Jet3;
    o.password = std::string(21, 'x');
    const auto other = dir / "other.mdb";
    EXPECT_EQ(jet::writeNewDatabase(other.string(), o).engineError(), 3031);
    EXPECT_FALSE(std::filesystem::exists(other));
    o.password = "Zu\xC5\x82";  // "ł" is not in code page 1252, where Jet 3 keeps the password
    EXPECT_EQ(jet::writeNewDatabase(other.string(), o).engineError(), 3031);
    EXPECT_FALSE(std::filesystem::exists(other));
    o.password = std::string(20, 'x');  // 20 characters fit
    EXPECT_TRUE(jet::writeNewDatabase(other.string(), o).isOk());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // no temporary left behind
}

// A table created in a file gets the owner and the entries the engine gave the tables it created there: the
// Tables container's inheritable entries, the creator's excepted. The fixtures come from other workgroups than the
// empty files (other administrators' groups, other masks of the built-in accounts).
TEST(CreateTableAccess, NewTablesGetTheEntriesTheEngineGivesThem) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* fixture;  // nullptr: a new file of the version
        JetVersion version;
        const char* engineTable;  // a table the engine created in the fixture, or in the version's empty file
    };
    const Case cases[] = {
        {"jet4_index_fk_v2000.mdb", JetVersion::Jet4, "Table1"},
        {"jet4_numeric_v2000.mdb", JetVersion::Jet4, "test"},
        {"jet3_index_fk.mdb", JetVersion::Jet3, "Table1"},
        {nullptr, JetVersion::Jet3, "table1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "new Jet 3 file");
        const auto path = c.fixture ? testpaths::copyFixture(c.fixture) : newDatabase(c.version);
        {
            auto db = jet::Database::open(path.string());
            ASSERT_TRUE(db.isOk()) << db.status().toString();
            jet::TableSpec spec{"VLX_art", {{"CODICE", jet::ColumnType::Text, 20}}, {}};
            ASSERT_TRUE((*db)->createTable(spec).isOk());
            ASSERT_TRUE((*db)->flush().isOk());
            auto report = (*db)->check();
            ASSERT_TRUE(report.isOk());
            EXPECT_TRUE(report->ok()) << report->problems.front();
        }
        const Access ours = accessOf(path);
        const Access engine = accessOf(c.fixture ? path : testpaths::fixture("jet3_empty_template.mdb"));
        EXPECT_EQ(ours.owners.at("VLX_art"), engine.owners.at(c.engineTable));
        std::multiset<Ace> got, expected;
        for (const Ace& a : ours.aces)
            if (std::get<0>(a) == "VLX_art") got.insert({"", std::get<1>(a), std::get<2>(a), std::get<3>(a)});
        for (const Ace& a : engine.aces)
            if (std::get<0>(a) == c.engineTable) expected.insert({"", std::get<1>(a), std::get<2>(a), std::get<3>(a)});
        EXPECT_EQ(got.size(), 3u);
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
