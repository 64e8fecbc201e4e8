// The operator an operation talks to while its button is pressed. It stands between the operation and the front
// end's operator and adds two things every operation gets without asking:
// - progress for walks that do not report their own: while the operation has not called progress itself, each
//   doEvents passes on how far the walk over RsTEMP1 (the walk record set of the command window) has come;
// - Stop: once the front end's operator says a stop was requested, the next doEvents or progress throws
//   shell::Stopped, which press() handles like an engine error that ends the operation.
#pragma once

#include "shell/Operator.h"

namespace archive {
class RecordSet;
}
namespace shell {
struct Session;
}

namespace ops {

class ProgressOperator : public shell::Operator {
public:
    ProgressOperator(shell::Session& session, shell::Operator& op);

    shell::Answer messageBox(const shell::Message& message) override { return m_op.messageBox(message); }
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& text) override {
        return m_op.inputBox(prompt, title, text);
    }
    std::string fileDialog(const shell::FileRequest& request) override { return m_op.fileDialog(request); }
    std::string pickList(const shell::PickRequest& request) override { return m_op.pickList(request); }
    void setStatus(const std::string& text) override { m_op.setStatus(text); }
    std::string status() const override { return m_op.status(); }
    void progress(long done, long total) override;
    void doEvents() override;
    bool stopRequested() const override { return m_op.stopRequested(); }

private:
    void stopIfAsked() const;

    shell::Session& m_session;
    shell::Operator& m_op;
    bool m_ownProgress = false;                      // the operation reports its own progress
    const archive::RecordSet* m_leftOver = nullptr;  // RsTEMP1 as an earlier operation left it: not this walk
    long m_shownDone = -1, m_shownTotal = -1;
};

}  // namespace ops
