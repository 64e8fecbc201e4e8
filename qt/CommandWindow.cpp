#include "qt/CommandWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <algorithm>
#include <climits>

#include "ops/Commands.h"
#include "qt/CommandButton.h"
#include "qt/PickListWindow.h"
#include "qt/Twips.h"
#include "shell/Backup.h"
#include "shell/CommandPanel.h"

namespace vorlixqt {
namespace {

QRect toPixels(const shell::Rect& r, qreal dpi) { return twipsRect(r.left, r.top, r.width, r.height, dpi); }

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The row under the status box: the progress bar and the Stop button (twips). The window grows by this row.
constexpr shell::Rect kProgressBar{0, 7140, 6840, 330};
constexpr shell::Rect kStopButton{6960, 7140, 1215, 330};
constexpr int kClientHeightWithProgress = 7545;

// Said when the operator has stopped an operation.
constexpr const char* kStoppedText = "Elaborazione interrotta: quanto già fatto è stato salvato.";

}  // namespace

CommandWindow::CommandWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_comandi(nullptr),
      m_articolo(nullptr),
      m_progress(nullptr),
      m_stop(nullptr),
      m_lista(nullptr),
      m_operator(this, nullptr) {
    setObjectName(QStringLiteral("UTILITY"));
    const qreal dpi = screenDpi(this);
    setFixedSize(twipsToPixels(shell::kClientWidth, dpi), twipsToPixels(kClientHeightWithProgress, dpi));

    m_comandi = new QGroupBox(qs(shell::kFrameCaption), this);
    m_comandi->setObjectName(QStringLiteral("comandi"));
    m_comandi->setGeometry(toPixels(shell::kFrameComandi, dpi));

    QFont buttonFont = font();
    buttonFont.setPointSizeF(std::min<qreal>(buttonFont.pointSizeF(), 8.0));
    QPushButton* cerca = nullptr;
    for (const shell::ButtonSpec& spec : shell::commandButtons()) {
        auto* b = new CommandButton(qs(spec.caption), spec.inFrame ? static_cast<QWidget*>(m_comandi) : this);
        const QString control = qs(spec.control);
        b->setObjectName(control);
        b->setGeometry(toPixels(spec.place, dpi));
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, control] { press(control); });
        m_buttons.insert(control.toLower(), b);
        if (!spec.available) b->hide();  // Command4: kept from the operator
        if (spec.control == "CMDcerca") cerca = b;
    }

    m_articolo = new QLineEdit(this);
    m_articolo->setObjectName(QStringLiteral("ARTICOLO"));
    m_articolo->setGeometry(toPixels(shell::kStatusBox, dpi));
    QPalette statusPalette = m_articolo->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        statusPalette.setColor(group, QPalette::Base, QColor(192, 192, 255));
        statusPalette.setColor(group, QPalette::Text, QColor(255, 0, 0));
    }
    m_articolo->setPalette(statusPalette);
    m_operator.setStatusBox(m_articolo);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progresso"));
    m_progress->setGeometry(toPixels(kProgressBar, dpi));
    m_progress->hide();
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    m_stop->setGeometry(toPixels(kStopButton, dpi));
    m_stop->setAutoDefault(false);
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_locked) m_operator.requestStop();
    });
    m_operator.setOnProgress([this](long done, long total) { showProgress(done, total); });
    m_operator.setOnEvents([this] { setWindowTitle(QString::fromStdString(m_session.caption)); });
    m_operator.setPanelList([this](const shell::PickRequest& request) { return showPanelList(request); });

    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("LISTA"));
    m_lista->setGeometry(toPixels(shell::kLista, dpi));
    m_lista->setRootIsDecorated(false);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list's two further display switches: whole-row selection and grid lines between the rows.
    m_lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lista->setAllColumnsShowFocus(true);
    m_lista->setAlternatingRowColors(false);
    m_lista->setStyleSheet(QStringLiteral("QTreeWidget::item { border-bottom: 1px solid palette(mid); }"));
    m_lista->hide();
    connect(m_lista, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { listItemClicked(item); });

    // Keyboard order: the status box, "Cerca archivio", the frame, then the two buttons below it.
    QWidget* order[] = {m_articolo, cerca, m_comandi, button(QStringLiteral("veralunni")),
                        button(QStringLiteral("Command5"))};
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (!w) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    // The copy before each operation, offered in the window's context menu.
    m_backupAction = new QAction(QStringLiteral("Copia degli archivi prima di ogni operazione..."), this);
    m_backupAction->setObjectName(QStringLiteral("backupBeforeRunning"));
    m_backupAction->setCheckable(true);
    connect(m_backupAction, &QAction::triggered, this, [this](bool on) {
        QString folder;
        if (on) folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella delle copie"));
        setBackupFolder(folder);
    });
    addAction(m_backupAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    refresh();
}

CommandWindow::~CommandWindow() = default;

void CommandWindow::setBackupFolder(const QString& folder) {
    m_backupFolder = folder;
    m_backupAction->setChecked(!folder.isEmpty());
}

