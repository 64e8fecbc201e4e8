// `vorlix-cli run` over one archive or many: the archives named by --archive and found by --scan, each run in turn
// with the same answers, the dry run's account of what would have changed, the closing line per archive and the
// JSON report.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "archive/Archive.h"
#include "cli/Commands.h"
#include "cli/RunOptions.h"
#include "ops/Commands.h"
#include "shell/ArchiveSelection.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Seconds since start on the monotonic clock, with the fraction kept.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Two decimals, e.g. 1.236 prints as "1.24".
std::string fixed(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", seconds);
    return buf;
}

// What a dry run would have changed, file by file and table by table.
void printChanges(std::ostream& out, const archive::ChangeCounts& changes) {
    // A first pass only checks whether any table in any file has a nonzero total, so a single
    // "nothing would change" line replaces an empty listing.
    bool any = false;
    for (const auto& [file, tables] : changes)
        for (const auto& [table, c] : tables) any = any || c.total() > 0;
    if (!any) {
        out << "dry run: nothing would change\n";
        return;
    }
    out << "dry run: nothing was written; the run would have changed:\n";
    for (const auto& [file, tables] : changes) {
        out << "  " << file << "\n";
        for (const auto& [table, c] : tables)
            if (c.total() > 0)
                out << "    " << table << ": " << c.added << " added, " << c.changed << " changed, " << c.deleted
                    << " deleted\n";
    }
}

// Gives "path: outcome", then the engine error if one was set, else the last failure line if the
// outcome is not completed, then count and time, e.g. "x.mdb: completed, 12 change(s), 3.40 s".
std::string outcomeLine(const ArchiveReport& a) {
    std::string line = a.archive + ": " + a.outcome;
    if (a.errorNumber != 0)
        line += " (error " + std::to_string(a.errorNumber) + ": " + a.errorText + ")";
    else if (!a.failure.empty() && a.outcome != "completed")
        line += " (" + a.failure + ")";
    return line + ", " + std::to_string(a.totalChanges()) + " change(s), " + fixed(a.seconds) + " s";
}

// Truncates any existing file. The stream is checked after opening, writing and closing, so the
// first step that fails skips the rest and the error is reported once through fail.
bool writeReport(Context& ctx, const std::string& path, const RunReport& report) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f << toJson(report);
    if (f) f.close();
    if (!f) {
        ctx.fail("cannot write the report " + path);
        return false;
    }
    return true;
}

}  // namespace

void runBatch(Context& ctx, const RunOptions& o) {
    const auto start = std::chrono::steady_clock::now();
    RunReport report;
    report.control = o.control;
    report.dryRun = o.dryRun;
    report.started = utcNow();

    std::vector<std::string> archives = o.archives;
    // The checks run in order: a known control, then --scan being a folder, then at least one
    // archive. Any failure sets the exit status, so the loop below runs no archive.
    if (!ops::findCommand(o.control)) {
        ctx.fail("unknown control " + o.control + " (see `vorlix-cli ops`)", kExitUsage);
    } else if (!o.scan.empty()) {
        std::error_code ec;
        if (!fs::is_directory(o.scan, ec)) {
            ctx.fail("--scan " + o.scan + " is not a folder", kExitUsage);
        } else {
            // Archives found by the scan are appended after the --archive paths, and all are run
            // in that order.
            for (const fs::path& p : shell::findShopArchives(o.scan)) archives.push_back(p.string());
            if (archives.empty()) ctx.fail("no shop archive found below " + o.scan);
        }
    } else if (archives.empty()) {
        ctx.fail("--archive or --scan is required", kExitUsage);
    }

    // Any --scan means batch mode, even if it found one archive. Batch mode names each archive
    // before it runs, prints the closing lines and folds the per-archive statuses into one.
    const bool batch = archives.size() > 1 || !o.scan.empty();
    bool anyFailed = false;
    if (ctx.exitCode == kExitOk) {
        for (const std::string& path : archives) {
            if (batch) ctx.err << "vorlix-cli: archive " << path << "\n";
            // Each archive gets its own context on the same streams, so one archive's exit status
            // and last failure do not carry into the next.
            Context one{ctx.out, ctx.err};
            ArchiveReport& a = report.archives.emplace_back();
            a.archive = path;
            const auto began = std::chrono::steady_clock::now();
            try {
                runOperation(one, o, path, a);
            } catch (const archive::DbError& e) {  // outside any press (a dry run's rollback)
                one.engineError(e.number(), e.description());
                a.outcome = "failed";
                a.errorNumber = e.number();
                a.errorText = e.description();
            } catch (const std::exception& e) {
                one.fail(e.what());
                a.outcome = "failed";
            }
            a.seconds = secondsSince(began);
            // The engine's change counts are read after the run however it ended, so a failed
            // archive still reports them.
            a.changes = archive::Engine::instance().changes();
            a.exitStatus = one.exitCode;
            // A nonzero status turns an outcome still marked "completed" into "failed". The
            // failure line is kept only when no engine error number already explains it.
            if (one.exitCode != kExitOk) {
                if (a.errorNumber == 0) a.failure = one.lastFailure;
                if (a.outcome == "completed") a.outcome = "failed";
                anyFailed = true;
            }
            if (o.dryRun) printChanges(ctx.out, a.changes);
            // A single archive passes its own status straight through, e.g. kExitLocked for a
            // locked file.
            if (!batch) ctx.exitCode = one.exitCode;
            if (one.exitCode == kExitCancelled) {  // Ctrl-C stops the batch too: the archives after it are left alone
                ctx.exitCode = kExitCancelled;
                break;
            }
        }
    }
    // In a batch, any failed archive gives kExitFailed overall, but an earlier cancel keeps
    // kExitCancelled.
    if (batch && ctx.exitCode == kExitOk && anyFailed) ctx.exitCode = kExitFailed;
    if (batch)
        for (const ArchiveReport& a : report.archives) ctx.out << outcomeLine(a) << "\n";

    report.seconds = secondsSince(start);
    report.exitStatus = ctx.exitCode;
    // The report is written even after a failed run, with the status at that point. A report that
    // cannot be written fails an otherwise successful run.
    if (!o.report.empty() && !writeReport(ctx, o.report, report) && ctx.exitCode == kExitOk) ctx.exitCode = kExitFailed;
}

}  // namespace cli
