// Recoding of duplicate articles on generated installations: pairs found in a copy, new codes drawn in the open
// archive, adoption rows and alternative barcodes following the recoded article.
#include "ops/MergeSupport.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
namespace pro = archive::tables::pro;
namespace rad = archive::tables::rad;
namespace bca = archive::tables::bca;
using archive::Value;
using mergetest::Fields;
using shell::Answer;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The confirmation question shown before any recoding; the tests expect it right after the file
// dialog.
const std::string kQuestion = "Continuare con la ricodifica dei codici articoli doppi? ";
// Suffix appended after an article code in the warnings about pairs whose producer cannot be used.
const std::string kNoProducer = " : produttore non inserito.";

// Builds one article row. The description is "Titolo " plus the code, and the producer is a Value,
// so a pair can mix an empty producer with a null one.
Fields article(const char* code, const char* vat, Value producer, const char* kind, const char* bc = "") {
    return {{art::kCodice, code},  {art::kDescriz, std::string("Titolo ") + code},
            {art::kCodIva, vat},   {art::kCodicePro, producer},
            {art::kUltedes, kind}, {art::kBc, bc}};
}

// A shop archive with neighbouring duplicates of every kind, and a copy of it taken before the run.
struct Installation {
    // Manifest of the generated installation; its shopArchive is the open archive that the
    // recoding changes.
    sample::SampleManifest m;
    // Path of the copy taken in the constructor; pairs are looked up there, while the shop archive
    // is the one written.
    fs::path copy;
    // Held for the whole test. Tests replace it with a fresh Session before reading the files
    // again.
    shell::Session session;

    explicit Installation(const std::string& tag, jet::JetVersion version = jet::JetVersion::Jet4) {
        m = mergetest::install(tag, version);
        const Value null;
        // Producer 12 starts with no running number and 34 with 41. The tests expect these numbers
        // to advance as codes are drawn.
        mergetest::addRows(m.shopArchive, pro::kTable,
                           {{{pro::kCodice, "12"}, {pro::kCodiceLibr, null}},
                            {{pro::kCodice, "34"}, {pro::kCodiceLibr, Value(int64_t{41})}}});
        // Row order matters: only adjacent rows with the same code form a pair, which is why the
        // VAT-10 row of 1200001 further down is left alone.
        mergetest::addRows(
            m.shopArchive, art::kTable,
            {article("1200001", "22", "12", "LIB", "9788800000011"),  // pair: VAT codes 22 and 4
             article("1200001", "4", "12", "LIB", "9788800000028"),
             article("1200002", "22", "12", "LIB"),                                       // holds the next number
             article("3400042", "22", "34", "LIB"),                                       // pair: both 22, no barcode
             article("3400042", "22", "34", "CAN"), article("12A01", "22", "12", "LIB"),  // pair: code with a letter
             article("12A01", "22", "12", "LIB"), article("5500001", "22", "55", "LIB"),  // pair: producer without row
             article("5500001", "22", "55", "LIB"), article("6600001", "22", "", "LIB"),  // pair: no producer
             article("6600001", "22", null, "LIB"), article("7700001", "22", "12", "LIB"),
             article("1200001", "10", "12", "LIB"),  // not a neighbour
             article("8800001", "22", "12", "LIB"),  // pair: gone from the archive
             article("8800001", "4", "12", "LIB")});
        mergetest::addRows(m.shopArchive, rad::kTable,
                           {{{rad::kCodiceLib, "1200001"}, {rad::kScuola, "S1"}},
                            {{rad::kCodiceLib, "1200001"}, {rad::kScuola, "S2"}},
                            {{rad::kCodiceLib, "3400042"}, {rad::kScuola, "S1"}},
                            {{rad::kCodiceLib, "9999"}, {rad::kScuola, "S1"}},
                            {{rad::kCodiceLib, "8800001"}, {rad::kScuola, "S3"}}});
        mergetest::addRows(m.shopArchive, bca::kTable,
                           {{{bca::kCodice, "9788800000011"}, {bca::kBc, "X1"}},
                            {{bca::kCodice, "1200001"}, {bca::kBc, "X2"}},
                            {{bca::kCodice, ""}, {bca::kBc, "X3"}}});
        // The copy is taken before 8800001 is deleted, so that pair exists only in the copy and
        // cannot be found in the open archive.
        copy = m.root / "copia.mdb";
        fs::copy_file(m.shopArchive, copy);
        mergetest::run(m.shopArchive, "DELETE * FROM VLX_art WHERE CODICE = \"8800001\"");
    }
    // Selects the archive; the files can be read again once the session is let go.
    void open() { mergetest::select(session, m.shopArchive); }
    // Each press goes through the held session, so state left by one run, such as an open copy, is
    // seen by the next.
    ops::PressResult press(shell::ScriptedOperator& op) { return ops::press(session, op, "cmdRicodifica"); }
    // Reads the CODICE column in table order; the expectations depend on that order.
    std::vector<std::string> codes() const { return mergetest::rows(m.shopArchive, art::kTable, {art::kCodice}); }
};

