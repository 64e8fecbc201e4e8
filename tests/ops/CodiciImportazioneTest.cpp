// New codes for producers, schools, subjects and books, against the records a generated archive holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ops/AdoptionFiles.h"
#include "ops/adoptions/CodiciImportazione.h"

namespace {

using namespace adoptiontest;
using testing::ElementsAre;

// One archive per case, with the given producer and school codes taken.
struct Archive {
    // The Installation provides the shop archive file that every Archive case writes rows into and
    // opens.
    Installation inst;
    std::shared_ptr<archive::Database> db;
    // Rows go in while the archive is still closed, and it is opened afterwards. An empty list
    // adds nothing to its table, so Archive({}) opens the archive with no producer or school rows
    // added.
    explicit Archive(const std::vector<std::string>& producers, const std::vector<std::string>& schools = {}) {
        std::vector<Fields> p, s;
        for (const auto& c : producers) p.push_back({{"CODICE", c}});
        for (const auto& c : schools) s.push_back({{"CODICEISTI", c}});
        if (!p.empty()) addRows(inst.m.shopArchive, "VLX_pro", p);
        if (!s.empty()) addRows(inst.m.shopArchive, "VLX_SC", s);
        db = open(inst.m.shopArchive);
    }
    // The null check covers an add() that threw between reset() and the reopen, which leaves db
    // empty.
    ~Archive() {
        if (db) db->close();
        db.reset();
    }
    // The archive is held exclusively: rows are added with it closed.
    void add(const std::string& table, const std::vector<Fields>& rows) {
        db->close();
        db.reset();
        addRows(inst.m.shopArchive, table, rows);
        // Callers reach the archive through a.db after add(), so they always get this reopened
        // handle.
        db = open(inst.m.shopArchive);
    }
};

// For the name ALFABETO the expected order is: the five prefixes from five letters down to one,
// then the listed combinations, then ALLF, then ALFL. Only after all of those are taken does a
// number come out.
TEST(NameCodes, PrefixesThenCombinationsThenTheSmallestFreeNumber) {
    const std::vector<std::string> prefixes{"ALFAB", "ALFA", "ALF", "AL", "A"};
    std::vector<std::string> combinations{"ALFFA", "ALFLF", "ALFAL", "ALBE", "ALAB"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // All five prefixes, the five combinations and ALLF are taken, which leaves ALFL as the only
    // free code this test lists.
    const auto allButLast = with(with(prefixes, combinations), {"ALLF"});
    // The cases also show that a lowercase kind is accepted, that a one-letter name goes straight
    // to numbers once its letter is taken, that an empty name gives an empty code, and that the
    // space in DE AGOSTINI does not appear in DEAG.
    const struct {
        std::vector<std::string> taken;
        std::string kind, name, expected;
    } cases[] = {
        {{}, "PRODUTTORI", "ALFABETO", "ALFAB"},
        {{"ALFAB"}, "PRODUTTORI", "ALFABETO", "ALFA"},
        {prefixes, "PRODUTTORI", "ALFABETO", "ALFFA"},
        {with(prefixes, combinations), "PRODUTTORI", "ALFABETO", "ALLF"},
        {allButLast, "PRODUTTORI", "ALFABETO", "ALFL"},
        // Every combination taken: the smallest number no producer holds, not 1 each time.
        {with(allButLast, {"ALFL", "1", "2", "4"}), "PRODUTTORI", "ALFABETO", "3"},
        {{"Z"}, "produttori", "Z", "1"},
        {{"Z", "1"}, "produttori", "Z", "2"},
        {{}, "PRODUTTORI", "", ""},
        {{}, "PRODUTTORI", "DE AGOSTINI", "DEAG"},
    };
    // Each case gets a fresh archive and session, so codes taken in one case never carry into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " with " + testing::PrintToString(c.taken));
        Archive a(c.taken);
        shell::Session s;
        EXPECT_EQ(ops::CodiceDaNome(s, c.kind, c.name, *a.db), c.expected);
    }
}

// Trace for LICEO SCIENTIFICO: the seven characters give LICEOS, which is taken; the first five
// plus letters 4-5 give LICEOEO, also taken; the first five plus letters 3-4 give LICEOCE, which
// is free.
TEST(NameCodes, SchoolsTryLongerPrefixesAndFallBackToFreeNumbers) {
    Archive a({}, {"LICEOS", "LICEO", "LICE", "LIC", "LI", "L", "LICEOEO"});
    shell::Session s;
    // Seven letters first; then the first five with letters 4-5, 3-4 ...
    EXPECT_EQ(ops::CodiceDaNome(s, "scuola", "LICEO SCIENTIFICO", *a.db), "LICEOCE");
    // Every prefix of the three-letter name is taken and 1 is held, so the smallest free number,
    // 2, is expected.
    Archive b({}, {"LIC", "LI", "L", "1"});
    EXPECT_EQ(ops::CodiceDaNome(s, "SCUOLA", "LIC", *b.db), "2");
}

TEST(SubjectCodes, FirstGapOfTheSequence) {
    const struct {
        std::vector<std::string> taken;
        std::string expected;
    } cases[] = {
        {{}, "001"},
        {{"001", "002", "004"}, "003"},
        {{"002"}, "001"},
    };
    for (const auto& c : cases) {
        Archive a({});
        // The PA row holding 001 is present in every case. The {"002"} case still expects 001,
        // which shows that only MA rows are counted.
        std::vector<Fields> rows{{{"TIP", "PA"}, {"COD", "001"}}};  // another kind does not count
        for (const auto& code : c.taken) rows.push_back({{"TIP", "MA"}, {"COD", code}});
        a.add("VLX_ALT", rows);
        EXPECT_EQ(ops::CodiceMateria("MA", *a.db), c.expected);
    }
    Archive full({});
    std::vector<Fields> rows;
    for (int i = 1; i <= 98; ++i) {
        char code[8];
        // %03d pads to three digits, so "001" through "098" fit the eight-byte buffer.
        std::snprintf(code, sizeof code, "%03d", i);
        rows.push_back({{"TIP", "MA"}, {"COD", code}});
    }
    // The unpadded "99" still counts as taken, so the first gap is 100, not 099.
    rows.push_back({{"TIP", "MA"}, {"COD", "99"}});
    full.add("VLX_ALT", rows);
    EXPECT_EQ(ops::CodiceMateria("MA", *full.db), "100") << "098 is followed by 99, then 100";
}

// ZAN's stored running number is 41, and ZAN00042 and ZAN00043 already exist. The first call
// therefore skips to 44 and the second gives 45. A code is the producer code followed by five
// digits.
TEST(BookCodes, RunningNumberSkipsTakenCodesAndIsStored) {
    Archive a({});
    a.add("VLX_pro", {{{"CODICE", "ZAN"}, {"CODICELIBR", 41}}, {{"CODICE", "12"}}});
    a.add("VLX_art", {{{"CODICE", "ZAN00042"}}, {{"CODICE", "ZAN00043"}}});
    shell::ScriptedOperator op;
    EXPECT_EQ(ops::CodiceLibro(op, *a.db, "ZAN"), "ZAN00044");
    EXPECT_EQ(ops::CodiceLibro(op, *a.db, "ZAN"), "ZAN00045");
    EXPECT_EQ(ops::CodiceLibro(op, *a.db, "12"), "1200001") << "no running number yet: the first is 1";
    // XXX has no producer row, so there is no code and one anomaly message instead.
    EXPECT_EQ(ops::CodiceLibro(op, *a.db, "XXX"), std::nullopt);
    EXPECT_THAT(op.messages(), ElementsAre("ANOMALIA CODICE EDITORE XXX"));
    // The archive is held exclusively, so the handle is closed before rows() reads the file to
    // check the stored running number.
    a.db->close();
    a.db.reset();
    auto stored = rows(a.inst.m.shopArchive, " SELECT * FROM VLX_pro WHERE CODICE = \"ZAN\"");
    EXPECT_EQ(stored.at(0).at("CODICELIBR"), "45");
}

}  // namespace
