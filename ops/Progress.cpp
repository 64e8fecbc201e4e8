#include "ops/Progress.h"

#include "archive/Archive.h"
#include "shell/Session.h"

namespace ops {

ProgressOperator::ProgressOperator(shell::Session& session, shell::Operator& op)
    : m_session(session), m_op(op), m_leftOver(session.RsTEMP1.get()) {
    // No bar until the operation's walk says how long it is.
    m_op.progress(0, 0);
}

void ProgressOperator::progress(long done, long total) {
    m_ownProgress = true;
    m_op.progress(done, total);
    stopIfAsked();
}

void ProgressOperator::doEvents() {
    const archive::RecordSet* walk = m_session.RsTEMP1.get();
    if (walk != m_leftOver) m_leftOver = nullptr;  // once replaced, whatever RsTEMP1 holds is this operation's
    if (!m_ownProgress && walk && walk != m_leftOver) {
        const archive::RecordSet::Walk w = walk->walk();
        if (w.done != m_shownDone || w.total != m_shownTotal) {
            m_shownDone = w.done;
            m_shownTotal = w.total;
            m_op.progress(w.done, w.total);
        }
    }
    m_op.doEvents();
    stopIfAsked();
}

void ProgressOperator::stopIfAsked() const {
    if (m_op.stopRequested()) throw shell::Stopped();
}

}  // namespace ops
