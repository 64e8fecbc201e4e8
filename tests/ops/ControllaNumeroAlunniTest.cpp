// The student count recalculation on a generated archive: dates carried from the adoptions to the student rows
// of their sections, and the rows without students, book or date removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/FieldConversion.h"
#include "ops/AdoptionFiles.h"
#include "ops/adoptions/ControllaNumeroAlunni.h"

namespace {

using namespace adoptiontest;
using shell::Answer;
using testing::ElementsAre;

// The two trailing spaces are part of the question text, and it is compared exactly.
const std::string kQuestion = "Confermare il ricalcolo del numero alunni  ";

// The parse result is dereferenced unchecked, so only dates written in a form parseDate accepts
// may be passed.
Value date(const char* text) { return Value(*archive::parseDate(text)); }

Fields adoption(const char* book, const char* school, const char* classe, std::vector<const char*> sections,
                Value adopted) {
    Fields f{{"CODICELIB", book}, {"SCUOLA", school}, {"CLASSE", classe}, {"ADOTTATODAL", adopted}};
    // Sections fill S1, S2, … in the order given.
    for (size_t i = 0; i < sections.size(); ++i) f.push_back({"S" + std::to_string(i + 1), sections[i]});
    return f;
}

Fields students(const char* book, const char* school, const char* classe, const char* section, Value count,
                Value from) {
    return {{"CODICE", book},     {"SCUOLA", school}, {"CLASSE", classe},
            {"SEZIONE", section}, {"ALUNNI", count},  {"ADOTTATODAAL", from}};
}

// Student rows left, as "school/class/section/book alunni date".
std::vector<std::string> studentRows(const fs::path& shop) {
    std::vector<std::string> out;
    // Ordering by school, class and section makes the result comparable across runs.
    for (const Row& r : rows(shop, " SELECT * FROM VLX_ALU order by scuola, classe, sezione"))
        out.push_back(r.at("SCUOLA") + "/" + r.at("CLASSE") + "/" + r.at("SEZIONE") + "/" + r.at("CODICE") + " " +
                      r.at("ALUNNI") + " " + r.at("ADOTTATODAAL"));
    return out;
}

void prepare(const fs::path& shop) {
    const Value null;
    // B1 has two adoption rows for the same school and class: the test expects the first row's
    // sections a and b, and the later row's date. B2's sections spell TUTTE. B3's adoption has no
    // date, and B4 has no student rows at all.
    addRows(shop, "VLX_RAD",
            {adoption("B1", "S1", "1", {"a", "b"}, date("15/09/2014")),
             adoption("B1", "S1", "1", {"X"}, date("01/10/2014")),  // same adoption: the first row's sections
             adoption("B2", "S1", "2", {"T", "U", "T", "T", "E"}, date("01/10/2014")),
             adoption("B3", "S2", "3", {"A"}, null), adoption("B4", "S3", "1", {"Z"}, date("01/09/2014"))});
    // The expected result keeps B1/A (dated by the adoption), B1/C, B2/T and B9/B. It drops B1/B
    // with count "0", B3/A whose adoption has no date, the row with an empty book, B9/A dated
    // 1800, and B9/C with a null count.
    addRows(shop, "VLX_ALU",
            {students("B1", "S1", "1", "A", "25", null), students("B1", "S1", "1", "B", "0", date("01/01/2014")),
             students("B1", "S1", "1", "C", "20", date("01/01/2013")),
             students("B2", "S1", "2", "T", "22", date("01/01/2013")),
             students("B3", "S2", "3", "A", "18", date("01/09/2014")),
             students("", "S9", "1", "A", "25", date("01/09/2014")),
             students("B9", "S9", "1", "A", "25", date("01/01/1800")),
             students("B9", "S9", "1", "B", "00", date("01/01/2015")),
             students("B9", "S9", "1", "C", null, date("01/01/2015"))});
}

TEST(StudentRecount, DatesTheSectionsOfEachAdoptionAndRemovesEmptyRows) {
    Installation inst;
    prepare(inst.m.shopArchive);
    shell::Session s;
    select(s, inst.m.shopArchive);
    shell::ScriptedOperator op;
    op.answer(Answer::Yes);
    ASSERT_EQ(ops::press(s, op, "veralunni").outcome, ops::Outcome::Completed);
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, "ELABORAZIONE CONCLUSA."));
    // Default button 1 is the second button, which the operator gets by just pressing Enter.
    EXPECT_EQ(op.messageBoxes()[0].defaultButton, 1);
    // The status box is left showing book, school, section, class and date of the last adoption
    // processed.
    EXPECT_EQ(op.status(), "B4    S3    Z     1    01/09/2014");
    EXPECT_EQ(s.risposta, Answer::Yes);
    // CARICA_sezioni joins the sections of the first matching adoption row. A book with no
    // adoption gives an empty string.
    EXPECT_EQ(ops::CARICA_sezioni(*s.ARKDATI, "S1", "1", "B1"), "ab");
    EXPECT_EQ(ops::CARICA_sezioni(*s.ARKDATI, "S1", "1", "B7"), "");
    // Replacing the session drops its handle on the archive before studentRows opens the file
    // again.
    s = shell::Session{};
    // Section A takes the date of the last adoption row of its book; "TUTTE" dates nothing; a section whose
    // adoption has no date loses its row; the count "00" is not "0".
    EXPECT_THAT(studentRows(inst.m.shopArchive), ElementsAre("S1/1/A/B1 25 01/10/2014", "S1/1/C/B1 20 01/01/2013",
                                                             "S1/2/T/B2 22 01/01/2013", "S9/1/B/B9 00 01/01/2015"));
    expectSound(inst.m.shopArchive, {"VLX_ALU", "VLX_RAD"});
}

TEST(StudentRecount, NoAnswerOrNoAdoptionsLeavesTheStudentRows) {
    const struct {
        const char* name;
        Answer answer;
        bool adoptions;
        std::vector<std::string> messages;
    } cases[] = {{"no", Answer::No, true, {kQuestion}}, {"no adoptions", Answer::Yes, false, {kQuestion}}};
    // The "no" case and the empty-adoption case both ask the question, and neither may change any
    // student row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        prepare(inst.m.shopArchive);
        // The adoptions are removed through a temporary handle that is released before the session
        // selects the archive.
        if (!c.adoptions) open(inst.m.shopArchive)->execute("DELETE * FROM VLX_RAD");
        const auto before = studentRows(inst.m.shopArchive);
        shell::Session s;
        select(s, inst.m.shopArchive);
        shell::ScriptedOperator op;
        op.answer(c.answer);
        ASSERT_EQ(ops::press(s, op, "veralunni").outcome, ops::Outcome::Completed);
        EXPECT_EQ(op.messages(), c.messages);
        s = shell::Session{};
        EXPECT_EQ(studentRows(inst.m.shopArchive), before);
    }
}

}  // namespace
