// An operator whose answers are queued in advance, for tests: each question takes the next answer of its kind;
// a question with none left throws Unanswered. Everything shown is recorded.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/Operator.h"

namespace shell {

class ScriptedOperator : public Operator {
public:
    enum class Kind { Message, Input, File, Pick };
    struct Event {
        Kind kind;
        std::string text;  // message text, input prompt, dialog title or pick-list caption
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        std::string answer;  // what the script answered ("yes", "no", "cancel", "ok" or the text, path, tag)
    };

    ScriptedOperator& answer(Answer a);
    ScriptedOperator& text(std::string t);
    ScriptedOperator& file(std::string path);
    ScriptedOperator& pick(std::string tag);
    // Called on each doEvents, e.g. to press another button while an operation runs.
    void onDoEvents(std::function<void()> hook) { m_hook = std::move(hook); }

    Answer messageBox(const Message& message) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::string fileDialog(const FileRequest& request) override;
    std::string pickList(const PickRequest& request) override;
    void setStatus(const std::string& text) override;
    std::string status() const override { return m_status; }
    void progress(long done, long total) override;
    void doEvents() override;
    // Asks the running operation to stop, as the Stop button does (e.g. from the onDoEvents hook).
    void requestStop(bool stop = true) { m_stop = stop; }
    bool stopRequested() const override { return m_stop; }

    const std::vector<Event>& events() const { return m_events; }
    // Texts of the message boxes shown, in order.
    std::vector<std::string> messages() const;
    const std::vector<Message>& messageBoxes() const { return m_messages; }
    const std::vector<FileRequest>& fileRequests() const { return m_files; }
    const std::vector<PickRequest>& pickRequests() const { return m_picks; }
    long statusChanges() const { return m_statusChanges; }
    long doEventsCalls() const { return m_doEvents; }
    long lastProgressTotal() const { return m_progressTotal; }
    long lastProgressDone() const { return m_progressDone; }
    bool allAnswersUsed() const;

private:
    std::deque<Answer> m_answers;
    std::deque<std::string> m_texts, m_fileAnswers, m_pickAnswers;
    std::vector<Event> m_events;
    std::vector<Message> m_messages;
    std::vector<FileRequest> m_files;
    std::vector<PickRequest> m_picks;
    std::function<void()> m_hook;
    std::string m_status;
    long m_statusChanges = 0;
    long m_doEvents = 0;
    long m_progressTotal = 0;
    long m_progressDone = 0;
    bool m_stop = false;
};

std::string answerName(Answer a);

}  // namespace shell