TEST(RicodificaDoppi, VatCodeChoosesTheArticleAndNewCodesSkipCodesInUse) {
    Installation inst("recode-vat");
    inst.open();
    shell::ScriptedOperator op;
    // The queued replies answer the file dialog with the copy, the question with Yes, and the VAT
    // prompt with "22".
    op.file(inst.copy.string()).answer(Answer::Yes).text("22");
    EXPECT_EQ(inst.press(op).outcome, ops::Outcome::Completed);
    EXPECT_THAT(op.messages(),
                ElementsAre(kQuestion, "Attenzione: Impossibile ricodificare articolo 5500001" + kNoProducer,
                            "Attenzione: Impossibile ricodificare articolo 6600001" + kNoProducer,
                            "ELABORAZIONE CONCLUSA (2)."));
    const shell::FileRequest& dialog = op.fileRequests().at(0);
    EXPECT_EQ(dialog.title, "Selezionare il database copia deglia archivi vorlix");
    EXPECT_EQ(dialog.filter, "File copia dati (*.mdb)");
    EXPECT_EQ(dialog.defaultExtension, "mdb");
    EXPECT_EQ(dialog.fileName, "");
    EXPECT_EQ(op.messageBoxes()[0].buttons, shell::Buttons::YesNo);
    EXPECT_EQ(op.messageBoxes()[0].defaultButton, 0);
    // The third interaction is the text prompt, which follows the file dialog and the question.
    EXPECT_EQ(op.events()[2].text, "Digitare il codice iva degli articoli da ricodificare\r\n T = TUTTI");
    // STRINGA_ARK keeps the path chosen in the dialog.
    EXPECT_EQ(inst.session.STRINGA_ARK, inst.copy.string());
    EXPECT_EQ(inst.session.ARKDATIimpo, nullptr) << "the copy is closed at the end";
    // Replacing the session lets the files go, so codes() and rows() can read them.
    inst.session = shell::Session{};

    // 1200001 and 1200002 are taken, so the producer's next free code is 1200003; 34's running number 41 gives
    // 3400042, which the pair itself holds, so 3400043. The pair no longer in the archive draws 1200004 and moves
    // nothing.
    EXPECT_THAT(inst.codes(), ElementsAre("1200003", "1200001", "1200002", "3400043", "3400042", "12A01", "12A01",
                                          "5500001", "5500001", "6600001", "6600001", "7700001", "1200001"));
    // Producer 12 ends at 4 after drawing 1200003 and 1200004; 34 ends at 43, the number it drew.
    EXPECT_THAT(mergetest::rows(inst.m.shopArchive, pro::kTable, {pro::kCodice, pro::kCodiceLibr}),
                ElementsAre("12|4", "34|43"));
    // Every adoption row of an old code follows it, whichever article it meant.
    EXPECT_THAT(mergetest::rows(inst.m.shopArchive, rad::kTable, {rad::kCodiceLib, rad::kScuola}),
                ElementsAre("1200003|S1", "1200003|S2", "3400043|S1", "9999|S1", "8800001|S3"));
    // Alternative barcodes follow the main barcode; an article without one takes none.
    EXPECT_THAT(mergetest::rows(inst.m.shopArchive, bca::kTable, {bca::kCodice, bca::kBc}),
                ElementsAre("1200003|X1", "1200001|X2", "|X3"));
    mergetest::expectSound(inst.m.shopArchive);
    // The copy is checked too, since the run opened it.
    mergetest::expectSound(inst.copy);
}

