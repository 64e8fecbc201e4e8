// The adoption import on generated installations of both engine versions: the questions, the six steps with their
// pick lists, and the archive and the adoption file afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ops/AdoptionFiles.h"
#include "ops/adoptions/ImportaAdozioni.h"
#include "ops/adoptions/VerificaAdozioni.h"

namespace {

using namespace adoptiontest;
using shell::Answer;
using testing::ElementsAre;
using testing::ElementsAreArray;

const Value kNull;
const std::string kOverwrite = "Continua l'importazione con sovrapposizione (si) o Accodamento (no) ? ";
const std::string kReset = "Sicuro di azzerare il database esistente in vorlix ? ";
const std::string kAppend = "Sicuro di importare i libri e le adozioni accodandole all'archivio vorlix esistente ? ";
const std::string kLiceo = "LICEO SCIENTIFICO GALILEI";
const std::string kDante = "SCUOLA MEDIA DANTE";

// One adoption row; `id` goes into the file's CODICE, which the import only shows.
Fields adoption(const std::string& id, const std::string& school, const std::string& type, const std::string& classe,
                const std::string& section, const std::string& subject, const std::string& publisher,
                const std::string& ean, const std::string& price = "10",
                std::vector<std::string> flags = {"", "", ""}) {
    namespace ad = archive::tables::adozioni;
    return {{ad::kCodice, id},
            {ad::kNomeScuola, school},
            {ad::kTipoScuola, type},
            {ad::kClasse, classe},
            {ad::kLaSez, section},
            {ad::kMateria, subject},
            {ad::kCodiceMateria, ""},
            {ad::kEditore, publisher},
            {ad::kCodiceEditore, ""},
            {ad::kCodiceLibro, ""},
            {ad::kEan, ean},
            {ad::kIlTitolo, "Titolo di " + id},
            {ad::kLAutore, "Autore " + id},
            {ad::kVol, "1"},
            {ad::kIlPrezzo, price},
            {ad::kNa, flags[0]},
            {ad::kAcq, flags[1]},
            {ad::kCons, flags[2]}};
}

// The archive of the scenario: two producers, three subjects (and an entry of another kind), two articles that
// hold the next codes of the first producer, a school holding the first candidate code of the first school, one
// adoption row.
void prepareArchive(const fs::path& shop) {
    addRows(shop, "VLX_pro",
            {{{"CODICE", "ZAN"}, {"DESCRIZ", "ZANICHELLI"}, {"FORNITORE", "F01"}, {"CODICELIBR", 41}},
             {{"CODICE", "MON"}, {"DESCRIZ", "MONDADORI SCUOLA"}}});
    addRows(shop, "VLX_ALT",
            {{{"TIP", "MA"}, {"COD", "001"}, {"DES", "ITALIANO"}},
             {{"TIP", "MA"}, {"COD", "002"}, {"DES", "MATEMATICA"}},
             {{"TIP", "MA"}, {"COD", "004"}, {"DES", "STORIA"}},
             {{"TIP", "PA"}, {"COD", "003"}, {"DES", "CONTANTI"}}});
    addRows(shop, "VLX_art", {{{"CODICE", "ZAN00042"}}, {{"CODICE", "ZAN00043"}}});
    addRows(shop, "VLX_SC", {{{"CODICEISTI", "LICEOS"}, {"ISTITUTO", "GIA' PRESENTE"}}});
    addRows(shop, "VLX_rad", {{{"CODICELIB", "OLD1"}, {"scuola", "X"}, {"classe", "1"}}});
}

// The adoption file of the scenario. In the order written: a book of three sections, a book of a new publisher
// and a new subject, two rows without EAN and without book code (Null), a book in two sections, a book whose
// producer code is not in the archive (its subject already coded).
void prepareAdoptionFile(const fs::path& file) {
    const std::string scientific = "LICEO SCIENTIFICO II grado";
    std::vector<Fields> r{
        adoption("R1", kLiceo, scientific, "1", "B", "MATEMATICA", "ZANICHELLI", "9788808000011", "12,5"),
        adoption("R2", kLiceo, scientific, "1", "A", "MATEMATICA", "ZANICHELLI", "9788808000011", "12,5",
                 {"si", "SI", "SI"}),
        adoption("R3", kLiceo, scientific, "1", "C", "MATEMATICA", "ZANICHELLI", "9788808000011", "12,5"),
        adoption("R4", kLiceo, scientific, "1", "d", "SCIENZE DELLA TERRA E BIOLOGIA GENERALE", "EDIZIONI DEL BORGO",
                 "9788800000022", "", {"", "NO", ""}),
        adoption("R5", kLiceo, scientific, "2", "A", "MATEMATICA", "ZANICHELLI", ""),
        adoption("R9", kLiceo, scientific, "2", "B", "MATEMATICA", "ZANICHELLI", ""),
        adoption("R6", kDante, "MEDIA", "3", "A", "Matematica", "MONDADORI", "9788804000033", "9.9", {"SI ", "", ""}),
        adoption("R7", kDante, "MEDIA", "3", "B D", "Matematica", "MONDADORI", "9788804000033", "9.9"),
        adoption("R8", kDante, "MEDIA", "3", "abcdefghijklmnopqrstuv", "STORIA", "IGNOTO", "9788899000044"),
    };
    r[4].push_back({"CODICELIBRO", kNull});
    r[5].push_back({"CODICELIBRO", kNull});
    r[8].push_back({"CODICEEDITORE", "XXX"});
    r[8].push_back({"CODICEMATERIA", "004"});
    addRows(file, "adozioni", r);
}

// The answers of the whole scenario after the questions: the publishers in name order (a new one, then two
// matches), then the subjects (the upper-case name, its lower-case twin, a new one).
void pickScenario(shell::ScriptedOperator& op) {
    op.pick("").pick("MON").pick("ZAN");
    op.pick("002").pick("002").pick("");
}

class AdoptionImport : public testing::TestWithParam<jet::JetVersion> {};

TEST_P(AdoptionImport, AppendsSchoolsBooksAndMergedAdoptionRows) {
    Installation inst(GetParam());
    prepareArchive(inst.m.shopArchive);
    prepareAdoptionFile(inst.m.adoptions);
    {
        shell::Session s;
        select(s, inst.m.shopArchive);
        shell::ScriptedOperator op;
        op.file(inst.m.adoptions.string()).answer(Answer::Yes).answer(Answer::No);
        pickScenario(op);
        ops::PressResult r = ops::press(s, op, "cmdimportaado");
        ASSERT_EQ(r.outcome, ops::Outcome::Completed) << r.errorNumber << " " << r.errorText;
        EXPECT_TRUE(op.allAnswersUsed());
        EXPECT_THAT(op.messages(),
                    ElementsAre(kOverwrite, kReset, "IMPORTAZIONE SCUOLE", "ABBINAMENTO EDITORI", "ABBINAMENTO MATERIE",
                                "ANOMALIA CODICE EDITORE XXX", "VERIFICA ADOZIONI", "IMPORTAZIONE CONCLUSA"));
        EXPECT_EQ(op.messageBoxes()[0].buttons, shell::Buttons::YesNoCancel);
        EXPECT_EQ(op.messageBoxes()[0].defaultButton, 1);
        EXPECT_EQ(op.fileRequests().at(0).filter, "File dati (adozioni.mdb)|adozioni.mdb|");
        EXPECT_EQ(s.STRINGA_ARK, inst.m.adoptions.string());
        EXPECT_FALSE(s.ARKDATIimpo) << "the adoption file is closed after a completed import";

        // The pick lists: what was asked, and the new producer listed for the later publishers.
        const auto& picks = op.pickRequests();
        ASSERT_EQ(picks.size(), 6u);
        std::vector<std::string> asked;
        for (const auto& p : picks) asked.push_back(p.caption + "|" + p.value);
        EXPECT_THAT(asked,
                    ElementsAre("Lista editori|EDIZIONI DEL BORGO", "Lista editori|MONDADORI",
                                "Lista editori|ZANICHELLI", "Lista materie|MATEMATICA", "Lista materie|Matematica",
                                "Lista materie|SCIENZE DELLA TERRA E BIOLOGIA GENERALE"));
        EXPECT_EQ(picks[0].instruction, "Selezionare il codice editore interno da associare all'editore ");
        EXPECT_EQ(picks[3].instruction, "Selezionare il codice materia interno da associare ");
        EXPECT_EQ(picks[0].columns.at(0).header, "Codice");
        EXPECT_EQ(picks[0].columns.at(1).width, 4500);
        auto tags = [](const shell::PickRequest& p) {
            std::vector<std::string> t;
            for (const auto& row : p.rows) t.push_back(row.tag + "=" + row.cells.at(1));
            return t;
        };
        EXPECT_THAT(tags(picks[0]), ElementsAre("MON=MONDADORI SCUOLA", "ZAN=ZANICHELLI"));
        EXPECT_THAT(tags(picks[1]), ElementsAre("EDIZI=EDIZIONI DEL BORGO", "MON=MONDADORI SCUOLA", "ZAN=ZANICHELLI"));
        EXPECT_THAT(tags(picks[3]), ElementsAre("001=ITALIANO", "002=MATEMATICA", "004=STORIA"));
        EXPECT_EQ(s.CODproSEL, "003");
    }

    const fs::path& shop = inst.m.shopArchive;
    // Schools: the first candidate of the liceo was taken, the next prefix is its code.
    auto schools = byKey(shop, "VLX_SC", "CODICEISTI");
    ASSERT_EQ(schools.size(), 3u);
    EXPECT_EQ(schools.at("LICEO").at("ISTITUTO"), kLiceo);
    EXPECT_EQ(schools.at("LICEO").at("CORSO"), "LICEO SCIENTIFICO II grado");
    EXPECT_EQ(schools.at("LICEO").at("TIPOSCUOLA"), "S");
    EXPECT_EQ(schools.at("SCUOLA").at("TIPOSCUOLA"), "M");

    // Producers: the new one, and the running numbers used.
    auto producers = byKey(shop, "VLX_pro", "CODICE");
    EXPECT_EQ(producers.at("EDIZI").at("DESCRIZ"), "EDIZIONI DEL BORGO");
    EXPECT_EQ(producers.at("EDIZI").at("FORNITORE"), "VLX");
    EXPECT_EQ(producers.at("EDIZI").at("CODICELIBR"), "1");
    EXPECT_EQ(producers.at("ZAN").at("CODICELIBR"), "44");
    EXPECT_EQ(producers.at("MON").at("CODICELIBR"), "1");

    // Subjects: the new one takes the gap of the sequence; its description is cut to 30.
    auto subjects = rows(shop, " SELECT * FROM VLX_ALT WHERE TIP = \"MA\" AND COD = \"003\"");
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects[0].at("DES"), "SCIENZE DELLA TERRA E BIOLOGIA");

