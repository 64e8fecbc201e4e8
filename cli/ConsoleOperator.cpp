/*
 * Answers the shell's dialogs on a console from lists given up front. Questions and input boxes
 * take --answer values in order, file dialogs take --file values and pick lists take --pick
 * values; each is printed with the choice, and an Unanswered exception is thrown when a list runs
 * out or a value does not fit. Critical OK-only messages are held until the next output or
 * destruction, so dropHeld can withdraw one. Progress and status are drawn on stderr at most every
 * 100 ms, rewritten in place on a terminal, and clearLive erases that line before any stdout
 * output.
 */
#include "cli/ConsoleOperator.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "cli/Progress.h"

namespace cli {
namespace {

using shell::Answer;
using shell::Buttons;

// Lowers byte by byte. The cast to unsigned char keeps negative char values away from tolower.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* buttonsText(Buttons b) {
    switch (b) {
        case Buttons::Ok: return "[OK]";
        case Buttons::OkCancel: return "[OK/Cancel]";
        case Buttons::YesNo: return "[Yes/No]";
        case Buttons::YesNoCancel: return "[Yes/No/Cancel]";
    }
    return "";
}

std::string answerText(Answer a) {
    switch (a) {
        case Answer::Ok: return "ok";
        case Answer::Cancel: return "cancel";
        case Answer::Yes: return "yes";
        case Answer::No: return "no";
    }
    return "";
}

// The shortest gap allowed between two status redraws that are not forced.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

// The answer, file and pick lists are copied into queues that are consumed from the front.
ConsoleOperator::ConsoleOperator(std::ostream& out, std::ostream& err, Options o)
    : m_out(out),
      m_err(err),
      m_answers(o.answers.begin(), o.answers.end()),
      m_files(o.files.begin(), o.files.end()),
      m_picks(o.picks.begin(), o.picks.end()),
      m_showStatus(o.showStatus),
      m_terminal(o.terminal),
      m_stop(std::move(o.stop)) {}

// A message still held at destruction is printed so it is not lost.
ConsoleOperator::~ConsoleOperator() { printHeld(); }

void ConsoleOperator::printHeld() {
    if (!m_held) return;
    // The message is moved out and the slot cleared before printing, so a held message is printed
    // only once.
    shell::Message m = std::move(*m_held);
    m_held.reset();
    clearLive();
    m_out << "MESSAGE: " << m.text << " " << buttonsText(m.buttons) << "\n" << std::flush;
}

// Withdraws the held message only if its text matches exactly, and returns whether it did.
bool ConsoleOperator::dropHeld(const std::string& text) {
    if (!m_held || m_held->text != text) return false;
    m_held.reset();
    return true;
}

Answer ConsoleOperator::messageBox(const shell::Message& m) {
    printHeld();
    // A critical OK-only message is held instead of printed and answered Ok at once. Any message
    // held before it was printed first, above.
    if (m.buttons == Buttons::Ok && m.icon == shell::Icon::Critical) {
        m_held = m;
        return Answer::Ok;
    }
    clearLive();
    m_out << (m.buttons == Buttons::Ok ? "MESSAGE: " : "QUESTION: ") << m.text << " " << buttonsText(m.buttons);
    if (m.buttons == Buttons::Ok) {
        m_out << "\n" << std::flush;
        return Answer::Ok;
    }
    // Only questions use up answers. OK-only messages return before this point and never do.
    if (m_answers.empty()) {
        m_out << "\n" << std::flush;
        throw shell::Unanswered("no --answer left for the question \"" + m.text + "\"");
    }
    std::string given = lower(m_answers.front());
    m_answers.pop_front();
    Answer a;
    // The given answer is compared after lowering, so "YES" and "Y" both count as yes.
    if (given == "yes" || given == "y" || given == "si" || given == "sì")
        a = Answer::Yes;
    else if (given == "no" || given == "n")
        a = Answer::No;
    else if (given == "cancel")
        a = Answer::Cancel;
    else if (given == "ok")
        a = Answer::Ok;
    else
        throw shell::Unanswered("--answer \"" + given + "\" does not answer the question \"" + m.text + "\"");
    // Ok-only buttons returned earlier, so the last branch is OkCancel, which takes Ok or Cancel.
    // YesNo takes Yes or No, and YesNoCancel takes anything but Ok.
    bool fits = m.buttons == Buttons::YesNo         ? (a == Answer::Yes || a == Answer::No)
                : m.buttons == Buttons::YesNoCancel ? a != Answer::Ok
                                                    : (a == Answer::Ok || a == Answer::Cancel);
    if (!fits)
        throw shell::Unanswered("--answer \"" + given + "\" is not one of " + buttonsText(m.buttons) +
                                " for the question \"" + m.text + "\"");
    m_out << " -> " << answerText(a) << "\n" << std::flush;
    return a;
}

std::string ConsoleOperator::inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) {
    printHeld();
    clearLive();
    m_out << "INPUT: " << prompt;
    if (!title.empty()) m_out << " (" << title << ")";
    m_out << " [" << defaultText << "]";
    if (m_answers.empty()) {
        m_out << "\n" << std::flush;
        throw shell::Unanswered("no --answer left for the input box \"" + prompt + "\"");
    }
    // The answer is returned exactly as given, without lowering, and an empty one is used up like
    // any other. The default text is only shown.
    std::string t = m_answers.front();
    m_answers.pop_front();
    m_out << " -> \"" << t << "\"\n" << std::flush;
    return t;
}

