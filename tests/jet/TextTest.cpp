// Text decoding: Jet 4 UCS-2 and its compressed form, Jet 3 code pages, name comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "WriteSupport.h"
#include "jet/Jet.h"
#include "jet/row/Text.h"
#include "support/TestPaths.h"

namespace {

std::string jet4(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> b(bytes);
    std::string out;
    jet::jet4TextToUtf8(jet::ByteView(b.data(), b.size()), out);
    return out;
}

std::string cp(std::initializer_list<uint8_t> bytes, uint16_t codePage) {
    std::vector<uint8_t> b(bytes);
    std::string out;
    jet::codePageToUtf8(jet::ByteView(b.data(), b.size()), codePage, out);
    return out;
}

TEST(Text, Jet4PlainAndCompressed) {
    EXPECT_EQ(jet4({'A', 0, 0xE8, 0, 0xAC, 0x20}), "A\xC3\xA8\xE2\x82\xAC");  // "Aè€"
    EXPECT_EQ(jet4({0xFF, 0xFE, 'a', 'b', 'c'}), "abc");                      // compressed only
    EXPECT_EQ(jet4({0xFF, 0xFE, 'a', 0, 0xAC, 0x20, 0, 'b'}),
              "a\xE2\x82\xAC"
              "b");                                                 // a run of two-byte characters
    EXPECT_EQ(jet4({0xFF, 0xFE, 'a', 0, 0xAC}), "a");               // half a character is dropped
    EXPECT_EQ(jet4({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80");  // surrogate pair
    EXPECT_EQ(jet4({0x00, 0xD8}), "\xEF\xBF\xBD");                  // lone surrogate
}

TEST(Text, Jet3CodePages) {
    EXPECT_EQ(cp({'a', 0x80, 0xE9, 0x9F}, 1252), "a\xE2\x82\xAC\xC3\xA9\xC5\xB8");  // a€éŸ
    EXPECT_EQ(cp({0x81}, 1252), "\xC2\x81");                                        // unassigned: kept as U+0081
    EXPECT_EQ(cp({0xB1, 0xE0, 0xC2, 0xEB}, 936), "\xE7\xBC\x96\xE7\xA0\x81");       // 编码
    EXPECT_EQ(cp({'x', 0xB1}, 936), "x\xEF\xBF\xBD");                               // truncated double byte
    EXPECT_EQ(jet::utf8ToUcs2("a\xE2\x82\xAC"), std::string("a\0\xAC\x20", 4));
}

TEST(Text, NamesMatchWithoutRegardToCase) {
    EXPECT_TRUE(jet::sameName("VLX_art", "vlx_ART"));
    EXPECT_TRUE(jet::sameName("Umsätze", "UMSÄTZE"));
    EXPECT_FALSE(jet::sameName("Umsätze", "Umsatze"));
    EXPECT_FALSE(jet::sameName("abc", "abcd"));
}

// A Jet 3 file written on a Chinese system: the header says 1252, the bytes are GBK. The default reading follows
// the header; the machine's code page can be given.
TEST(Text, Jet3FileFromAnotherCodePage) {
    VORLIX_NEEDS_FIXTURES();
    auto read = [](uint16_t codePage) {
        jet::OpenOptions o;
        o.readOnly = true;
        o.textCodePage = codePage;
        auto db = jet::Database::open(testpaths::fixture("jet3_charset_gbk.mdb").string(), o);
        EXPECT_TRUE(db.isOk());
        auto t = (*db)->table("table1");
        auto cur = (*t)->scan();
        EXPECT_TRUE((*cur)->next().value());
        return (*cur)->row()[1].asText();
    };
    EXPECT_EQ(read(936), "GBK\xE7\xBC\x96\xE7\xA0\x81");
    EXPECT_EQ(read(0), "GBK\xC2\xB1\xC3\xA0\xC3\x82\xC3\xAB");  // as cp1252: GBK±àÂë
}

// Text to a code page: every character kept or the text refused, never a silent substitute.
TEST(Text, EncodesIntoTheCodePageOrRefuses) {
    struct Case {
        const char* utf8;
        uint16_t codePage;
        std::vector<uint8_t> bytes;  // empty: refused with 3421
    };
    const Case cases[] = {
        {"perch\xC3\xA9 citt\xC3\xA0 \xE2\x82\xAC\xC5\xB8",
         1252,
         {'p', 'e', 'r', 'c', 'h', 0xE9, ' ', 'c', 'i', 't', 't', 0xE0, ' ', 0x80, 0x9F}},
        {"\xC2\x81", 0, {0x81}},  // read back as U+0081, written as it came
        {"GBK\xE7\xBC\x96\xE7\xA0\x81", 936, {'G', 'B', 'K', 0xB1, 0xE0, 0xC2, 0xEB}},  // GBK编码
        {"\xE7\xBC\x96", 1252, {}},                                                     // 编 is not in 1252
        {"a\xC5\x91", 1252, {}},                                                        // ő is not in 1252
        {"\xE0\xB8\x81", 936, {}},                                                      // Thai ก is not in GBK
        {"a\xF0\x9F\x98\x80", 936, {}},                                                 // nor is an emoji
        {"a\xC3", 1252, {}},                                                            // truncated UTF-8
        {"\xED\xA0\x80", 1252, {}},                                                     // an encoded surrogate
    };
    for (const Case& c : cases) {
        auto r = jet::utf8ToCodePage(c.utf8, c.codePage);
        if (c.bytes.empty()) {
            ASSERT_FALSE(r.isOk()) << c.utf8;
            EXPECT_EQ(r.status().engineError(), 3421) << c.utf8;
        } else {
            ASSERT_TRUE(r.isOk()) << c.utf8 << ": " << r.status().toString();
            EXPECT_EQ(*r, jet::Bytes(c.bytes)) << c.utf8;
            std::string back;
            jet::codePageToUtf8(jet::ByteView(r->data(), r->size()), c.codePage, back);
            EXPECT_EQ(back, c.utf8);
        }
    }
    auto named = jet::utf8ToCodePage("x\xC5\x91", 1252);
    ASSERT_FALSE(named.isOk());
    EXPECT_NE(named.status().message().find("U+0151"), std::string::npos) << named.status().message();
}

namespace {

std::vector<std::vector<std::string>> exportIn(const std::filesystem::path& file, const std::string& table,
                                               const char* charset) {
    ::setenv("MDB_JET3_CHARSET", charset, 1);
    auto rows = writetest::mdbExport(file, table);
    ::unsetenv("MDB_JET3_CHARSET");
    return rows;
}

}  // namespace

// A Jet 3 file read in code page 936 is written in 936 too: its rows, its index keys (two Chinese words must not
// collide in a unique index) and the byte length of its text columns; a character GBK lacks is refused and nothing
// is written.
TEST(Text, Jet3WritesInTheCodePageItIsReadIn) {
    VORLIX_NEEDS_FIXTURES();
    const auto path = testpaths::copyFixture("jet3_charset_gbk.mdb");
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";   // 中文
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
    jet::OpenOptions o;
    o.textCodePage = 936;
    {
        auto db = jet::Database::open(path.string(), o);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        jet::TableSpec spec{
            "words", {{"word", jet::ColumnType::Text, 10}}, {{"byWord", {{"word", true}}, false, true}}};
        auto words = (*db)->createTable(spec);
        ASSERT_TRUE(words.isOk()) << words.status().toString();
        for (const std::string& w : {chinese, japanese, std::string("GBK") + chinese})
            ASSERT_TRUE((*words)->insert(jet::NewRow{jet::Value(w)}).isOk()) << w;
        EXPECT_EQ((*words)->insert(jet::NewRow{jet::Value(chinese)}).status().engineError(), 3022);

        jet::Table* t = writetest::tableOf(**db, "table1");
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->insert(jet::NewRow{jet::Value(), jet::Value(chinese + "abc")}).isOk());
        struct Refused {
            std::string text;
            int error;
        };
        for (const Refused& r : {Refused{"\xE0\xB8\x81", 3421},                  // Thai ก
                                 Refused{chinese + chinese + chinese, 3163}}) {  // 12 bytes in a 10-byte column
            auto id = t->insert(jet::NewRow{jet::Value(), jet::Value(r.text)});
            ASSERT_FALSE(id.isOk());
            EXPECT_EQ(id.status().engineError(), r.error) << r.text;
        }
        ASSERT_TRUE((*db)->flush().isOk());
        EXPECT_TRUE((*db)->check()->ok());
    }
    auto db = jet::Database::open(path.string(), o);
    ASSERT_TRUE(db.isOk());
    jet::Table* t = writetest::tableOf(**db, "table1");
    auto rows = writetest::readAll(*t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1].asText(), chinese + "abc");
    jet::Table* words = writetest::tableOf(**db, "words");
    auto found = words->seekEqual(words->def().indexes[0].number, {jet::Value(japanese)});
    ASSERT_TRUE(found.isOk());
    EXPECT_EQ(found->size(), 1u);

    auto exported = exportIn(path, "table1", "CP936");
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0][1], "GBK\xE7\xBC\x96\xE7\xA0\x81");  // the engine's own row
    EXPECT_EQ(exported[1][1], chinese + "abc");
    auto exportedWords = exportIn(path, "words", "CP936");
    ASSERT_EQ(exportedWords.size(), 3u);
    EXPECT_EQ(exportedWords[1][0], japanese);
}