    // Articles: one per book with EAN and a known producer.
    auto articles = byKey(shop, "VLX_art", "CODICE");
    EXPECT_EQ(articles.size(), 5u);
    const Row& zan = articles.at("ZAN00044");
    EXPECT_EQ(zan.at("DESCRIZ"), "Titolo di R1");
    EXPECT_EQ(zan.at("AUTORE"), "Autore R1");
    EXPECT_EQ(zan.at("PREZZO"), "12.5");
    EXPECT_EQ(zan.at("CODIVA"), "0");
    EXPECT_EQ(zan.at("CODMAT"), "002");
    EXPECT_EQ(zan.at("BC"), "9788808000011");
    EXPECT_EQ(zan.at("CODICECASA"), "9788808000011");
    EXPECT_EQ(zan.at("CODICEPRO"), "ZAN");
    EXPECT_EQ(zan.at("CODICEFO"), "F01");
    EXPECT_EQ(articles.at("MON00001").at("CODICEFO"), "VLX") << "a producer without supplier";
    EXPECT_EQ(articles.at("MON00001").at("PREZZO"), "9.9");
    EXPECT_EQ(articles.at("EDIZI00001").at("PREZZO"), "0");
    EXPECT_EQ(articles.at("EDIZI00001").at("CODMAT"), "003");
    EXPECT_EQ(articles.at("EDIZI00001").at("CODICEFO"), "VLX");

