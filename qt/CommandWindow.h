// UTILITY: the command window. It owns the session (the window's public variables), shows the command panel built
// from the shell's button table, and presses buttons through ops::press, which locks the panel, asks the guard,
// runs the routine and shows an engine error that ends it.
#pragma once

#include <QHash>
#include <QWidget>
#include <memory>

#include "qt/QtOperator.h"
#include "shell/Session.h"

class QAction;
class QEventLoop;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlixqt {

class CommandWindow : public QWidget {
    Q_OBJECT
public:
    explicit CommandWindow(QWidget* parent = nullptr);
    ~CommandWindow() override;

    shell::Session& session() { return m_session; }
    QtOperator& operatorInterface() { return m_operator; }
    QPushButton* button(const QString& control) const;
    // Shows the session's caption, usable controls and focus.
    void refresh();
    bool operationRunning() const { return m_locked; }
    // With a folder, every operation first copies the archive and the system database into a new folder inside it
    // (shell::backUp); the window's context menu sets it. Empty: no copy.
    void setBackupFolder(const QString& folder);
    QString backupFolder() const { return m_backupFolder; }

public slots:
    // What a click on the button does; also for tests and the keyboard.
    void press(const QString& control);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string showPanelList(const shell::PickRequest& request);
    void listItemClicked(QTreeWidgetItem* item);
    void restorePanel();
    // Copies the open archive before `control` runs, when asked to; false when the copy failed (and was reported).
    bool backUpBefore(const QString& control);
    void showProgress(long done, long total);

    shell::Session m_session;
    QGroupBox* m_comandi;
    QLineEdit* m_articolo;
    QProgressBar* m_progress;  // under the status box, while the operation knows how far it is
    QPushButton* m_stop;       // stops the running operation
    QTreeWidget* m_lista;
    QHash<QString, QPushButton*> m_buttons;
    QtOperator m_operator;
    bool m_locked = false;  // an operation is running
    QEventLoop* m_listLoop = nullptr;
    QString m_listChoice;
    QAction* m_backupAction = nullptr;
    QString m_backupFolder;
};

}  // namespace vorlixqt