// Italian text in a Jet 3 file of code page 1252, new or the engine's, reads back the same everywhere; a character
// 1252 lacks is refused.
TEST(Text, Jet3ItalianTextRoundTrips) {
    const std::string italian = "Perch\xC3\xA9 la citt\xC3\xA0 \xC3\xA8 pi\xC3\xB9 bella: \xE2\x82\xAC 5";
    const auto path = testpaths::scratch("italian") / "new.mdb";
    jet::CreateOptions c;
    c.version = jet::JetVersion::Jet3;
    {
        auto db = jet::Database::create(path.string(), c);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        jet::TableSpec spec{"testi", {{"testo", jet::ColumnType::Text, 50}, {"nota", jet::ColumnType::Memo}}, {}};
        auto t = (*db)->createTable(spec);
        ASSERT_TRUE(t.isOk()) << t.status().toString();
        ASSERT_TRUE((*t)->insert(jet::NewRow{jet::Value(italian), jet::Value(italian + italian)}).isOk());
        auto bad = (*t)->insert(jet::NewRow{jet::Value("Erd\xC5\x91s"), jet::Value()});  // ő
        ASSERT_FALSE(bad.isOk());
        EXPECT_EQ(bad.status().engineError(), 3421);
        // Names are held in 1252 too.
        jet::TableSpec badName{"Erd\xC5\x91s", {{"testo", jet::ColumnType::Text, 50}}, {}};
        EXPECT_EQ((*db)->createTable(badName).status().engineError(), 3125);
        EXPECT_EQ((*t)->addColumn({"Erd\xC5\x91s", jet::ColumnType::Text, 10}).engineError(), 3125);
        EXPECT_TRUE((*t)->addColumn({"citt\xC3\xA0", jet::ColumnType::Text, 10}).isOk());
        // So are column properties: a default value 1252 cannot hold is refused, one it can is kept.
        jet::ColumnSpec badDefault{"autore", jet::ColumnType::Text, 20};
        badDefault.defaultValue = "\"Erd\xC5\x91s\"";
        EXPECT_EQ((*t)->addColumn(badDefault).engineError(), 3421);
        jet::ColumnSpec goodDefault{"luogo", jet::ColumnType::Text, 20};
        goodDefault.defaultValue = "\"Forl\xC3\xAC\"";
        ASSERT_TRUE((*t)->addColumn(goodDefault).isOk());
        ASSERT_TRUE((*t)->insert(jet::NewRow{jet::Value("x"), jet::Value()}).isOk());
        ASSERT_TRUE((*db)->flush().isOk());
    }
    auto db = writetest::openDb(path, true);
    ASSERT_TRUE(db);
    auto rows = writetest::readAll(*writetest::tableOf(*db, "testi"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].asText(), italian);
    EXPECT_EQ(rows[1].back().asText(), "Forl\xC3\xAC");
    const auto& columns = writetest::tableOf(*db, "testi")->def().columns;
    EXPECT_TRUE(std::none_of(columns.begin(), columns.end(), [](const auto& c) { return c.name == "autore"; }));
    auto exported = writetest::mdbExport(path, "testi");
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0][0], italian);
    EXPECT_EQ(exported[0][1], italian + italian);
}