    // The adoption file: codes written back, sections merged into the lowest section's row, the others deleted.
    auto file = byKey(inst.m.adoptions, "adozioni", "CODICE");
    std::vector<std::string> left;
    for (const auto& [id, row] : file) left.push_back(id);
    EXPECT_THAT(left, ElementsAre("R2", "R4", "R5", "R6", "R8", "R9"));
    auto field = [&](const std::string& id, const std::string& name) { return file.at(id).at(name); };
    EXPECT_EQ(field("R2", "LASEZ"), "ABC");
    EXPECT_EQ(field("R2", "MATERIA"), "******");
    EXPECT_EQ(field("R2", "CODICELIBRO"), "ZAN00044");
    EXPECT_EQ(field("R2", "CODICESCUOLA"), "LICEO");
    EXPECT_EQ(field("R2", "CODICEMATERIA"), "002");
    EXPECT_EQ(field("R2", "CODICEEDITORE"), "ZAN");
    EXPECT_EQ(field("R6", "LASEZ"), "AB D");
    EXPECT_EQ(field("R6", "CODICESCUOLA"), "SCUOLA");
    EXPECT_EQ(field("R6", "CODICEMATERIA"), "002");
    EXPECT_EQ(field("R4", "CODICEMATERIA"), "003");
    EXPECT_EQ(field("R4", "CODICEEDITORE"), "EDIZI");
    EXPECT_EQ(field("R8", "CODICELIBRO"), "") << "its producer is missing: the book is left out";
    EXPECT_EQ(field("R8", "MATERIA"), "******");
    for (const char* id : {"R5", "R9"}) {
        EXPECT_EQ(field(id, "CODICELIBRO"), "<null>");
        EXPECT_EQ(field(id, "MATERIA"), "MATEMATICA") << id << ": a Null book code is never merged";
        EXPECT_EQ(field(id, "CODICEMATERIA"), "002");
    }

