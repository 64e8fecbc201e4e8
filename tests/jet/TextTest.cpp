// Text decoding: Jet 4 UCS-2 and its compressed form, Jet 3 code pages, name comparison.
#include <gtest/gtest.h>

#include "jet/Jet.h"
#include "jet/Text.h"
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
    EXPECT_EQ(jet4({'A', 0, 0xE8, 0, 0xAC, 0x20}), "A\xC3\xA8\xE2\x82\xAC");       // "Aè€"
    EXPECT_EQ(jet4({0xFF, 0xFE, 'a', 'b', 'c'}), "abc");                        // compressed only
    EXPECT_EQ(jet4({0xFF, 0xFE, 'a', 0, 0xAC, 0x20, 0, 'b'}), "a\xE2\x82\xAC" "b");  // a run of two-byte characters
    EXPECT_EQ(jet4({0xFF, 0xFE, 'a', 0, 0xAC}), "a");                           // half a character is dropped
    EXPECT_EQ(jet4({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80");               // surrogate pair
    EXPECT_EQ(jet4({0x00, 0xD8}), "\xEF\xBF\xBD");                              // lone surrogate
}

TEST(Text, Jet3CodePages) {
    EXPECT_EQ(cp({'a', 0x80, 0xE9, 0x9F}, 1252), "a\xE2\x82\xAC\xC3\xA9\xC5\xB8");  // a€éŸ
    EXPECT_EQ(cp({0x81}, 1252), "\xC2\x81");                                      // unassigned: kept as U+0081
    EXPECT_EQ(cp({0xB1, 0xE0, 0xC2, 0xEB}, 936), "\xE7\xBC\x96\xE7\xA0\x81");        // 编码
    EXPECT_EQ(cp({'x', 0xB1}, 936), "x\xEF\xBF\xBD");                              // truncated double byte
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

}  // namespace