// Names are written in the code page the file's names are read in: a Jet 3 file read in 936 takes Chinese names
// and Latin ones that GBK holds, and refuses, before writing anything, a name GBK cannot hold.
TEST(Text, Jet3NamesAreWrittenInTheCodePageTheyAreReadIn) {
    VORLIX_NEEDS_FIXTURES();
    const auto path = testpaths::copyFixture("jet3_charset_gbk.mdb");
    const std::string table = "\xE8\xAF\x8D\xE8\xAF\xAD";  // 词语
    const std::string column = "citt\xC3\xA0";             // città
    jet::OpenOptions o;
    o.textCodePage = 936;
    {
        auto db = jet::Database::open(path.string(), o);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        const auto before = (*db)->tableNames();
        ASSERT_TRUE(before.isOk());
        jet::TableSpec thai{"\xE0\xB8\x81", {{"x", jet::ColumnType::Text, 10}}, {}};  // ก
        EXPECT_EQ((*db)->createTable(thai).status().engineError(), 3125);
        EXPECT_EQ((*db)->tableNames()->size(), before->size());
        auto t = (*db)->createTable({table, {{column, jet::ColumnType::Text, 10}}, {}});
        ASSERT_TRUE(t.isOk()) << t.status().toString();
        EXPECT_EQ((*t)->addColumn({"\xE0\xB8\x81", jet::ColumnType::Long}).engineError(), 3125);
        ASSERT_TRUE((*t)->insert(jet::NewRow{jet::Value(table)}).isOk());
        ASSERT_TRUE((*db)->flush().isOk());
    }
    auto db = jet::Database::open(path.string(), o);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    jet::Table* t = writetest::tableOf(**db, table);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->def().columns.size(), 1u);
    EXPECT_EQ(t->def().columns[0].name, column);
    EXPECT_EQ(writetest::readAll(*t).at(0).at(0).asText(), table);
    EXPECT_TRUE((*db)->check()->ok());
}

