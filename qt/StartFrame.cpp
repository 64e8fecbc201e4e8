/*
 * The start-up main window, with an empty multiple-document area as its centre. start shows it,
 * then creates the command window on the first call only, owned by the frame through a unique
 * pointer, and brings it to the front.
 */
#include "qt/StartFrame.h"

#include <QMdiArea>

#include "qt/CommandWindow.h"
#include "qt/Twips.h"

namespace vorlixqt {

StartFrame::StartFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("MDIForm1"));
    auto* workspace = new QMdiArea(this);
    workspace->setObjectName(QStringLiteral("workspace"));
    setCentralWidget(workspace);
    const qreal dpi = screenDpi(this);
    resize(twipsToPixels(6525, dpi), twipsToPixels(3090, dpi));
}

StartFrame::~StartFrame() = default;

void StartFrame::start() {
    show();
    // Later calls reuse the same command window.
    if (!m_utility) m_utility = std::make_unique<CommandWindow>();
    m_utility->show();
    m_utility->raise();
    m_utility->activateWindow();
}

}  // namespace vorlixqt