    // The archive's adoption rows: the earlier one, and one per row left in the file.
    auto rad = rows(shop, " SELECT * FROM VLX_rad");
    ASSERT_EQ(rad.size(), 7u);
    std::map<std::string, Row> bySchoolAndBook;
    for (const Row& r : rad) bySchoolAndBook[r.at("SCUOLA") + "/" + r.at("CLASSE") + "/" + r.at("CODICELIB")] = r;
    const Row& abc = bySchoolAndBook.at("LICEO/1/ZAN00044");
    EXPECT_EQ(abc.at("S1") + abc.at("S2") + abc.at("S3") + "|" + abc.at("S4"), "ABC|");
    EXPECT_EQ(abc.at("NUOVAADO") + abc.at("INPOSSESSO") + abc.at("CONSIGLIAT"), "SNS");
    const Row& abd = bySchoolAndBook.at("SCUOLA/3/MON00001");
    EXPECT_EQ(abd.at("S3"), " ");
    EXPECT_EQ(abd.at("S4"), "D");
    EXPECT_EQ(abd.at("NUOVAADO") + abd.at("INPOSSESSO") + abd.at("CONSIGLIAT"), "NSN") << "\"SI \" is not \"SI\"";
    const Row& d = bySchoolAndBook.at("LICEO/1/EDIZI00001");
    EXPECT_EQ(d.at("S1"), "D");
    EXPECT_EQ(d.at("INPOSSESSO"), "S");
    const Row& long19 = bySchoolAndBook.at("SCUOLA/3/");
    EXPECT_EQ(long19.at("S19"), "S") << "a section text of 22 keeps its first 19";
    EXPECT_EQ(long19.at("S1"), "A");
    EXPECT_EQ(bySchoolAndBook.count("X/1/OLD1"), 1u);

    expectSound(shop, {"VLX_SC", "VLX_pro", "VLX_ALT", "VLX_art", "VLX_rad"});
    expectSound(inst.m.adoptions, {"adozioni"});
}

TEST_P(AdoptionImport, OverwriteEmptiesArticlesAdoptionsAndSchoolsFirst) {
    Installation inst(GetParam());
    prepareArchive(inst.m.shopArchive);
    prepareAdoptionFile(inst.m.adoptions);
    shell::Session s;
    select(s, inst.m.shopArchive);
    shell::ScriptedOperator op;
    op.file(inst.m.adoptions.string()).answer(Answer::Yes).answer(Answer::Yes);
    pickScenario(op);
    ASSERT_EQ(ops::press(s, op, "cmdimportaado").outcome, ops::Outcome::Completed);
    s = shell::Session{};

    // With the old articles and schools gone, the first candidates are free again.
    auto articles = byKey(inst.m.shopArchive, "VLX_art", "CODICE");
    std::vector<std::string> codes;
    for (const auto& [code, row] : articles) codes.push_back(code);
    EXPECT_THAT(codes, ElementsAre("EDIZI00001", "MON00001", "ZAN00042"));
    auto schools = byKey(inst.m.shopArchive, "VLX_SC", "CODICEISTI");
    EXPECT_EQ(schools.size(), 2u);
    EXPECT_EQ(schools.count("LICEOS"), 1u);
    EXPECT_EQ(count(inst.m.shopArchive, "VLX_rad"), 6);
    EXPECT_EQ(count(inst.m.shopArchive, "VLX_pro"), 3) << "producers are not reset";
    expectSound(inst.m.shopArchive, {"VLX_SC", "VLX_art", "VLX_rad"});
}

