// Merge of two archives on generated installations: every source article appended field by field, marked as a
// book; fields the destination lacks or refuses left out and listed; rows without a code removed again.
#include "ops/MergeSupport.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
using archive::Value;
using mergetest::Fields;
using shell::Answer;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The question and the closing message are compared as whole strings through ElementsAre, so the
// question's trailing space and its capitals must match what the merge shows exactly.
const std::string kQuestion = "Continua l'importazione con L'accodamento dei dati ? ";
const std::string kDone = "ELABORAZIONE CONCLUSA.";

// The destination is built without ALTROCODICE, precodice and annoartfisc. It then gets precodice
// back as a Date and annoartfisc as a five-character text with the last flag false. The source is
// a Jet3 file, so the append also crosses file versions.
TEST(AccorpaArchivi, AppendsEverySourceArticleAsABook) {
    // The destination lacks ALTROCODICE, stores precodice as a date and refuses an empty annoartfisc.
    sample::SampleManifest dest = mergetest::install(
        "merge-dest", jet::JetVersion::Jet4, 0, {"VLX_art.ALTROCODICE", "VLX_art.precodice", "VLX_art.annoartfisc"});
    sample::SampleManifest src = mergetest::install("merge-src", jet::JetVersion::Jet3);
    {
        auto db = mergetest::openShop(dest.shopArchive);
        db->appendField(art::kTable, {"precodice", archive::FieldType::Date, 0, {}, {}});
        db->appendField(art::kTable, {"annoartfisc", archive::FieldType::Text, 5, {}, false});
        db->appendField(art::kTable, {"NOTEPROPRIE", archive::FieldType::Text, 20, {}, true});
        // Closed before addRows reopens the same file on its own.
        db->close();
    }
    std::vector<Fields> own;
    // Ten own articles, A101 to A110, with NOTEPROPRIE "mio". The source's A103 repeats one of
    // these codes, and the expected rows keep both, so a repeated code is appended rather than
    // merged.
    for (int i = 1; i <= 10; ++i) {
        const std::string code = "A" + std::to_string(100 + i);
        own.push_back(
            {{art::kCodice, code}, {art::kDescriz, "Proprio " + code}, {art::kUltedes, "CAN"}, {"NOTEPROPRIE", "mio"}});
    }
    mergetest::addRows(dest.shopArchive, art::kTable, own);
    const Value null;
    // Each source row probes one rule: A103 carries "AB" for the Date field and an empty
    // annoartfisc; S01 has a Null description and a price; the third row has no code at all; S02
    // has a numeric text for the Date field.
    mergetest::addRows(src.shopArchive, art::kTable,
                       {{{art::kCodice, "A103"},
                         {art::kDescriz, "Doppio"},
                         {art::kUltedes, "CAN"},
                         {"precodice", "AB"},
                         {"annoartfisc", ""},
                         {"ALTROCODICE", "X"},
                         {art::kBc, "8001"}},
                        {{art::kCodice, "S01"},
                         {art::kDescriz, null},
                         {art::kUltedes, "RIV"},
                         {"annoartfisc", "2015"},
                         {art::kPrezzo, Value(12.5)}},
                        {{art::kCodice, null}, {art::kDescriz, "Senza codice"}},
                        {{art::kCodice, "S02"}, {art::kDescriz, "Quaderno"}, {"precodice", "37000"}}});

    shell::Session s;
    mergetest::select(s, dest.shopArchive);
    shell::ScriptedOperator op;
    op.file(src.shopArchive.string()).answer(Answer::Yes);
    std::vector<std::string> seen;
    op.onDoEvents([&] { seen.push_back(op.status()); });
    EXPECT_EQ(ops::press(s, op, "cmdACCorpa").outcome, ops::Outcome::Completed);
    // The counts follow from the rows. ALTROCODICE is missing in the destination, so all 4 source
    // rows lose it. precodice loses only A103's "AB", because S02's "37000" converts. annoartfisc
    // loses only A103's empty text.
    EXPECT_THAT(op.messages(),
                ElementsAre(kQuestion, "Campi non copiati: precodice (1), annoartfisc (1), ALTROCODICE (4)", kDone));
    const shell::FileRequest& dialog = op.fileRequests().at(0);
    EXPECT_EQ(dialog.title, "Selezionare il database di origine dati");
    EXPECT_EQ(dialog.filter, "File dati (vorlix.mdb)|vorlix.mdb|");
    EXPECT_EQ(op.messageBoxes()[0].buttons, shell::Buttons::YesNoCancel);
    EXPECT_EQ(op.messageBoxes()[0].defaultButton, 1);
    // Each row first shows its code, then its code, two spaces and the description. S01's
    // description is Null, so its second status is the bare code.
    EXPECT_THAT(std::vector<std::string>(seen.begin(), seen.begin() + 4),
                ElementsAre("A103", "A103  Doppio", "S01", "S01"));
    // Once the merge completes, the session no longer holds the source archive.
    EXPECT_EQ(s.ARKDATIimpo, nullptr);
    // A fresh session lets go of the files so the rows can be read below.
    s = shell::Session{};

    const std::vector<std::string> fields{art::kCodice, art::kUltedes, art::kBc,     art::kPrezzo,
                                          "precodice",  "annoartfisc", "NOTEPROPRIE"};
    std::vector<std::string> expected;
    for (const Fields& row : own) expected.push_back(row[0].second.asText() + "|CAN|<null>|<null>|<null>|<null>|mio");
    // Appended rows get ULTEDES "LIB" whatever the source had (CAN or RIV). NOTEPROPRIE stays Null
    // because the source has no such field.
    expected.push_back("A103|LIB|8001|<null>|<null>|<null>|<null>");
    // The price 12.5 is stored as a currency of 125000, that is four fixed decimal places.
    // annoartfisc "2015" fits the five characters.
    expected.push_back("S01|LIB|<null>|" + archive::textOf(Value(jet::Currency{125000})) + "|<null>|2015|<null>");
    // The text "37000" lands as the date serial 37000. The source row without a code has no line
    // here: it is removed again after the append.
    expected.push_back("S02|LIB|<null>|<null>|" + archive::textOf(Value(jet::DateTime{37000})) + "|<null>|<null>");
    EXPECT_THAT(mergetest::rows(dest.shopArchive, art::kTable, fields), ElementsAreArray(expected));
    mergetest::expectSound(dest.shopArchive);
    // The source is checked as well, because the merge opens it.
    mergetest::expectSound(src.shopArchive);
}

