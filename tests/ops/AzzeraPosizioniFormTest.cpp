// Reset of saved window positions on a generated installation's system database.
#include "ops/OnInstallation.h"
#include "shell/AzzeraPosizioniForm.h"

namespace {

using namespace oninst;
using testing::ElementsAre;

// The reminder is the first message of every run, including the one where nothing gets opened.
const std::string kReminder =
    "PRIMA DI PROCEDERE CON LE ELABORAZIONI E' OPPORTUNO EFFETTUARE UNA COPIA DEGLIA ARCHIVI.";
const std::string kPrompt = "Digitare il codice dell'utente per il quale si vuole azzerare la posizione della videata:";

// One TERM for each saved position row in sys_Form.
std::vector<std::string> terms(const fs::path& system) {
    std::vector<std::string> out;
    for (const Row& r : rows(system, "Select * From sys_Form ")) out.push_back(r.at("TERM"));
    return out;
}

TEST(AzzeraPosizioniForm, DeletesOneUsersOrEveryonesPositions) {
    sample::SampleManifest m = install("azzpos", 0);
    const std::vector<std::string> all = terms(m.systemDatabase);
    ASSERT_EQ(static_cast<long>(all.size()), m.situation("windows.savedPositions"));
    std::vector<std::string> without03;
    for (const std::string& term : all)
        if (term != "03") without03.push_back(term);
    // User 03 must own some positions, otherwise the "03" case would delete nothing.
    ASSERT_LT(without03.size(), all.size());

    const struct {
        const char* answer;
        std::vector<std::string> messages;  // after the copy reminder
        std::vector<std::string> left;
    } cases[] = {
        {"", {}, all},      // input box cancelled
        {"XYZ", {}, all},   // a user without saved positions: silent
        {"0\"3", {}, all},  // a double quote in the code
        {"03", {"Elaborazione conclusa."}, without03},
        {"tUtTi", {"Elaborazione conclusa."}, {}},
        {"TUTTI", {}, {}},  // nothing left to delete: silent
    };
    // The cases run in order on the same file. "tUtTi" matches TUTTI in any letter case and
    // empties the table, so the final "TUTTI" finds nothing and stays silent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        shell::ScriptedOperator script;
        // The file answers the archive dialog that opens first; the text answers the input box.
        script.file(m.shopArchive.string()).text(c.answer);
        Pressed p = press(m.shopArchive, "AZZPOSFORM", script);
        EXPECT_EQ(p.result.outcome, ops::Outcome::Completed);
        const shell::ScriptedOperator& op = p.op;
        std::vector<std::string> expected{kReminder};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(op.messages(), expected);
        ASSERT_EQ(op.fileRequests().size(), 1u) << "the archive is chosen again first";
        EXPECT_EQ(op.fileRequests()[0].title, "Selezionare il database Vorlix");
        ASSERT_GE(op.events().size(), 3u);
        // The user prompt is the third recorded event.
        EXPECT_EQ(op.events()[2].text, kPrompt);
        EXPECT_EQ(terms(m.systemDatabase), c.left);
    }
    expectSound(m.systemDatabase, {"sys_Form", "SYS_UTE"});
}

TEST(AzzeraPosizioniForm, WithoutSystemDatabaseSaysSoAndStops) {
    shell::Session s;
    shell::ScriptedOperator op;
    op.file("");  // the first dialog cancelled: nothing is opened
    shell::AzzeraPosizioniForm(s, op);
    EXPECT_THAT(op.messages(), ElementsAre(kReminder, "Non è stato selezionato l'archivio."));
    // No scripted answer is left over, so nothing was asked beyond the two messages.
    EXPECT_TRUE(op.allAnswersUsed());
}

}  // namespace
