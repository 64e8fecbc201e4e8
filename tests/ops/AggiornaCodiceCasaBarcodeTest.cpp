// Publisher code and barcode filled from each other over every article of the open archive, in code order.
#include "ops/merge/AggiornaCodiceCasaBarcode.h"

#include "ops/MergeSupport.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
using archive::Value;
using shell::Answer;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The question ends with two spaces, and the whole text is compared.
const std::string kQuestion = "Confermare l'aggiornamento  ";
const std::string kDone = "ELABORAZIONE CONCLUSA";

// The session holds the archive once open() runs. Assigning a fresh Session releases it, so
// articles() can read the file again.
struct Installation {
    sample::SampleManifest m;
    shell::Session session;

    explicit Installation(const std::string& tag, jet::JetVersion version = jet::JetVersion::Jet4, long articles = 0) {
        m = mergetest::install(tag, version, articles);
    }
    // Selects the archive; the files can be read again once the session is let go.
    void open() { mergetest::select(session, m.shopArchive); }
    // CODICE|CODICECASA|bc in code order.
    std::vector<std::string> articles() {
        return mergetest::rows(m.shopArchive, art::kTable, {art::kCodice, art::kCodiceCasa, art::kBc}, art::kCodice);
    }
};

// Rows are added out of code order so that the walk order shows in the statuses. Each row covers
// one case: empty, Null, 12 digits, a letter among 13 characters, a leading blank, or both codes
// filled.
void plant(const fs::path& shop) {
    const Value null;
    mergetest::addRows(shop, art::kTable,
                       {{{art::kCodice, "C03"}, {art::kCodiceCasa, ""}, {art::kBc, "9788800000035"}},
                        {{art::kCodice, "C01"}, {art::kCodiceCasa, "9788800000011"}, {art::kBc, ""}},
                        {{art::kCodice, "C02"}, {art::kCodiceCasa, "ALTRO"}, {art::kBc, "9788800000028"}},
                        {{art::kCodice, "C05"}, {art::kCodiceCasa, ""}, {art::kBc, ""}},
                        {{art::kCodice, "C04"}, {art::kCodiceCasa, "978880000001"}, {art::kBc, null}},
                        {{art::kCodice, "C06"}, {art::kCodiceCasa, "97888000000A4"}, {art::kBc, ""}},
                        {{art::kCodice, "C07"}, {art::kCodiceCasa, null}, {art::kBc, null}},
                        {{art::kCodice, "C08"}, {art::kCodiceCasa, " 9788800000042"}, {art::kBc, ""}},
                        {{art::kCodice, "C09"}, {art::kCodiceCasa, "9788800000059"}, {art::kBc, "1234"}}});
}