TEST(AccorpaArchivi, EmptyDestinationOnJet3TakesTheRowsWithACode) {
    sample::SampleManifest dest = mergetest::install("merge-empty", jet::JetVersion::Jet3);
    sample::SampleManifest src = mergetest::install("merge-empty-src");
    const Value null;
    mergetest::addRows(
        src.shopArchive, art::kTable,
        {{{art::kCodice, null}, {art::kDescriz, "Senza codice"}}, {{art::kCodice, "B1"}, {art::kDescriz, "Libro"}}});
    shell::Session s;
    mergetest::select(s, dest.shopArchive);
    shell::ScriptedOperator op;
    op.file(src.shopArchive.string()).answer(Answer::Yes);
    EXPECT_EQ(ops::press(s, op, "cmdACCorpa").outcome, ops::Outcome::Completed);
    // When no field is left out, the merge adds no "Campi non copiati" message.
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
    s = shell::Session{};
    EXPECT_THAT(mergetest::rows(dest.shopArchive, art::kTable, {art::kCodice, art::kDescriz, art::kUltedes}),
                ElementsAre("B1|Libro|LIB"));
    mergetest::expectSound(dest.shopArchive);
}

TEST(AccorpaArchivi, EndsEarlyOrFailsWithoutTouchingTheArchive) {
    sample::SampleManifest dest = mergetest::install("merge-early");
    sample::SampleManifest emptySource = mergetest::install("merge-early-src");
    mergetest::addRows(dest.shopArchive, art::kTable, {{{art::kCodice, "A1"}, {art::kDescriz, "Uno"}}});
    // A copy of the destination, named as the dialog filter asks, gives the No and Cancel cases a
    // real file whose row must not be appended.
    const fs::path source = dest.root / "vorlix.mdb";
    fs::copy_file(dest.shopArchive, source);
    shell::Session s;
    mergetest::select(s, dest.shopArchive);
    struct Case {
        const char* name;
        fs::path file;
        std::vector<Answer> answers;
        std::vector<std::string> messages;
        // Tells whether ARKDATIimpo still holds the chosen file afterwards; an error of 0 means
        // the press completes.
        bool sourceLeftOpen;
        int error;
    };
    // The catalogue opens with a different password, so its failure (3031) comes before the
    // question. The title list opens but lacks the articles table, so 3078 comes after the
    // question and leaves the file open.
    const std::vector<Case> cases{
        {"dialog cancelled", "", {}, {}, false, 0},
        {"no", source, {Answer::No}, {kQuestion}, false, 0},
        {"cancel", source, {Answer::Cancel}, {kQuestion}, false, 0},
        {"empty source",
         emptySource.shopArchive,
         {Answer::Yes},
         {kQuestion, "Attenzione: archivio articoli vuoto."},
         true,
         0},
        {"wrong password", dest.catalogue, {}, {}, false, 3031},
        {"no articles table", dest.publisherList, {Answer::Yes}, {kQuestion}, true, 3078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ScriptedOperator op;
        op.file(c.file.string());
        for (Answer a : c.answers) op.answer(a);
        ops::PressResult r = ops::press(s, op, "cmdACCorpa");
        std::vector<std::string> messages = op.messages();
        if (c.error) {
            EXPECT_EQ(r.outcome, ops::Outcome::Failed);
            EXPECT_EQ(r.errorNumber, c.error);
            // A failed press adds the error text as its last message. It is dropped here so that
            // each case lists only the messages before it.
            messages.pop_back();
        } else {
            EXPECT_EQ(r.outcome, ops::Outcome::Completed);
        }
        EXPECT_THAT(messages, ElementsAreArray(c.messages));
        EXPECT_EQ(s.ARKDATIimpo != nullptr, c.sourceLeftOpen);
        // The chosen path is kept in every case, including the empty one when the dialog is
        // cancelled.
        EXPECT_EQ(s.STRINGA_ARK, c.file.string());
        if (c.file.empty()) {
            EXPECT_EQ(s.focus, "cmdACCorpa");
        }
    }
    s = shell::Session{};
    // No case appends anything: only the destination's own A1 is left.
    EXPECT_THAT(mergetest::rows(dest.shopArchive, art::kTable, {art::kCodice}), ElementsAre("A1"));
}

}  // namespace