// Text that is not UTF-8 is never stored altered: a value, a name and a password are refused before anything is
// written.
TEST(Text, InvalidUtf8IsRefused) {
    const std::string bad =
        "ab\xFF"
        "c";
    const auto dir = testpaths::scratch("utf8");
    jet::CreateOptions c;
    c.password = bad;
    EXPECT_EQ(jet::Database::create((dir / "pw.mdb").string(), c).status().engineError(), 3031);
    EXPECT_FALSE(std::filesystem::exists(dir / "pw.mdb"));
    for (jet::JetVersion v : {jet::JetVersion::Jet4, jet::JetVersion::Jet3}) {
        c = {};
        c.version = v;
        const auto path = dir / (v == jet::JetVersion::Jet4 ? "four.mdb" : "three.mdb");
        auto db = jet::Database::create(path.string(), c);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        EXPECT_EQ((*db)->createTable({bad, {{"x", jet::ColumnType::Text, 10}}, {}}).status().engineError(), 3125);
        auto t = (*db)->createTable({"t", {{"x", jet::ColumnType::Text, 10}, {"m", jet::ColumnType::Memo}}, {}});
        ASSERT_TRUE(t.isOk()) << t.status().toString();
        EXPECT_EQ((*t)->addColumn({bad, jet::ColumnType::Long}).engineError(), 3125);
        EXPECT_EQ((*t)->insert(jet::NewRow{jet::Value(bad), jet::Value()}).status().engineError(), 3421);
        EXPECT_EQ((*t)->insert(jet::NewRow{jet::Value(), jet::Value(bad)}).status().engineError(), 3421);
        EXPECT_TRUE(writetest::readAll(**t).empty());
        EXPECT_EQ((*t)->def().columns.size(), 2u);
    }
}

}  // namespace
