// The operator of a headless run: message boxes and questions are printed to the output as they come; answers
// come, in order, from the command line (--answer for questions and input boxes, --file for file dialogs, --pick
// for lists). A question with no answer left throws shell::Unanswered. The status box is one live line on the
// error stream when asked for. An OK-only critical box is printed when the next thing happens (or at the end), so that
// the box with which an engine error ends the run can give way to the one error line on the error stream. Where the
// operation reports how far it is, the line starts with a bar, the count, the rate and the time left.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "shell/Operator.h"

namespace cli {

class ConsoleOperator : public shell::Operator {
public:
    struct Options {
        std::vector<std::string> answers, files, picks;
        bool showStatus = false;     // write the status box to the error stream
        bool terminal = false;       // the error stream is a terminal: one line rewritten in place
        std::function<bool()> stop;  // whether the operator asked the operation to stop (Ctrl-C)
    };
    ConsoleOperator(std::ostream& out, std::ostream& err, Options options);
    ~ConsoleOperator() override;

    shell::Answer messageBox(const shell::Message& message) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::string fileDialog(const shell::FileRequest& request) override;
    std::string pickList(const shell::PickRequest& request) override;
    void setStatus(const std::string& text) override;
    std::string status() const override { return m_status; }
    void progress(long done, long total) override;
    void doEvents() override;
    bool stopRequested() const override { return m_stop && m_stop(); }

    // Ends the live line (before the run's last words).
    void finishStatus();
    // Forgets the critical box not printed yet when it has this text; returns whether it did.
    bool dropHeld(const std::string& text);
    size_t answersLeft() const { return m_answers.size() + m_files.size() + m_picks.size(); }

private:
    void clearLive();
    void drawStatus(bool force);
    void printHeld();

    std::ostream& m_out;
    std::ostream& m_err;
    std::deque<std::string> m_answers, m_files, m_picks;
    bool m_showStatus;
    bool m_terminal;
    std::string m_status;
    std::function<bool()> m_stop;
    long m_done = 0, m_total = 0;
    long m_doneAtStart = 0;  // where the walk stood when its rate began to be measured
    std::chrono::steady_clock::time_point m_walkStart{};
    bool m_liveShown = false;
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
    std::optional<shell::Message> m_held;
};

}  // namespace cli