std::string ConsoleOperator::fileDialog(const shell::FileRequest& r) {
    printHeld();
    clearLive();
    m_out << "FILE: " << r.title << " [" << r.filter << "]";
    if (m_files.empty()) {
        m_out << "\n" << std::flush;
        throw shell::Unanswered("no --file left for the dialog \"" + r.title + "\"");
    }
    std::string p = m_files.front();
    m_files.pop_front();
    m_out << " -> \"" << p << "\"\n" << std::flush;
    return p;
}

std::string ConsoleOperator::pickList(const shell::PickRequest& r) {
    printHeld();
    clearLive();
    m_out << "LIST: " << r.caption;
    if (!r.instruction.empty()) m_out << " - " << r.instruction;
    if (!r.value.empty()) m_out << " [" << r.value << "]";
    m_out << "\n";
    for (const shell::PickRow& row : r.rows) {
        m_out << "  " << row.tag << ":";
        for (const std::string& c : row.cells) m_out << " | " << c;
        m_out << "\n";
    }
    if (m_picks.empty()) {
        m_out << std::flush;
        throw shell::Unanswered("no --pick left for the list \"" + r.caption + "\"");
    }
    std::string t = m_picks.front();
    // An empty pick is accepted without checking the list. Any other value must match one row's
    // tag exactly.
    m_picks.pop_front();
    // A tag that is not in the list could not have been chosen in the window.
    const bool listed =
        std::any_of(r.rows.begin(), r.rows.end(), [&](const shell::PickRow& row) { return row.tag == t; });
    if (!t.empty() && !listed) {
        std::string tags;
        for (const shell::PickRow& row : r.rows) tags += (tags.empty() ? "" : ", ") + row.tag;
        m_out << std::flush;
        throw shell::Unanswered("--pick \"" + t + "\" is not in the list \"" + r.caption + "\" (" +
                                (tags.empty() ? std::string("it has no entries") : "tags: " + tags) + ")");
    }
    m_out << "  -> \"" << t << "\"\n" << std::flush;
    return t;
}

void ConsoleOperator::setStatus(const std::string& text) {
    m_status = text;
    m_dirty = true;
}

// A change of total, or a count going backwards, starts a new walk. For example, done 10 of 50
// after 40 of 50 measures the rate from 10 and from now.
void ConsoleOperator::progress(long done, long total) {
    // A new walk (or the first) measures its rate from here.
    if (total != m_total || done < m_done) {
        m_doneAtStart = done;
        m_walkStart = std::chrono::steady_clock::now();
    }
    m_done = done;
    m_total = total;
    m_dirty = true;
}

// Draws only if something changed and at least 100 ms have passed since the last draw.
void ConsoleOperator::doEvents() { drawStatus(false); }

void ConsoleOperator::drawStatus(bool force) {
    if (!m_showStatus || !m_dirty) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastDraw < kRedrawEvery) return;
    m_lastDraw = now;
    m_dirty = false;
    const std::chrono::duration<double> spent = now - m_walkStart;
    std::string line = progressLine(m_done, m_total, m_doneAtStart, spent.count()) + m_status;
    if (m_terminal) {
        // On a terminal the line is redrawn in place. The carriage return and the
        // erase-to-end-of-line code clear any tail left by a longer earlier line.
        m_err << "\r" << line << "\x1b[K" << std::flush;
        m_liveShown = true;
    } else {
        m_err << line << "\n";
    }
}

void ConsoleOperator::clearLive() {
    if (m_liveShown) {
        m_err << "\r\x1b[K" << std::flush;
        m_liveShown = false;
    }
}

// Forces a last draw regardless of the 100 ms limit, then ends the live line with a newline so
// later output starts on a fresh line.
void ConsoleOperator::finishStatus() {
    drawStatus(true);
    if (m_liveShown) {
        m_err << "\n" << std::flush;
        m_liveShown = false;
    }
}

}  // namespace cli
