/*
 * Covers the commands that list and run the operation buttons, and the console operator that
 * prints the dialogs a run shows. runCli captures a command's streams. The ConsoleOperator tests
 * build the operator directly with scripted answers, files and picks, then read what it prints.
 * Each question that needs an answer takes the next one in order, and a missing or unfitting
 * answer throws shell::Unanswered. Critical message boxes are held until the next call, so a run
 * can drop the one it reports as its error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/ConsoleOperator.h"

namespace {

using shell::Answer;
using shell::Buttons;
using testing::HasSubstr;

struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(OperationCommands, OpsListsEveryButtonWithItsState) {
    CliRun r = runCli({"ops"});
    EXPECT_EQ(r.code, cli::kExitOk);
    // Each line holds the control name padded to 18 characters, the state padded to 12, then the
    // quoted caption. For example, CMDverbc is 8 characters plus 10 spaces.
    EXPECT_THAT(r.out, HasSubstr("CMDverbc          built       \"Controlla barcode principale con altri barcode\"\n"));
    EXPECT_THAT(r.out, HasSubstr("Command4          hidden      \"\"\n"));
    EXPECT_THAT(r.out, HasSubstr("aggforni          built       \"Aggiorna codice fornit. su ordini da codice fornit. "
                                 "su articoli \"\n"));
    // These controls are checked only for their padded name and built state.
    for (const char* control : {"contr_fornitore", "contrallaanag", "eliminaart", "canprod"})
        EXPECT_THAT(r.out,
                    HasSubstr(std::string("\n") + control + std::string(18 - std::strlen(control), ' ') + "built "));
    // The listing has exactly 24 lines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 24);
}

TEST(OperationCommands, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases{
        {"run", "CMDverbc"},                             // no archive
        {"run", "NOSUCH", "--archive", "a.mdb"},         // unknown control
        {"run", "CMDverbc", "--archive", "a.mdb", "x"},  // stray argument
    };
    // Each case must end as a usage error (kExitUsage) with a message on stderr.
    for (const auto& args : cases) {
        CliRun r = runCli(args);
        EXPECT_EQ(r.code, cli::kExitUsage) << args[1] << " " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(OperationCommands, ArchiveThatCannotBeOpenedIsAnEngineError) {
    // An archive that cannot be opened is an engine failure (kExitFailed), not a usage error.
    CliRun r = runCli({"run", "CMDverbc", "--archive", "/nonexistent/DIZUVEVAZ/DATI/VORLIX.MDB"});
    EXPECT_EQ(r.code, cli::kExitFailed);
    // Once, on stderr, in the form every command uses; not as a message box as well.
    EXPECT_THAT(r.out, testing::Not(HasSubstr("3044")));
    EXPECT_THAT(r.err, testing::StartsWith("vorlix-cli: error 3044: '"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(ConsoleOperator, AnswersComeInOrderAndMustFitTheQuestion) {
    std::ostringstream out, err;
    cli::ConsoleOperator::Options o;
    // Answers, files and picks are separate queues. "NO" still gives No, so answers are matched
    // regardless of case.
    o.answers = {"yes", "NO", "cancel", "", "testo", "maybe"};
    o.files = {""};
    o.picks = {"P1"};
    cli::ConsoleOperator op(out, err, o);
    // An OK-only box takes no answer, so "yes" goes to Q1.
    EXPECT_EQ(op.messageBox({"Info"}), Answer::Ok);  // takes no answer
    EXPECT_EQ(op.messageBox({"Q1", Buttons::YesNo}), Answer::Yes);
    EXPECT_EQ(op.messageBox({"Q2", Buttons::YesNo}), Answer::No);
    EXPECT_EQ(op.messageBox({"Q3", Buttons::YesNoCancel}), Answer::Cancel);
    // The empty answer returns empty text, not the default "TUTTI".
    EXPECT_EQ(op.inputBox("Codice?", "T", "TUTTI"), "");
    EXPECT_EQ(op.inputBox("Nome?", "T", ""), "testo");
    EXPECT_EQ(op.fileDialog({"Apri", "*.mdb|*.mdb|"}), "");
    EXPECT_EQ(op.pickList({"Produttori", "Scegli", "X", {}, {{"P1", {"Uno"}}}}), "P1");
    // "maybe" fits neither button of a Yes/No question, so it throws.
    EXPECT_THROW(op.messageBox({"Q4", Buttons::YesNo}), shell::Unanswered);  // "maybe"
    EXPECT_THROW(op.messageBox({"Q5", Buttons::YesNo}), shell::Unanswered);  // none left
    // The only pick went to the earlier pickList.
    EXPECT_THROW(op.pickList({"Altro"}), shell::Unanswered);
    // Each box is echoed with its buttons, and the chosen answer is printed in lower case.
    EXPECT_THAT(out.str(),
                HasSubstr("MESSAGE: Info [OK]\nQUESTION: Q1 [Yes/No] -> yes\nQUESTION: Q2 [Yes/No] -> no\n"));
    EXPECT_THAT(out.str(), HasSubstr("  P1: | Uno\n  -> \"P1\"\n"));
    // Status lines go to err only when asked for.
    EXPECT_TRUE(err.str().empty()) << "no status without a terminal or --progress";
}

// A critical box is printed when the next thing happens, unless it is the one the run reports as its error.
TEST(ConsoleOperator, CriticalBoxWaitsForTheNextStep) {
    std::ostringstream out, err;
    {
        cli::ConsoleOperator op(out, err, {});
        op.messageBox({"Guasto 1", Buttons::Ok, shell::Icon::Critical});
        // A critical box prints nothing when it is shown; it is held.
        EXPECT_EQ(out.str(), "");
        op.messageBox({"Info"});
        // The next box prints the held one first, so output keeps the order of calls.
        EXPECT_EQ(out.str(), "MESSAGE: Guasto 1 [OK]\nMESSAGE: Info [OK]\n");
        op.messageBox({"Guasto 2", Buttons::Ok, shell::Icon::Critical});
        // dropHeld needs the whole text: "Guasto" does not match Guasto 2. Guasto 2 stays held and
        // is printed when Guasto 3 arrives.
        EXPECT_FALSE(op.dropHeld("Guasto"));
        op.messageBox({"Guasto 3", Buttons::Ok, shell::Icon::Critical});
        // Guasto 3 is the held box, so it is dropped and never printed.
        EXPECT_TRUE(op.dropHeld("Guasto 3"));
        op.messageBox({"Guasto 4", Buttons::Ok, shell::Icon::Critical});
    }
    // Leaving the scope destroys the operator, which prints the still-held Guasto 4.
    EXPECT_EQ(out.str(),
              "MESSAGE: Guasto 1 [OK]\nMESSAGE: Info [OK]\nMESSAGE: Guasto 2 [OK]\nMESSAGE: Guasto 4 [OK]\n");
}

TEST(ConsoleOperator, CancelIsNoAnswerToAYesNoQuestion) {
    std::ostringstream out, err;
    // "cancel" does not fit a Yes/No question, so the question goes unanswered.
    cli::ConsoleOperator op(out, err, {{"cancel"}, {}, {}});
    EXPECT_THROW(op.messageBox({"Q", Buttons::YesNo}), shell::Unanswered);
}

TEST(ConsoleOperator, ProgressOptionPrintsStatusLines) {
    std::ostringstream out, err;
    cli::ConsoleOperator::Options o;
    o.showStatus = true;
    cli::ConsoleOperator op(out, err, o);
    op.setStatus("A1  Uno");
    op.progress(1, 4);
    op.doEvents();
    op.finishStatus();
    // Progress 1 of 4 fills 5 of the 20 bar cells, then the status text follows; finishStatus ends
    // the line.
    EXPECT_EQ(err.str(), "[#####               ] 1/4 A1  Uno\n");
}

}  // namespace