INSTANTIATE_TEST_SUITE_P(Versions, AdoptionImport, testing::Values(jet::JetVersion::Jet4, jet::JetVersion::Jet3),
                         [](const auto& info) { return info.param == jet::JetVersion::Jet4 ? "Jet4" : "Jet3"; });

TEST(AdoptionImportQuestions, EachAnswerStopsOrGoesOnAsAsked) {
    Installation inst;
    prepareArchive(inst.m.shopArchive);
    prepareAdoptionFile(inst.m.adoptions);
    const long articles = count(inst.m.shopArchive, "VLX_art");
    const struct {
        const char* name;
        std::vector<Answer> answers;
        std::vector<std::string> messages;
        bool fileOpen;
    } cases[] = {
        {"cancel", {Answer::Cancel}, {kOverwrite}, false},
        {"append refused", {Answer::No, Answer::No}, {kOverwrite, kAppend}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::Session s;
        select(s, inst.m.shopArchive);
        shell::ScriptedOperator op;
        op.file(inst.m.adoptions.string());
        for (Answer a : c.answers) op.answer(a);
        ASSERT_EQ(ops::press(s, op, "cmdimportaado").outcome, ops::Outcome::Completed);
        EXPECT_EQ(op.messages(), c.messages);
        EXPECT_EQ(static_cast<bool>(s.ARKDATIimpo), c.fileOpen);
        EXPECT_EQ(s.risposta, c.answers.back());
    }
    EXPECT_EQ(count(inst.m.shopArchive, "VLX_art"), articles);
    EXPECT_EQ(count(inst.m.adoptions, "adozioni"), 9);

    // A cancelled dialog: no path, the focus back on the button.
    shell::Session s;
    select(s, inst.m.shopArchive);
    shell::ScriptedOperator op;
    op.file("");
    ASSERT_EQ(ops::press(s, op, "cmdimportaado").outcome, ops::Outcome::Completed);
    EXPECT_EQ(s.STRINGA_ARK, "");
    EXPECT_EQ(s.focus, "cmdimportaado");
    EXPECT_TRUE(op.messages().empty());
}

TEST(AdoptionImportQuestions, EmptyFileAndFileWithoutTheTable) {
    Installation inst;
    prepareArchive(inst.m.shopArchive);
    {
        shell::Session s;
        select(s, inst.m.shopArchive);
        shell::ScriptedOperator op;
        op.file(inst.m.adoptions.string());
        ASSERT_EQ(ops::press(s, op, "cmdimportaado").outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAre("Attenzione: archivio adozioni vuoto."));
        EXPECT_FALSE(s.ARKDATIimpo);
    }
    // A file of that name without the table: the engine's error ends the import, the window stays usable.
    const fs::path wrong = inst.m.root / "altro" / "adozioni.mdb";
    fs::create_directories(wrong.parent_path());
    fs::copy_file(inst.m.multiCodes, wrong);
    shell::Session s;
    select(s, inst.m.shopArchive);
    shell::ScriptedOperator op;
    op.file(wrong.string());
    ops::PressResult r = ops::press(s, op, "cmdimportaado");
    EXPECT_EQ(r.outcome, ops::Outcome::Failed);
    EXPECT_EQ(r.errorNumber, 3078);
    EXPECT_THAT(op.messages().back(), testing::StartsWith("Errore di run-time '3078':"));
    EXPECT_FALSE(s.ARKDATIimpo);
    EXPECT_TRUE(ops::isEnabled(s, *ops::findCommand("cmdimportaado")->button));
    fs::remove(wrong);  // nothing holds it open any more
}

// The merge of a fully verified file finds every group marked: nothing changes the second time.
TEST(AdoptionVerification, SecondRunChangesNothing) {
    Installation inst;
    prepareArchive(inst.m.shopArchive);
    prepareAdoptionFile(inst.m.adoptions);
    {
        shell::Session s;
        select(s, inst.m.shopArchive);
        shell::ScriptedOperator op;
        op.file(inst.m.adoptions.string()).answer(Answer::No).answer(Answer::Yes);
        pickScenario(op);
        ASSERT_EQ(ops::press(s, op, "cmdimportaado").outcome, ops::Outcome::Completed);
    }
    const auto before = rows(inst.m.adoptions, " SELECT * FROM adozioni");
    shell::Session s;
    s.ARKDATIimpo = open(inst.m.adoptions);
    shell::ScriptedOperator op;
    ops::VerificaAdozioni(s, op);
    EXPECT_THAT(op.messages(), ElementsAre("VERIFICA ADOZIONI"));
    EXPECT_EQ(op.statusChanges(), 0) << "no group was walked again";
    s = shell::Session{};
    EXPECT_EQ(rows(inst.m.adoptions, " SELECT * FROM adozioni"), before);
}

// An archive whose course field was added by the schema upgrade holds 25 characters: longer school types are cut
// to what it holds instead of stopping the import.
TEST(SchoolImport, CutsTextsToTheFieldsOfTheArchiveAtHand) {
    Installation inst(jet::JetVersion::Jet4, 0, {"VLX_SC.corso"});
    {
        auto db = open(inst.m.shopArchive);
        db->appendField("VLX_SC", {"corso", archive::FieldType::Text, 25, std::nullopt, true});
        db->close();
    }
    const std::string type = "ISTITUTO TECNICO ECONOMICO II GRADO";  // 35 characters
    const std::string name = "ISTITUTO TECNICO COMMERCIALE LUIGI EINAUDI";
    addRows(inst.m.adoptions, "adozioni", {adoption("R1", name, type, "1", "A", "ECONOMIA", "NUOVO", "")});
    shell::Session s;
    select(s, inst.m.shopArchive);
    shell::ScriptedOperator op;
    op.file(inst.m.adoptions.string()).answer(Answer::No).answer(Answer::Yes).pick("").pick("");
    ops::PressResult r = ops::press(s, op, "cmdimportaado");
    ASSERT_EQ(r.outcome, ops::Outcome::Completed) << r.errorNumber << " " << r.errorText;
    s = shell::Session{};
    auto schools = rows(inst.m.shopArchive, " SELECT * FROM VLX_SC");
    ASSERT_EQ(schools.size(), 1u);
    EXPECT_EQ(schools[0].at("CORSO"), type.substr(0, 25));
    EXPECT_EQ(schools[0].at("ISTITUTO"), name.substr(0, 30));
    EXPECT_EQ(schools[0].at("TIPOSCUOLA"), "S");
    EXPECT_EQ(rows(inst.m.adoptions, " SELECT * FROM adozioni").at(0).at("NOMESCUOLA"), name) << "the file keeps it";
}

// The generated adoption file: every group becomes one adoption row, every school a school.
TEST(AdoptionImportOnGeneratedData, PlantedGroupsSchoolsAndPublishers) {
    Installation inst(jet::JetVersion::Jet4, 300);
    const sample::SampleManifest& m = inst.m;
    const long radBefore = count(m.shopArchive, "VLX_rad");
    const long schoolsBefore = count(m.shopArchive, "VLX_SC");
    shell::Session s;
    select(s, m.shopArchive);
    shell::ScriptedOperator op;
    op.file(m.adoptions.string()).answer(Answer::No).answer(Answer::Yes);
    // Every publisher and subject closed without a choice: each becomes a new record.
    for (long i = 0; i < m.situation("adoptionFile.publishers") + m.situation("adoptionFile.subjects"); ++i)
        op.pick("");
    ops::PressResult r = ops::press(s, op, "cmdimportaado");
    ASSERT_EQ(r.outcome, ops::Outcome::Completed) << r.errorNumber << " " << r.errorText;
    EXPECT_TRUE(op.allAnswersUsed());
    s = shell::Session{};
    EXPECT_EQ(count(m.adoptions, "adozioni"), m.situation("adoptionFile.groups"));
    EXPECT_EQ(count(m.shopArchive, "VLX_rad") - radBefore, m.situation("adoptionFile.groups"));
    EXPECT_EQ(count(m.shopArchive, "VLX_SC") - schoolsBefore, m.situation("adoptionFile.schools"));
    for (const Row& row : rows(m.adoptions, " SELECT * FROM adozioni")) {
        EXPECT_EQ(row.at("MATERIA"), "******");
        EXPECT_FALSE(row.at("CODICELIBRO").empty());
    }
    expectSound(m.shopArchive, {"VLX_SC", "VLX_pro", "VLX_ALT", "VLX_art", "VLX_rad"});
    expectSound(m.adoptions, {"adozioni"});
}

}  // namespace
