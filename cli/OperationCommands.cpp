#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>

#include "archive/Archive.h"
#include "cli/Commands.h"
#include "cli/ConsoleOperator.h"
#include "cli/Progress.h"
#include "ops/Commands.h"
#include "shell/Session.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

struct RunOptions {
    std::string control;
    std::string archive;
    std::vector<std::string> answers, files, picks;
    std::string driveRoot;
    std::string backup;
    bool progress = false;
};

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
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        ctx.fail("cannot create the backup folder " + dir + ": " + ec.message());
        return false;
    }
    for (const auto& db : {s.ARKDATI, s.ARKSISTEMA}) {
        fs::path from = archive::PathResolver::instance().resolve(db->path());
        fs::path to = fs::path(dir) / from.filename();
        if (fs::exists(to)) {
            ctx.fail("backup " + to.string() + " exists already; choose another folder", kExitUsage);
            return false;
        }
        fs::copy_file(from, to, ec);
        if (ec) {
            ctx.fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
            return false;
        }
        ctx.err << "backup: " << to.string() << "\n";
    }
    return true;
}

// Reports a press that did not complete; returns false then. An engine error is reported once, as the error line,
// in place of the box the panel showed for it.
bool pressed(Context& ctx, ConsoleOperator& op, const ops::PressResult& r, const std::string& control) {
    switch (r.outcome) {
    case ops::Outcome::Completed: return true;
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
    return false;
}

void runOperation(Context& ctx, const RunOptions& o) {
    const ops::Command* command = ops::findCommand(o.control);
    if (!command) {
        ctx.fail("unknown control " + o.control + " (see `vorlix-cli ops`)", kExitUsage);
        return;
    }
    shell::Session session;
    if (!o.driveRoot.empty()) archive::PathResolver::instance().setDriveRoot(o.driveRoot);
    ConsoleOperator::Options opts;
    opts.answers = o.answers;
    opts.files = o.files;
    opts.files.insert(opts.files.begin(), o.archive);  // the archive selection's own dialog
    opts.picks = o.picks;
    opts.terminal = &ctx.err == &std::cerr && ::isatty(STDERR_FILENO);
    opts.showStatus = opts.terminal || o.progress;
    opts.stop = &InterruptStops::requested;
    ConsoleOperator op(ctx.out, ctx.err, opts);
    try {
        if (!pressed(ctx, op, ops::press(session, op, "CMDcerca"), "CMDcerca")) return;
        if (!session.archiveOpen()) {
            ctx.fail("no archive was opened");
            return;
        }
        if (!o.backup.empty() && !backUp(ctx, session, o.backup)) return;
        if (command->button->control == "CMDcerca") return;
        InterruptStops interrupt;
        bool ok = pressed(ctx, op, ops::press(session, op, command->button->control, ops::Reach::Headless), o.control);
        op.finishStatus();
        if (ok && session.programEnded) ctx.err << "vorlix-cli: the operation ended the program\n";
        if (ok && !session.utilityOpen) ctx.err << "vorlix-cli: the operation closed the command window\n";
        if (ok && op.answersLeft() > 0) ctx.err << "vorlix-cli: note: " << op.answersLeft() << " answer(s) not used\n";
    } catch (const shell::Unanswered& e) {
        op.finishStatus();
        ctx.fail(e.what(), kExitUsage);
    }
}

}  // namespace

void addOperationCommands(CLI::App& app, Context& ctx) {
    CLI::App* list = app.add_subcommand("ops", "List the operations: control, whether built, caption");
    list->callback([&ctx] { listOperations(ctx); });

    auto o = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Select an archive and press one button of the command panel");
    run->add_option("control", o->control, "Control name of the button, e.g. CMDverbc")->required();
    run->add_option("--archive", o->archive, "The shop archive the archive selection opens")->required();
    run->add_option("--answer", o->answers, "Answer to the next question (yes, no, cancel) or input box (text)")
        ->allow_extra_args(false);
    run->add_option("--file", o->files, "Path for the next file dialog (\"\" cancels it)")->allow_extra_args(false);
    run->add_option("--pick", o->picks, "Tag for the next list (\"\" closes it without a choice)")
        ->allow_extra_args(false);
    run->add_option("--drive-root", o->driveRoot, "Folder that stands for C:\\ in Windows paths");
    run->add_option("--backup", o->backup, "Copy the archive and the system database here first");
    run->add_flag("--progress", o->progress, "Show the status box on stderr even when it is not a terminal");
    run->callback([&ctx, o] { runOperation(ctx, *o); });
}

}  // namespace cli