bool CommandWindow::backUpBefore(const QString& control) {
    const ops::Command* command = ops::findCommand(control.toStdString());
    if (m_backupFolder.isEmpty() || !command || !command->built() || command->button->control == "CMDcerca" ||
        !m_session.archiveOpen() || !ops::isEnabled(m_session, *command->button))
        return true;
    // A folder of its own for each copy, so that no earlier copy is ever overwritten.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString folder = QDir(m_backupFolder).filePath(stamp);
    try {
        shell::backUp(m_session, folder.toStdString());
    } catch (const shell::BackupError& e) {
        m_operator.messageBox(
            {std::string("Copia degli archivi non riuscita: ") + e.what(), shell::Buttons::Ok, shell::Icon::Critical});
        return false;
    }
    m_operator.setStatus("Copia degli archivi in " + folder.toStdString());
    return true;
}

QPushButton* CommandWindow::button(const QString& control) const { return m_buttons.value(control.toLower()); }

void CommandWindow::refresh() {
    setWindowTitle(QString::fromStdString(m_session.caption));
    m_comandi->setVisible(m_session.comandiVisible && !m_lista->isVisible());
    m_comandi->setEnabled(m_session.comandiEnabled && !m_locked);
    for (const shell::ButtonSpec& spec : shell::commandButtons()) {
        QPushButton* b = button(qs(spec.control));
        if (!b) continue;
        // Framed buttons follow their frame (a button that is never available stays off); the others are
        // switched one by one. Everything is off while an operation runs.
        b->setEnabled(spec.available && (spec.inFrame || (!m_locked && ops::isEnabled(m_session, spec))));
    }
    if (!m_session.focus.empty()) {
        if (QWidget* target = button(QString::fromStdString(m_session.focus)); target && target->isEnabled()) {
            target->setFocus();
        }
    }
}

void CommandWindow::press(const QString& control) {
    if (m_locked) return;
    m_locked = true;
    // The click gives the button the focus; the operation may move it (the guard sends it to "Cerca archivio").
    if (QPushButton* pressed = button(control)) m_session.focus = pressed->objectName().toStdString();
    m_operator.requestStop(false);
    m_stop->setEnabled(true);
    refresh();
    try {
        if (!backUpBefore(control)) {
            m_stop->setEnabled(false);
            m_locked = false;
            refresh();
            return;
        }
        const ops::Outcome outcome = ops::press(m_session, m_operator, control.toStdString()).outcome;
        m_stop->setEnabled(false);
        showProgress(0, 0);
        if (outcome == ops::Outcome::NotBuilt)
            m_operator.messageBox({"Operazione non ancora disponibile.", shell::Buttons::Ok, shell::Icon::Information});
        else if (outcome == ops::Outcome::Stopped)
            m_operator.messageBox({kStoppedText, shell::Buttons::Ok, shell::Icon::Exclamation});
    } catch (const shell::Unanswered&) {
        // A question left without an answer ends the operation where it stood.
    } catch (const std::exception& e) {
        // Anything else that ends an operation is shown like an engine error; the window stays usable.
        m_operator.messageBox({e.what(), shell::Buttons::Ok, shell::Icon::Critical});
    }
    m_locked = false;
    m_stop->setEnabled(false);
    m_operator.requestStop(false);
    showProgress(0, 0);
    restorePanel();
    refresh();
    // Two operations end more than themselves: one closes this window, one ends the program.
    if (m_session.programEnded) {
        QCoreApplication::quit();
    } else if (!m_session.utilityOpen) {
        close();
    }
}

void CommandWindow::showProgress(long done, long total) {
    if (total <= 0) {
        m_progress->hide();
        return;
    }
    // A table holds far fewer rows than an int counts.
    m_progress->setRange(0, static_cast<int>(std::min<long>(total, INT_MAX)));
    m_progress->setValue(static_cast<int>(std::clamp<long>(done, 0, std::min<long>(total, INT_MAX))));
    m_progress->show();
}

void CommandWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QPushButton* cerca = button(QStringLiteral("CMDcerca"));
        if (cerca && cerca->isVisible() && cerca->isEnabled()) cerca->setFocus();
    }
    QWidget::changeEvent(event);
}

void CommandWindow::closeEvent(QCloseEvent* event) {
    // A list waiting for a click ends without a choice, so the operation waiting on it can finish. Otherwise the
    // window stays open until the running operation has ended.
    if (m_listLoop) {
        m_listChoice.clear();
        m_listLoop->quit();
    } else if (m_locked) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

std::string CommandWindow::showPanelList(const shell::PickRequest& request) {
    if (!m_lista->isVisible()) {
        fillListView(m_lista, request, screenDpi(this));
        m_lista->setGeometry(m_comandi->geometry());
        button(QStringLiteral("CMDcerca"))->setEnabled(false);
        m_comandi->hide();
        m_lista->show();
        m_lista->setFocus();
    }
    // The list takes clicks only while it waits for one: it is locked while the choice is being worked on.
    m_lista->setEnabled(true);
    QEventLoop loop;
    m_listLoop = &loop;
    m_listChoice.clear();
    loop.exec();
    m_listLoop = nullptr;
    m_lista->setEnabled(false);
    return m_listChoice.toStdString();
}

void CommandWindow::listItemClicked(QTreeWidgetItem* item) {
    if (!m_listLoop || !item) return;
    m_listChoice = item->data(0, PickListWindow::kTagRole).toString();
    m_listLoop->quit();
}

void CommandWindow::restorePanel() {
    if (!m_lista->isVisible()) return;
    m_lista->hide();
    m_lista->setGeometry(toPixels(shell::kLista, screenDpi(this)));
    m_comandi->show();
    m_session.comandiVisible = true;
    m_session.cmdCercaEnabled = true;
    m_session.focus = "CMDcerca";
}

}  // namespace vorlixqt
