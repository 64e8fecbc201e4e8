/*
 * Lists the command panel's operations and runs one of them headlessly against a single archive.
 * runOperation first presses the archive selection button (CMDcerca) to open the archive,
 * optionally backs it up, then presses the requested button. Every dialog in the run goes through
 * a RecordingOperator wrapped around a ConsoleOperator that is fed the scripted answers, files and
 * picks. Each outcome is reported twice: to the Context as a stderr line and exit code, and to the
 * ArchiveReport. With --dry-run a DryRun spans everything the run opens and is finished at the
 * end.
 */
#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>

#include "archive/Archive.h"
#include "cli/Commands.h"
#include "cli/ConsoleOperator.h"
#include "cli/Progress.h"
#include "cli/RunOptions.h"
#include "ops/Commands.h"
#include "ops/DryRun.h"
#include "shell/Backup.h"
#include "shell/Session.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// "hidden" means the command is built but its button is not available to the operator.
void listOperations(Context& ctx) {
    for (const ops::Command& c : ops::commands()) {
        // A button the window keeps from the operator is pressed here all the same.
        std::string state = !c.built() ? "not built" : c.button->available ? "built" : "hidden";
        ctx.out << std::left << std::setw(18) << c.button->control << std::setw(12) << state << "\""
                << c.button->caption << "\"\n";
    }
}

// Copies the open archive and system database into dir; an existing copy there is never overwritten.
bool backUp(Context& ctx, const shell::Session& s, const std::string& dir) {
    try {
        // Each copy made is echoed on stderr. A BackupError caused by an existing copy is a usage
        // error (kExitUsage); any other BackupError is kExitFailed.
        for (const fs::path& copy : shell::backUp(s, dir)) ctx.err << "backup: " << copy.string() << "\n";
    } catch (const shell::BackupError& e) {
        ctx.fail(e.what(), e.exists() ? kExitUsage : kExitFailed);
        return false;
    }
    return true;
}

// Reports a press that did not complete; returns false then. An engine error is reported once, as the error line,
// in place of the box the panel showed for it.
bool pressed(Context& ctx, ConsoleOperator& op, const ops::PressResult& r, const std::string& control) {
    switch (r.outcome) {
        case ops::Outcome::Completed: return true;
        // The held box showing this error is dropped so that it is not printed as well, and the
        // status line is closed before the error line is written.
        case ops::Outcome::Failed:
            op.dropHeld(ops::errorMessage(r.errorNumber, r.errorText));
            op.finishStatus();
            ctx.engineError(r.errorNumber, r.errorText);
            return false;
        case ops::Outcome::Stopped:
            op.finishStatus();
            ctx.fail(control + " stopped (Ctrl-C); what it had done is kept and saved", kExitCancelled);
            return false;
        case ops::Outcome::Refused: ctx.fail(control + " refused: no archive selected"); return false;
        case ops::Outcome::NotBuilt: ctx.fail(control + ": this operation is not built yet"); return false;
        case ops::Outcome::Unavailable: ctx.fail(control + " cannot be pressed", kExitUsage); return false;
    }
    // Only reached for a value outside the listed outcomes, which is treated as a press that did
    // not complete.
    return false;
}

// The outcome of a press as the report names it.
const char* outcomeName(ops::Outcome outcome) {
    switch (outcome) {
        case ops::Outcome::Completed: return "completed";
        case ops::Outcome::Refused: return "refused";
        case ops::Outcome::Failed: return "failed";
        case ops::Outcome::NotBuilt: return "not built";
        case ops::Outcome::Unavailable: return "unavailable";
        case ops::Outcome::Stopped: return "stopped";
    }
    return "failed";
}

// Presses a button through the recording operator and notes the outcome in the report.
bool pressRecorded(Context& ctx, ConsoleOperator& op, RecordingOperator& recorder, shell::Session& session,
                   const std::string& control, ops::Reach reach, ArchiveReport& rep) {
    // Records into the report first; pressed() then handles the console side and the return value.
    ops::PressResult r = ops::press(session, recorder, control, reach);
    rep.outcome = outcomeName(r.outcome);
    if (r.outcome == ops::Outcome::Failed) {
        rep.errorNumber = r.errorNumber;
        rep.errorText = r.errorText;
        // The box the panel shows for the error gives way to the error line, here as on the console.
        const std::string box = ops::errorMessage(r.errorNumber, r.errorText);
        // Only the last recorded event is compared, so the box is removed only when it was the
        // last thing shown.
        if (!rep.events.empty() && rep.events.back().text == box) rep.events.pop_back();
    }
    return pressed(ctx, op, r, control);
}

}  // namespace