TEST(RicodificaDoppi, AllPairsRecodeBooksOnJet3) {
    Installation inst("recode-all", jet::JetVersion::Jet3);
    inst.open();
    shell::ScriptedOperator op;
    // A lowercase "t" is accepted like "T" and selects every VAT code.
    op.file(inst.copy.string()).answer(Answer::Yes).text("t");
    EXPECT_EQ(inst.press(op).outcome, ops::Outcome::Completed);
    inst.session = shell::Session{};
    // Not a book, producer without row, no producer: the code alone; every pair counts.
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, "3400042", "5500001", "6600001", "ELABORAZIONE CONCLUSA (6)."));
    // 3400042 keeps both rows; 12A01's first row now takes 1200004.
    EXPECT_THAT(inst.codes(), ElementsAre("1200003", "1200001", "1200002", "3400042", "3400042", "1200004", "12A01",
                                          "5500001", "5500001", "6600001", "6600001", "7700001", "1200001"));
    // With every pair processed, producer 12 ends at 5 and 34 stays at 41.
    EXPECT_THAT(mergetest::rows(inst.m.shopArchive, pro::kTable, {pro::kCodice, pro::kCodiceLibr}),
                ElementsAre("12|5", "34|41"));
    mergetest::expectSound(inst.m.shopArchive);
}

TEST(RicodificaDoppi, AnswerThatMatchesNoVatCodeChangesNothing) {
    Installation inst("recode-none");
    const std::vector<std::string> before = inst.codes();
    inst.open();
    shell::ScriptedOperator op;
    // The leading space means the answer equals no VAT code, so no pair is selected and the count
    // is 0.
    op.file(inst.copy.string()).answer(Answer::Yes).text(" 22");
    EXPECT_EQ(inst.press(op).outcome, ops::Outcome::Completed);
    inst.session = shell::Session{};
    EXPECT_THAT(op.messages(), ElementsAre(kQuestion, "ELABORAZIONE CONCLUSA (0)."));
    EXPECT_EQ(inst.codes(), before);
}

