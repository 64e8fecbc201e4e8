// Answers the modal dialogs an action opens, in order, the way an operator would: each step gets the dialog that
// is active and handles it (clicks a button, picks a file ...). Every message box seen is recorded. A dialog that
// comes when no step is left is recorded as unexpected and closed, so a test never hangs on it. Only the newest
// script alive answers; an older one waits until the newer ones are gone.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QFileDialog;

namespace qttests {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    bool plainText;  // the text is shown as written, not read as markup
};

class ModalScript : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(QWidget* dialog)>;

    ModalScript();
    ~ModalScript() override;

    // A message box, answered with the button.
    ModalScript& box(QMessageBox::StandardButton answer);
    // A file dialog, answered with the path (empty: cancelled); the dialog is passed to inspect first.
    ModalScript& file(const QString& path, std::function<void(QFileDialog*)> inspect = {});
    ModalScript& step(Step step);
    // Message boxes that have only an OK button and come when no step is left are answered OK.
    ModalScript& acknowledgeInformation() {
        m_acknowledge = true;
        return *this;
    }

    const QList<SeenBox>& boxes() const { return m_boxes; }
    QStringList texts() const;
    const QStringList& unexpected() const { return m_unexpected; }
    bool done() const { return m_steps.empty(); }

private:
    void tick();
    bool isCurrent() const;

    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_handled;
    QList<SeenBox> m_boxes;
    QStringList m_unexpected;
    bool m_acknowledge = false;
};

}  // namespace qttests
