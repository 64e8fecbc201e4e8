#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "archive/ArchiveDatabase.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using jet::Value;

namespace {

// Texts that sort apart or together only by the database's text order: case, accents, letters that sort as two,
// punctuation, digits, the empty text and Null.
const std::vector<Value> kTexts = {Value(),       Value("abc"),   Value("ABC"),   Value("Abc"),    Value("àbc"),
                                   Value("abd"),  Value("Àbc"),   Value("ábc"),   Value("zeta"),   Value("Zeta"),
                                   Value("être"), Value("etre"),  Value("Etre"),  Value("straße"), Value("strasse"),
                                   Value("Æsir"), Value("aesir"), Value("co-op"), Value("coop"),   Value("a b"),
                                   Value("ab"),   Value("10"),    Value("9"),     Value(""),       Value("Ñandú")};
// Texts that differ only in trailing blanks, which index keys leave out.
const std::vector<Value> kBlanks = {Value("ab "), Value("ab"), Value(),      Value("AB  "), Value("   "),
                                    Value(""),    Value("a"),  Value("ab!"), Value("AB"),   Value(" ab")};

// Tables with the same rows in the same natural order: Senza has no index, so every ordered statement on it is
// answered by the sort; Con has indexes on T, L (descending) and both columns; Parte has an index on T and L, and
// one on L that leaves out Nulls. Spazi and SpaziSenza hold texts that differ in trailing blanks, with and without
// the indexes of Con.
class IndexOrderTest : public ::testing::TestWithParam<jet::JetVersion> {
protected:
    void SetUp() override {
        m_dir = testpaths::scratch(GetParam() == jet::JetVersion::Jet3 ? "jet3" : "jet4");
        jet::CreateOptions co;
        co.version = GetParam();
        auto db = jet::Database::create((m_dir / "ORDINE.MDB").string(), co);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        for (const std::string name : {"Con", "Senza", "Parte", "Spazi", "SpaziSenza"}) {
            const std::vector<Value>& texts = name.rfind("Spazi", 0) == 0 ? kBlanks : kTexts;
            jet::TableSpec spec;
            spec.name = name;
            spec.columns = {{"N", jet::ColumnType::Long},
                            {"T", jet::ColumnType::Text, 30, false, false, true},
                            {"L", jet::ColumnType::Long}};
            if (spec.name == "Con" || spec.name == "Spazi")
                spec.indexes = {{"T", {{"T", true}}},
                                {"L", {{"L", false}}},
                                {"TL", {{"T", true}, {"L", true}}},
                                {"LT", {{"L", true}, {"T", false}}}};
            if (spec.name == "Parte")
                spec.indexes = {{"TL", {{"T", true}, {"L", true}}}, {"LN", {{"L", true}}, false, false, true}};
            auto t = (*db)->createTable(spec);
            ASSERT_TRUE(t.isOk()) << t.status().toString();
            // Equal texts and equal numbers land far apart and out of order, so ties have a natural order to keep.
            for (int n = 0; n < 600; ++n) {
                const size_t pick = static_cast<size_t>(n * 7) % texts.size();
                const Value l = n % 11 == 0 ? Value() : Value(int64_t{(n * 5) % 13 - 4});
                auto r = (*t)->insert({Value(int64_t{n}), texts[pick], l});
                ASSERT_TRUE(r.isOk()) << r.status().toString();
            }
        }
        m_db = std::dynamic_pointer_cast<archive::ArchiveDatabase>(archive::Engine::instance().adopt(std::move(*db)));
        ASSERT_TRUE(m_db);
    }
    void TearDown() override {
        if (m_db) m_db->close();
        m_db.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::vector<int64_t> numbers(const std::string& table, const std::string& rest) {
        auto rs = m_db->openRecordset(" SELECT * FROM " + table + rest);
        std::vector<int64_t> out;
        while (!rs->eof()) {
            out.push_back(rs->field("N").asInt());
            rs->moveNext();
        }
        return out;
    }

    fs::path m_dir;
    std::shared_ptr<archive::ArchiveDatabase> m_db;
};

}  // namespace

TEST_P(IndexOrderTest, IndexOrderGivesTheRowsTheSortGives) {
    struct Case {
        std::string table;
        std::string rest;
        std::optional<bool> byIndex;  // an index of the table gives the order; unset: either way
    };
    const std::vector<Case> cases = {
        {"Con", " ORDER BY T", true},
        {"Con", " ORDER BY t DESC", true},
        {"Con", " ORDER BY L", true},
        {"Con", " ORDER BY L DESC", true},
        {"Con", " ORDER BY T, L", true},
        {"Con", " ORDER BY T DESC, L DESC", true},
        {"Con", " ORDER BY L, T DESC", true},
        {"Con", " ORDER BY T, L DESC", false},
        {"Con", " ORDER BY N", false},
        {"Con", " WHERE L > 2 ORDER BY T", true},
        {"Con", " WHERE T <> \"abc\" AND L IS NOT NULL ORDER BY L DESC", true},
        {"Con", " WHERE L IS NULL OR T >= \"e\" ORDER BY T DESC, L DESC", true},
        {"Con", " WHERE T = \"zeta\" ORDER BY L", false},  // answered through the index on T, then sorted
        {"Con", " WHERE N < 0 ORDER BY T", false},         // nothing to order
        {"Parte", " ORDER BY T", true},                    // the leading column of TL; ties in T keep the natural order
        {"Parte", " ORDER BY T DESC", true},
        {"Parte", " ORDER BY L", false},  // LN lacks the rows whose L is Null
        {"Parte", " WHERE L > 0 ORDER BY L DESC", false},
        {"Spazi", " ORDER BY T", {}},
        {"Spazi", " ORDER BY T DESC, L DESC", {}},
        {"Spazi", " WHERE L <> 3 ORDER BY T, L", {}},
    };
    for (const Case& c : cases) {
        const std::vector<int64_t> sorted = numbers(c.table == "Spazi" ? "SpaziSenza" : "Senza", c.rest);
        const long before = m_db->indexOrderedSelects();
        EXPECT_EQ(numbers(c.table, c.rest), sorted) << c.table << c.rest;
        if (c.byIndex) {
            EXPECT_EQ(m_db->indexOrderedSelects() - before, *c.byIndex ? 1 : 0) << c.table << c.rest;
        }
    }
}

// Changes made through the record set (and so the index entries they move) are seen by the next ordered select.
TEST_P(IndexOrderTest, OrderFollowsChangedRows) {
    for (const char* table : {"Con", "Senza"}) {
        auto rs = m_db->openRecordset(std::string(" SELECT * FROM ") + table + " WHERE N < 40");
        while (!rs->eof()) {
            rs->edit();
            rs->setField("T", Value("ZZ" + std::to_string(rs->field("N").asInt() % 3)));
            rs->update();
            rs->moveNext();
        }
        m_db->execute(std::string(" DELETE FROM ") + table + " WHERE N > 500");
    }
    EXPECT_EQ(numbers("Con", " ORDER BY T DESC"), numbers("Senza", " ORDER BY T DESC"));
    EXPECT_EQ(numbers("Con", " ORDER BY T, L"), numbers("Senza", " ORDER BY T, L"));
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexOrderTest, ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         [](const auto& info) { return info.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4"; });
