// What a headless run records for `--report FILE.json`: every message shown and answer given, in order, the rows
// each file's tables gained, changed and lost, the time taken and the engine error that ended it; one entry per
// archive. The format is described in the README ("Reports").
#pragma once

#include <string>
#include <vector>

#include "archive/Archive.h"
#include "shell/Operator.h"

namespace cli {

// One thing the operator was shown or asked, with the answer given (none when the run had no answer for it).
struct ReportEvent {
    std::string kind;     // "message", "input", "file", "list"
    std::string text;     // the message, the prompt, the dialog's title, the list's caption
    std::string buttons;  // messages: "ok", "okcancel", "yesno", "yesnocancel"
    bool answered = false;
    std::string answer;  // "ok", "cancel", "yes", "no", the text typed, the path, the tag
};

struct ArchiveReport {
    std::string archive;
    std::string outcome = "completed";  // completed, failed, refused, not built, unavailable, unanswered
    int exitStatus = 0;
    double seconds = 0;
    int errorNumber = 0;  // the engine error that ended the run, 0 for none
    std::string errorText;
    std::string failure;  // another reason the run ended early (the line printed on stderr)
    std::vector<ReportEvent> events;
    archive::ChangeCounts changes;
    long totalChanges() const;
};

struct RunReport {
    std::string control;
    bool dryRun = false;
    std::string started;  // UTC, ISO 8601
    double seconds = 0;
    int exitStatus = 0;
    std::vector<ArchiveReport> archives;
};

std::string toJson(const RunReport& report);
// UTC now as 2026-12-13T07:40:00Z.
std::string utcNow();

// Passes everything on to the operator it wraps and records what was shown and answered into `events`.
class RecordingOperator : public shell::Operator {
public:
    RecordingOperator(shell::Operator& inner, std::vector<ReportEvent>& events) : m_inner(inner), m_events(events) {}

    shell::Answer messageBox(const shell::Message& message) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::string fileDialog(const shell::FileRequest& request) override;
    std::string pickList(const shell::PickRequest& request) override;
    void setStatus(const std::string& text) override { m_inner.setStatus(text); }
    std::string status() const override { return m_inner.status(); }
    void progress(long done, long total) override { m_inner.progress(done, total); }
    void doEvents() override { m_inner.doEvents(); }
    bool stopRequested() const override { return m_inner.stopRequested(); }

private:
    // Records the event, then its answer (as `name` spells it) once the wrapped operator gives one.
    template <class Ask, class Name>
    auto record(ReportEvent event, Ask ask, Name name);

    shell::Operator& m_inner;
    std::vector<ReportEvent>& m_events;
};

}  // namespace cli
