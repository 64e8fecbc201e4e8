// Publisher codes taken from a second shop archive into the articles of the open one with the same code.
#include "ops/MergeSupport.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
using archive::Value;
using shell::Answer;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The confirmation the operator must answer before any archive change; each case that reaches the
// question lists it as its first message.
const std::string kQuestion = "Continuare con l'aggiornemento del codice casa dal file selezionato ? ";
const std::string kDone = "ELABORAZIONE CONCLUSA.";

struct Installation {
    sample::SampleManifest dest, src;
    shell::Session session;

    // Builds a Jet-version destination install and a default-version source install, then seeds
    // both article tables so that each lookup rule has one row to prove it.
    Installation(const std::string& tag, jet::JetVersion version) {
        dest = mergetest::install(tag, version);
        src = mergetest::install(tag + "-src");
        const Value null;
        // The rows cover an empty, an old and a Null publisher code, a lower-case twin of A03, an
        // empty article code, and two codes the source must not overwrite.
        mergetest::addRows(dest.shopArchive, art::kTable,
                           {{{art::kCodice, "A01"}, {art::kCodiceCasa, ""}},
                            {{art::kCodice, "A02"}, {art::kCodiceCasa, "VECCHIO"}},
                            {{art::kCodice, "A03"}, {art::kCodiceCasa, null}},
                            {{art::kCodice, "a03"}, {art::kCodiceCasa, "SECONDO"}},
                            {{art::kCodice, ""}, {art::kCodiceCasa, ""}},
                            {{art::kCodice, "A05"}, {art::kCodiceCasa, "TENUTO"}},
                            {{art::kCodice, "A06"}, {art::kCodiceCasa, "TENUTO"}}});
        // A04 has no counterpart in the destination, so nothing may be added for it; the Null code
        // must match the destination's empty code.
        mergetest::addRows(src.shopArchive, art::kTable,
                           {{{art::kCodice, "A01"}, {art::kDescriz, "Uno"}, {art::kCodiceCasa, "9788800000011"}},
                            {{art::kCodice, "A02"}, {art::kCodiceCasa, "NUOVO"}},
                            {{art::kCodice, "A03"}, {art::kCodiceCasa, "C3"}},
                            {{art::kCodice, "A04"}, {art::kCodiceCasa, "C4"}},
                            {{art::kCodice, null}, {art::kCodiceCasa, "VUOTO"}},
                            {{art::kCodice, "A05"}, {art::kCodiceCasa, ""}},
                            {{art::kCodice, "A06"}, {art::kCodiceCasa, null}}});
    }
    // Selects the archive; the files can be read again once the session is let go.
    void open() { mergetest::select(session, dest.shopArchive); }
    // Returns one "code|publisher code" string per destination article, so the whole table can be
    // compared at once.
    std::vector<std::string> codes() const {
        return mergetest::rows(dest.shopArchive, art::kTable, {art::kCodice, art::kCodiceCasa});
    }
};

TEST(CodiceCasaDaArchivio, OverwritesTheFirstArticleWithTheCodeOnJet3) {
    Installation inst("casa", jet::JetVersion::Jet3);
    inst.open();
    shell::ScriptedOperator op;
    // The scripted operator picks the source file in the file dialog, then answers Yes to the
    // confirmation.
    op.file(inst.src.shopArchive.string()).answer(Answer::Yes);
    EXPECT_EQ(ops::press(inst.session, op, "aggcodcasa").outcome, ops::Outcome::Completed);
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, kDone));
    EXPECT_EQ(op.fileRequests().at(0).filter, "File dati (vorlix.mdb)|vorlix.mdb|vorlixexp.mdb");
    EXPECT_EQ(op.messageBoxes()[0].buttons, shell::Buttons::YesNoCancel);
    // Index 1 makes the second button of Yes/No/Cancel the default.
    EXPECT_EQ(op.messageBoxes()[0].defaultButton, 1);
    // A06 is the code of the last row seeded into the source.
    EXPECT_EQ(op.status(), "A06");
    // After a completed run the source archive handle is released.
    EXPECT_EQ(inst.session.ARKDATIimpo, nullptr);
    // Dropping the session releases the archive files before they are read back.
    inst.session = shell::Session{};
    // A Null source code is looked up as the empty code; an empty or Null publisher code changes nothing.
    EXPECT_THAT(inst.codes(), ElementsAre("A01|9788800000011", "A02|NUOVO", "A03|C3", "a03|SECONDO", "|VUOTO",
                                          "A05|TENUTO", "A06|TENUTO"));
    // Checks that the destination archive is still sound after the update.
    mergetest::expectSound(inst.dest.shopArchive);
}

TEST(CodiceCasaDaArchivio, EndsEarlyOrFailsWithoutTouchingTheArchive) {
    Installation inst("casa-early", jet::JetVersion::Jet4);
    // The snapshot is taken before any run, and the table must equal it after every case.
    const std::vector<std::string> before = inst.codes();
    const sample::SampleManifest& m = inst.dest;  // its own articles table is the empty source below
    // Emptying the articles table of the previous-year archive turns it into the empty source.
    mergetest::run(inst.dest.previousYearArchive, "DELETE * FROM VLX_art");
    inst.open();
    struct Case {
        const char* name;
        fs::path file;
        std::vector<Answer> answers;
        std::vector<std::string> messages;
        bool sourceLeftOpen;
        int error;
    };
    // Cases that fail carry the expected error number, and the source handle stays open in two
    // cases: the empty source and the missing table.
    const std::vector<Case> cases{
        {"dialog cancelled", "", {}, {}, false, 0},
        {"no", inst.src.shopArchive, {Answer::No}, {kQuestion}, false, 0},
        {"cancel", inst.src.shopArchive, {Answer::Cancel}, {kQuestion}, false, 0},
        {"empty source",
         m.previousYearArchive,
         {Answer::Yes},
         {kQuestion, "Attenzione: archivio articoli vuoto."},
         true,
         0},
        {"wrong password", m.catalogue, {}, {}, false, 3031},
        {"no articles table", m.multiCodes, {Answer::Yes}, {kQuestion}, true, 3078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ScriptedOperator op;
        op.file(c.file.string());
        for (Answer a : c.answers) op.answer(a);
        ops::PressResult r = ops::press(inst.session, op, "aggcodcasa");
        std::vector<std::string> messages = op.messages();
        if (c.error) {
            EXPECT_EQ(r.errorNumber, c.error);
            // On failure the last message is the error report, which is dropped before the
            // remaining messages are compared.
            messages.pop_back();
        }
        EXPECT_EQ(r.outcome, c.error ? ops::Outcome::Failed : ops::Outcome::Completed);
        EXPECT_THAT(messages, ElementsAreArray(c.messages));
        EXPECT_EQ(inst.session.ARKDATIimpo != nullptr, c.sourceLeftOpen);
        if (c.file.empty()) {
            // A cancelled file dialog leaves focus on the command that started the run.
            EXPECT_EQ(inst.session.focus, "aggcodcasa");
        }
    }
    inst.session = shell::Session{};
    EXPECT_EQ(inst.codes(), before);
}

}  // namespace
