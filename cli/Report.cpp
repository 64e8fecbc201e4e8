/*
 * Writes the run report as hand-built JSON and implements RecordingOperator. toJson writes the run
 * fields and then each archive through writeArchive, with quoted() escaping every string.
 * RecordingOperator forwards each dialog to the operator it wraps. It appends a ReportEvent before
 * asking and fills in the answer once one comes back.
 */
#include "cli/Report.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace cli {

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string seconds(double s) {
    char buf[32];
    // Three decimals, so 1.5 becomes "1.500".
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

std::string buttonsName(shell::Buttons b) {
    switch (b) {
        case shell::Buttons::Ok: return "ok";
        case shell::Buttons::OkCancel: return "okcancel";
        case shell::Buttons::YesNo: return "yesno";
        case shell::Buttons::YesNoCancel: return "yesnocancel";
    }
    return "ok";
}

std::string answerName(shell::Answer a) {
    switch (a) {
        case shell::Answer::Ok: return "ok";
        case shell::Answer::Cancel: return "cancel";
        case shell::Answer::Yes: return "yes";
        case shell::Answer::No: return "no";
    }
    return "ok";
}

void writeArchive(std::ostream& o, const ArchiveReport& a) {
    o << "    {\n      \"archive\": " << quoted(a.archive) << ",\n      \"outcome\": " << quoted(a.outcome)
      << ",\n      \"exitStatus\": " << a.exitStatus << ",\n      \"seconds\": " << seconds(a.seconds)
      << ",\n      \"error\": ";
    // An error object is written only for a nonzero number; errorText with number 0 still gives
    // null.
    if (a.errorNumber != 0)
        o << "{\"number\": " << a.errorNumber << ", \"text\": " << quoted(a.errorText) << "}";
    else
        o << "null";
    o << ",\n      \"failure\": " << (a.failure.empty() ? "null" : quoted(a.failure)) << ",\n      \"events\": [";
    for (size_t i = 0; i < a.events.size(); ++i) {
        const ReportEvent& e = a.events[i];
        // The separator goes before every entry but the first, so no trailing comma appears.
        o << (i ? ",\n" : "\n") << "        {\"kind\": " << quoted(e.kind) << ", \"text\": " << quoted(e.text);
        if (!e.buttons.empty()) o << ", \"buttons\": " << quoted(e.buttons);
        o << ", \"answer\": " << (e.answered ? quoted(e.answer) : "null") << "}";
    }
    // An empty list closes as "[]" on the same line.
    o << (a.events.empty() ? "" : "\n      ") << "],\n      \"changes\": [";
    bool first = true;
    // Changes are nested per file and then per table; each table becomes one flat entry.
    for (const auto& [file, tables] : a.changes)
        for (const auto& [table, c] : tables) {
            o << (first ? "\n" : ",\n") << "        {\"file\": " << quoted(file) << ", \"table\": " << quoted(table)
              << ", \"added\": " << c.added << ", \"changed\": " << c.changed << ", \"deleted\": " << c.deleted << "}";
            first = false;
        }
    o << (first ? "" : "\n      ") << "]\n    }";
}

}  // namespace

long ArchiveReport::totalChanges() const {
    long n = 0;
    for (const auto& [file, tables] : changes)
        for (const auto& [table, c] : tables) n += c.total();
    return n;
}

std::string toJson(const RunReport& r) {
    std::ostringstream o;
    o << "{\n  \"program\": \"vorlix-cli\",\n  \"control\": " << quoted(r.control)
      << ",\n  \"dryRun\": " << (r.dryRun ? "true" : "false") << ",\n  \"started\": " << quoted(r.started)
      << ",\n  \"seconds\": " << seconds(r.seconds) << ",\n  \"exitStatus\": " << r.exitStatus
      << ",\n  \"archives\": [";
    for (size_t i = 0; i < r.archives.size(); ++i) {
        o << (i ? ",\n" : "\n");
        writeArchive(o, r.archives[i]);
    }
    o << (r.archives.empty() ? "" : "\n  ") << "]\n}\n";
    return o.str();
}

std::string utcNow() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // gmtime_r is the POSIX form that fills the caller's tm and shares no static buffer.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

template <class Ask, class Name>
auto RecordingOperator::record(ReportEvent event, Ask ask, Name name) {
    m_events.push_back(std::move(event));
    const size_t at = m_events.size() - 1;
    // The event is pushed before asking, so a throw leaves it recorded with answered false. An
    // index rather than a reference finds the slot even if the vector grew in the meantime.
    auto answer = ask();  // a run without an answer throws here: the event stays unanswered
    m_events[at].answered = true;
    m_events[at].answer = name(answer);
    return answer;
}

namespace {
// Text answers (the input, the path or the tag) are recorded unchanged.
const auto sameText = [](const std::string& s) { return s; };
}

shell::Answer RecordingOperator::messageBox(const shell::Message& message) {
    return record(
        ReportEvent{"message", message.text, buttonsName(message.buttons)}, [&] { return m_inner.messageBox(message); },
        answerName);
}

std::string RecordingOperator::inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) {
    return record(
        ReportEvent{"input", prompt}, [&] { return m_inner.inputBox(prompt, title, defaultText); }, sameText);
}

std::string RecordingOperator::fileDialog(const shell::FileRequest& request) {
    return record(
        ReportEvent{"file", request.title}, [&] { return m_inner.fileDialog(request); }, sameText);
}

std::string RecordingOperator::pickList(const shell::PickRequest& request) {
    return record(
        ReportEvent{"list", request.caption}, [&] { return m_inner.pickList(request); }, sameText);
}

}  // namespace cli