void runOperation(Context& ctx, const RunOptions& o, const std::string& archivePath, ArchiveReport& rep) {
    const ops::Command* command = ops::findCommand(o.control);
    // An unknown control is a usage error; the report gets "unavailable" and no archive path.
    if (!command) {
        ctx.fail("unknown control " + o.control + " (see `vorlix-cli ops`)", kExitUsage);
        rep.outcome = "unavailable";
        return;
    }
    rep.archive = archivePath;
    archive::Engine::instance().resetChanges();
    // Everything the run opens, from the archive selection on, holds its changes until they are all rolled back.
    std::optional<ops::DryRun> dryRun;
    if (o.dryRun) dryRun.emplace();
    shell::Session session;
    if (!o.driveRoot.empty()) archive::PathResolver::instance().setDriveRoot(o.driveRoot);
    ConsoleOperator::Options opts;
    opts.answers = o.answers;
    opts.files = o.files;
    // The archive path goes to the front so that the first file dialog, the one the selection
    // button raises, gets it ahead of any --file paths.
    opts.files.insert(opts.files.begin(), archivePath);  // the archive selection's own dialog
    opts.picks = o.picks;
    // Live status counts as terminal only when ctx.err is the real std::cerr and stderr is a tty.
    // A captured or redirected stream shows the status only with --progress.
    opts.terminal = &ctx.err == &std::cerr && ::isatty(STDERR_FILENO);
    opts.showStatus = opts.terminal || o.progress;
    // requested() stays false unless an InterruptStops exists. One is made only before the second
    // press, so Ctrl-C during the archive selection still ends the program.
    opts.stop = &InterruptStops::requested;
    ConsoleOperator op(ctx.out, ctx.err, opts);
    RecordingOperator recorder(op, rep.events);
    try {
        // The selection is pressed with Reach::Operator; the requested button is pressed below
        // with Reach::Headless.
        if (!pressRecorded(ctx, op, recorder, session, "CMDcerca", ops::Reach::Operator, rep)) return;
        if (!session.archiveOpen()) {
            ctx.fail("no archive was opened");
            rep.outcome = "failed";
            return;
        }
        if (!o.backup.empty() && !backUp(ctx, session, o.backup)) {
            rep.outcome = "failed";
            return;
        }
        // When the requested control is the selection button itself, the run ends once the archive
        // is open and backed up, with no second press.
        if (command->button->control == "CMDcerca") return;
        // Lives until the end of the try block, so the earlier SIGINT handler is back before the
        // dry run is finished.
        InterruptStops interrupt;
        bool ok =
            pressRecorded(ctx, op, recorder, session, std::string(command->button->control), ops::Reach::Headless, rep);
        op.finishStatus();
        // These notes are printed only after a completed press and do not change the exit code.
        if (ok && session.programEnded) ctx.err << "vorlix-cli: the operation ended the program\n";
        if (ok && !session.utilityOpen) ctx.err << "vorlix-cli: the operation closed the command window\n";
        if (ok && op.answersLeft() > 0) ctx.err << "vorlix-cli: note: " << op.answersLeft() << " answer(s) not used\n";
    } catch (const shell::Unanswered& e) {
        op.finishStatus();
        ctx.fail(e.what(), kExitUsage);
        rep.outcome = "unanswered";
    }
    // An error while rolling back the dry run overrides the press outcome with "failed" and that
    // engine error.
    if (dryRun) {
        try {
            dryRun->finish();
        } catch (const archive::DbError& e) {
            ctx.engineError(e.number(), e.description());
            rep.outcome = "failed";
            rep.errorNumber = e.number();
            rep.errorText = e.description();
        }
    }
}

void addOperationCommands(CLI::App& app, Context& ctx) {
    CLI::App* list = app.add_subcommand("ops", "List the operations: control, whether built, caption");
    list->callback([&ctx] { listOperations(ctx); });

    auto o = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Select an archive and press one button of the command panel");
    run->add_option("control", o->control, "Control name of the button, e.g. CMDverbc")->required();
    // allow_extra_args(false) makes each occurrence take one value, so repeating the option builds
    // the list and a following word is not swallowed.
    run->add_option("--archive", o->archives, "The shop archive the archive selection opens (may be repeated)")
        ->allow_extra_args(false);
    run->add_option("--scan", o->scan, "Run on every shop archive found below this folder");
    run->add_flag("--dry-run", o->dryRun, "Run, print what would change, and leave every file as it was");
    run->add_option("--report", o->report, "Write what was shown and answered, the changes and the time as JSON");
    run->add_option("--answer", o->answers, "Answer to the next question (yes, no, cancel) or input box (text)")
        ->allow_extra_args(false);
    run->add_option("--file", o->files, "Path for the next file dialog (\"\" cancels it)")->allow_extra_args(false);
    run->add_option("--pick", o->picks, "Tag for the next list (\"\" closes it without a choice)")
        ->allow_extra_args(false);
    run->add_option("--drive-root", o->driveRoot, "Folder that stands for C:\\ in Windows paths");
    run->add_option("--backup", o->backup, "Copy the archive and the system database here first");
    run->add_flag("--progress", o->progress, "Show the status box on stderr even when it is not a terminal");
    run->callback([&ctx, o] { runBatch(ctx, *o); });
}

}  // namespace cli