TEST(AggiornaCodiceCasaBarcode, FillsEachCodeFromTheOtherInCodeOrder) {
    // Sorted by code: "<null>" marks Null, and a field with nothing between bars is the empty
    // text.
    const std::vector<std::string> before{
        "C01|9788800000011|", "C02|ALTRO|9788800000028", "C03||9788800000035",  "C04|978880000001|<null>", "C05||",
        "C06|97888000000A4|", "C07|<null>|<null>",       "C08| 9788800000042|", "C09|9788800000059|1234"};
    struct Case {
        const char* control;
        std::vector<std::string> after;
    };
    // For Command2, only C03 gains a real publisher code. C05 takes its empty barcode, and C07's
    // Null becomes the empty text. For Command3, C01 and C08 fill their empty barcodes, C08 with
    // its leading blank kept. C04 (12 digits), C06 (a letter) and C07 (Null) are left as they are.
    const std::vector<Case> cases{
        // An empty publisher code takes the barcode, also an empty one (stored as the empty text, not Null).
        {"Command2",
         {"C01|9788800000011|", "C02|ALTRO|9788800000028", "C03|9788800000035|9788800000035", "C04|978880000001|<null>",
          "C05||", "C06|97888000000A4|", "C07||<null>", "C08| 9788800000042|", "C09|9788800000059|1234"}},
        // An empty barcode takes a publisher code of 13 digits (trimmed), as it stands.
        {"Command3",
         {"C01|9788800000011|9788800000011", "C02|ALTRO|9788800000028", "C03||9788800000035", "C04|978880000001|<null>",
          "C05||", "C06|97888000000A4|", "C07|<null>|<null>", "C08| 9788800000042| 9788800000042",
          "C09|9788800000059|1234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // A fresh installation for each control, so the second control does not start from the
        // first one's writes.
        Installation inst(std::string("exchange-") + c.control);
        plant(inst.m.shopArchive);
        EXPECT_THAT(inst.articles(), ElementsAreArray(before));
        inst.open();
        shell::ScriptedOperator op;
        op.answer(Answer::Yes);
        std::vector<std::string> seen;
        op.onDoEvents([&] { seen.push_back(op.status()); });
        EXPECT_EQ(ops::press(inst.session, op, c.control).outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
        EXPECT_EQ(op.messageBoxes()[0].defaultButton, 1);
        // One status per article, nine in all.
        ASSERT_EQ(seen.size(), 9u);
        const std::string blanks(20, ' ');
        // The status is the publisher code, 20 blanks, the article code, 20 blanks, and the index
        // over the total counted from 0. C01 comes first although it was planted second, so the
        // walk follows code order.
        EXPECT_EQ(seen[0], "9788800000011" + blanks + "C01" + blanks + "0/9");
        // C03's empty publisher code leaves only the blanks in front. Both controls expect this
        // same text, so the status shows the value read before any write.
        EXPECT_EQ(seen[2], blanks + "C03" + blanks + "2/9");
        EXPECT_EQ(seen[8], "9788800000059" + blanks + "C09" + blanks + "8/9");
        // The status line is cleared when the run ends.
        EXPECT_EQ(op.status(), "");
        inst.session = shell::Session{};
        EXPECT_THAT(inst.articles(), ElementsAreArray(c.after));
        mergetest::expectSound(inst.m.shopArchive);
    }
}

TEST(AggiornaCodiceCasaBarcode, NoEmptyTableOtherDirectionAndGuard) {
    Installation inst("exchange-edges");
    inst.open();
    {
        shell::ScriptedOperator op;
        op.answer(Answer::Yes);
        EXPECT_EQ(ops::press(inst.session, op, "Command2").outcome, ops::Outcome::Completed);
        // An empty articles table draws this warning after the question and writes nothing.
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion, "Attenzione: archivio articoli vuoto."));
    }
    inst.session = shell::Session{};
    plant(inst.m.shopArchive);
    const std::vector<std::string> before = inst.articles();
    inst.open();
    {
        shell::ScriptedOperator op;
        op.answer(Answer::No);
        EXPECT_EQ(ops::press(inst.session, op, "Command3").outcome, ops::Outcome::Completed);
        // Answering No ends the run with the question alone.
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion));
    }
    {
        shell::ScriptedOperator op;
        op.answer(Answer::Yes);
        // Called directly with a control name that is neither Command2 nor Command3. It still asks
        // and ends with the closing message, yet the final comparison shows no article changed.
        ops::AggiornaCodiceCasaBarcode(inst.session, op, "altro");
        EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
    }
    {
        shell::ScriptedOperator op;
        inst.session.STRINGA_ARK.clear();  // a side-archive dialog was cancelled
        // With the path emptied, the press is refused before any question is asked.
        EXPECT_EQ(ops::press(inst.session, op, "Command2").outcome, ops::Outcome::Refused);
        EXPECT_THAT(op.messages(), ElementsAre("Selezionare database."));
    }
    inst.session = shell::Session{};
    // No planted value changed through the No answer, the unknown control or the refusal.
    EXPECT_EQ(inst.articles(), before);
}

TEST(AggiornaCodiceCasaBarcode, FillsThePlantedArticlesOfAGeneratedJet3Archive) {
    Installation inst("exchange-generated", jet::JetVersion::Jet3, 300);
    const std::vector<std::string> before = inst.articles();
    inst.open();
    // Both directions run in one session, Command2 first.
    for (const char* control : {"Command2", "Command3"}) {
        shell::ScriptedOperator op;
        op.answer(Answer::Yes);
        EXPECT_EQ(ops::press(inst.session, op, control).outcome, ops::Outcome::Completed);
    }
    inst.session = shell::Session{};
    const std::vector<std::string> after = inst.articles();
    ASSERT_EQ(after.size(), before.size());
    long casaFilled = 0, bcFilled = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        // Splits on every bar and keeps empty fields, so "C05||" gives three parts.
        auto split = [](const std::string& row) {
            std::vector<std::string> parts;
            size_t at = 0;
            for (size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1)
                parts.push_back(row.substr(at, bar - at));
            parts.push_back(row.substr(at));
            return parts;
        };
        auto b = split(before[i]), a = split(after[i]);
        ASSERT_EQ(a[0], b[0]);
        // A field that changed must now hold the value the other field had before.
        if (a[1] != b[1]) {
            EXPECT_EQ(a[1], b[2]);
            ++casaFilled;
        }
        if (a[2] != b[2]) {
            EXPECT_EQ(a[2], b[1]);
            ++bcFilled;
        }
    }
    EXPECT_GT(casaFilled, 0);
    EXPECT_GT(bcFilled, 0);
    // Each count must equal what the generator planted for that direction.
    EXPECT_EQ(casaFilled, inst.m.situation("exchange.publisherCodeFromBarcode"));
    EXPECT_EQ(bcFilled, inst.m.situation("exchange.barcodeFromPublisherCode"));
    mergetest::expectSound(inst.m.shopArchive);
}

}  // namespace
