#include "ops/Commands.h"

#include <gtest/gtest.h>

#include <set>

#include "shell/ScriptedOperator.h"
#include "shell/Session.h"

namespace {

TEST(Commands, EveryButtonHasOneCommandAndTheBuiltOnesRun) {
    std::set<std::string_view> built;
    for (const ops::Command& c : ops::commands())
        if (c.built()) built.insert(c.button->control);
    EXPECT_EQ(ops::commands().size(), shell::commandButtons().size());
    EXPECT_EQ(built, (std::set<std::string_view>{
                         "CMDcerca",      "CMDverbc",  "cmdRicodifica",   "cmdACCorpa",    "aggcodcasa",
                         "Command2",      "Command3",  "aggcodice",       "catalogorcs",   "codicedacatalogo",
                         "cmdimportaado", "veralunni", "contr_fornitore", "contrallaanag", "eliminaart",
                         "canprod",       "aggforni",  "Command1",        "Command5",      "Eliminaap",
                         "ricPRENOT",     "Command4",  "convARK",         "AZZPOSFORM"}));
    EXPECT_EQ(ops::findCommand("cmdVERBC")->button->control, "CMDverbc");
    EXPECT_EQ(ops::findCommand("nothing"), nullptr);
}

TEST(Commands, StateDecidesWhatCanBePressed) {
    shell::Session s;
    shell::ScriptedOperator op;
    // At start only the buttons outside the frame are usable.
    for (const shell::ButtonSpec& b : shell::commandButtons()) EXPECT_EQ(ops::isEnabled(s, b), !b.inFrame) << b.control;
    EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Unavailable);

    s.comandiEnabled = true;
    EXPECT_EQ(ops::press(s, op, "Command4").outcome, ops::Outcome::Unavailable);
    EXPECT_EQ(ops::press(s, op, "Command4", ops::Reach::Headless).outcome, ops::Outcome::Refused);
    // A guarded button with no archive path refuses after the guard's message, built or not.
    EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Refused);
    EXPECT_EQ(ops::press(s, op, "Command2").outcome, ops::Outcome::Refused);
    EXPECT_EQ(op.messages(), std::vector<std::string>(3, "Selezionare database."));
    s.STRINGA_ARK = "C:\\DIZUVEVAZ\\DATI\\VORLIX.MDB";
    for (const ops::Command& c : ops::commands())
        if (c.button->guarded && c.button->inFrame && c.button->available && !c.built()) {
            EXPECT_EQ(ops::press(s, op, c.button->control).outcome, ops::Outcome::NotBuilt) << c.button->control;
            break;
        }

    s.comandiVisible = false;  // the producer list stands in place of the frame
    EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Unavailable);
    s.comandiVisible = true;

    // Once an operation has closed the window or ended the program nothing can be pressed.
    shell::Session closed, ended;
    closed.comandiEnabled = ended.comandiEnabled = true;
    closed.utilityOpen = false;
    ended.programEnded = true;
    for (const shell::Session* after : {&closed, &ended})
        for (const shell::ButtonSpec& b : shell::commandButtons())
            EXPECT_FALSE(ops::isEnabled(*after, b, ops::Reach::Headless)) << b.control;
}

TEST(Commands, UnansweredQuestionUnlocksThePanel) {
    shell::Session s;
    shell::ScriptedOperator op;  // no file queued for the dialog
    EXPECT_THROW(ops::press(s, op, "CMDcerca"), shell::Unanswered);
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(op.messages().size(), 1u);  // the copy reminder came first
}

}  // namespace
