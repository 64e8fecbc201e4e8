/*
 * Implements the scripted operator. The four builder methods push onto per-kind queues, and each
 * question pops the front of its own queue, so answers of one kind never consume another kind's.
 * Each answered question is logged as an Event along with its answer, and a question whose queue
 * is empty throws Unanswered.
 */
#include "shell/ScriptedOperator.h"

namespace shell {

std::string answerName(Answer a) {
    switch (a) {
        case Answer::Ok: return "ok";
        case Answer::Cancel: return "cancel";
        case Answer::Yes: return "yes";
        case Answer::No: return "no";
    }
    return "?";
}

ScriptedOperator& ScriptedOperator::answer(Answer a) {
    m_answers.push_back(a);
    return *this;
}
ScriptedOperator& ScriptedOperator::text(std::string t) {
    m_texts.push_back(std::move(t));
    return *this;
}
ScriptedOperator& ScriptedOperator::file(std::string path) {
    m_fileAnswers.push_back(std::move(path));
    return *this;
}
ScriptedOperator& ScriptedOperator::pick(std::string tag) {
    m_pickAnswers.push_back(std::move(tag));
    return *this;
}

// A box with only an Ok button takes no queued answer and returns Ok. The Message is stored before
// the queue is checked, so a box that throws still appears in messageBoxes() but not in events().
Answer ScriptedOperator::messageBox(const Message& message) {
    m_messages.push_back(message);
    Answer a = Answer::Ok;
    if (message.buttons != Buttons::Ok) {
        if (m_answers.empty()) throw Unanswered("no answer left for the question \"" + message.text + "\"");
        a = m_answers.front();
        m_answers.pop_front();
    }
    m_events.push_back({Kind::Message, message.text, message.buttons, message.icon, answerName(a)});
    return a;
}

// Title and default text are ignored; the queued text is returned as it stands, and an empty one
// reads to callers as a cancel.
std::string ScriptedOperator::inputBox(const std::string& prompt, const std::string&, const std::string&) {
    if (m_texts.empty()) throw Unanswered("no answer left for the input box \"" + prompt + "\"");
    std::string t = std::move(m_texts.front());
    m_texts.pop_front();
    m_events.push_back({Kind::Input, prompt, Buttons::OkCancel, Icon::None, t});
    return t;
}

// The request is recorded before the queue is checked, as in messageBox; pickList does the same.
std::string ScriptedOperator::fileDialog(const FileRequest& request) {
    m_files.push_back(request);
    if (m_fileAnswers.empty()) throw Unanswered("no file left for the dialog \"" + request.title + "\"");
    std::string p = std::move(m_fileAnswers.front());
    m_fileAnswers.pop_front();
    m_events.push_back({Kind::File, request.title, Buttons::OkCancel, Icon::None, p});
    return p;
}

std::string ScriptedOperator::pickList(const PickRequest& request) {
    m_picks.push_back(request);
    if (m_pickAnswers.empty()) throw Unanswered("no choice left for the list \"" + request.caption + "\"");
    std::string t = std::move(m_pickAnswers.front());
    m_pickAnswers.pop_front();
    m_events.push_back({Kind::Pick, request.caption, Buttons::Ok, Icon::None, t});
    return t;
}

void ScriptedOperator::setStatus(const std::string& text) {
    m_status = text;
    ++m_statusChanges;
}

void ScriptedOperator::progress(long done, long total) {
    m_progressDone = done;
    m_progressTotal = total;
}

// The hook runs after the count is raised, so it sees this call in doEventsCalls(); the stop flag
// is not consulted here.
void ScriptedOperator::doEvents() {
    ++m_doEvents;
    if (m_hook) m_hook();
}

std::vector<std::string> ScriptedOperator::messages() const {
    std::vector<std::string> out;
    for (const Message& m : m_messages) out.push_back(m.text);
    return out;
}

// Lets a test detect answers it queued but the operation never asked for.
bool ScriptedOperator::allAnswersUsed() const {
    return m_answers.empty() && m_texts.empty() && m_fileAnswers.empty() && m_pickAnswers.empty();
}

}  // namespace shell