TEST(RicodificaDoppi, EndsEarlyWithoutTouchingTheArchive) {
    Installation inst("recode-early");
    // emptyCopy has no articles at all; single keeps only 1200002, so it has no pair.
    const fs::path emptyCopy = inst.m.root / "vuota.mdb", single = inst.m.root / "uno.mdb";
    fs::copy_file(inst.copy, emptyCopy);
    fs::copy_file(inst.copy, single);
    mergetest::run(emptyCopy, "DELETE * FROM VLX_art");
    mergetest::run(single, "DELETE * FROM VLX_art WHERE CODICE <> \"1200002\"");
    const std::vector<std::string> before = inst.codes();
    inst.open();
    // copyLeftOpen tells whether ARKDATIimpo is still set once that run ends.
    struct Case {
        const char* name;
        std::string file;
        std::vector<Answer> answers;
        std::vector<std::string> texts;
        std::vector<std::string> messages;
        bool copyLeftOpen;
    };
    // The cases end at successive points: the dialog, the question, the VAT prompt, the
    // empty-table check, and a full pass with nothing to do.
    const std::vector<Case> cases{
        {"dialog cancelled", "", {}, {}, {}, false},
        {"no to the question", inst.copy.string(), {Answer::No}, {}, {kQuestion}, false},
        {"empty answer", inst.copy.string(), {Answer::Yes}, {""}, {kQuestion, "Ricodica annullata."}, true},
        {"empty copy",
         emptyCopy.string(),
         {Answer::Yes},
         {},
         {kQuestion, "Attenzione: archivio articoli vuoto."},
         true},
        {"one article", single.string(), {Answer::Yes}, {"T"}, {kQuestion, "ELABORAZIONE CONCLUSA (0)."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::ScriptedOperator op;
        op.file(c.file);
        for (Answer a : c.answers) op.answer(a);
        for (const std::string& t : c.texts) op.text(t);
        // Focus is reset before each case, so the check below sees whether the run moved it.
        inst.session.focus = "CMDcerca";
        EXPECT_EQ(inst.press(op).outcome, ops::Outcome::Completed);
        EXPECT_THAT(op.messages(), ElementsAreArray(c.messages));
        EXPECT_EQ(inst.session.ARKDATIimpo != nullptr, c.copyLeftOpen);
        // STRINGA_ARK takes the dialog's result even when it is empty.
        EXPECT_EQ(inst.session.STRINGA_ARK, c.file);
        // A cancelled dialog and an empty VAT answer hand the focus back to cmdRicodifica.
        if (c.file.empty() || c.texts == std::vector<std::string>{""}) {
            EXPECT_EQ(inst.session.focus, "cmdRicodifica");
        }
    }
    // A copy a run left open is let go by the next run, which can open it again.
    for (Answer a : {Answer::Yes, Answer::No}) {
        shell::ScriptedOperator op;
        // Yes reaches the empty-copy warning again; No stops at the question. Both runs must
        // complete even though the previous case left a copy open.
        op.file(emptyCopy.string()).answer(a);
        EXPECT_EQ(inst.press(op).outcome, ops::Outcome::Completed) << testing::PrintToString(op.messages());
    }
    // The last run, the No, leaves no copy open.
    EXPECT_EQ(inst.session.ARKDATIimpo, nullptr);
    inst.session = shell::Session{};
    // None of the early endings changed a code in the open archive.
    EXPECT_EQ(inst.codes(), before);
}

TEST(RicodificaDoppi, CopyThatCannotBeReadIsAnEngineError) {
    Installation inst("recode-bad");
    inst.open();
    struct Case {
        fs::path file;
        std::vector<Answer> answers;
        int error;
    };
    // The catalogue has another password; the publisher list has no articles table.
    for (const Case& c : {Case{inst.m.catalogue, {}, 3031}, Case{inst.m.publisherList, {Answer::Yes}, 3078}}) {
        SCOPED_TRACE(c.file.string());
        shell::ScriptedOperator op;
        op.file(c.file.string());
        for (Answer a : c.answers) op.answer(a);
        ops::PressResult r = inst.press(op);
        EXPECT_EQ(r.outcome, ops::Outcome::Failed);
        EXPECT_EQ(r.errorNumber, c.error);
        // The last message is the engine's run-time error text with its number.
        EXPECT_THAT(op.messages().back(), testing::StartsWith("Errore di run-time '" + std::to_string(c.error) + "'"));
        // The shop archive stays open in the session after the failure.
        EXPECT_TRUE(inst.session.archiveOpen());
    }
}

// Headless through vorlix-cli: the dialog's file and the answers come from the command line.
TEST(RicodificaDoppi, RunsHeadlessFromTheCommandLine) {
    Installation inst("recode-cli");
    // Path of the command-line binary in the build tree.
    const fs::path cli = testpaths::binaryDir() / "cli" / "vorlix-cli";
    const std::string base = mergetest::shellQuote(cli.string()) + " run cmdRicodifica --archive " +
                             mergetest::shellQuote(inst.m.shopArchive.string());
    // An empty --file acts like a cancelled dialog: exit code 0 and no QUESTION line printed.
    auto [cancelled, cancelledOut] = mergetest::runCommand(base + " --file '' 2>&1");
    EXPECT_EQ(cancelled, 0) << cancelledOut;
    EXPECT_THAT(cancelledOut, testing::Not(testing::HasSubstr("QUESTION")));

    // The --answer values are used in order: yes for the question, then 22 for the VAT prompt.
    // 2>&1 puts both streams in the captured output.
    auto [code, out] = mergetest::runCommand(base + " --file " + mergetest::shellQuote(inst.copy.string()) +
                                             " --answer yes --answer 22 2>&1");
    EXPECT_EQ(code, 0) << out;
    EXPECT_THAT(out, testing::HasSubstr("QUESTION: " + kQuestion));
    EXPECT_THAT(out, testing::HasSubstr("MESSAGE: ELABORAZIONE CONCLUSA (2)."));
    // The headless run recodes the first row to 1200003, just as the windowed run does.
    EXPECT_EQ(inst.codes().front(), "1200003");

    // With no answers supplied, the run cannot answer the question and exits with code 2.
    auto [unanswered, unansweredOut] =
        mergetest::runCommand(base + " --file " + mergetest::shellQuote(inst.copy.string()) + " 2>&1");
    EXPECT_EQ(unanswered, 2) << unansweredOut;
    mergetest::expectSound(inst.m.shopArchive);
}

}  // namespace
