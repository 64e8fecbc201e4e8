/*
 * Answers modal dialogs for a test by polling. Each script joins a shared list of live scripts,
 * and its 5 ms timer looks at the active modal widget, acting only while it is the newest live
 * script. A new dialog, if it is a message box, is recorded first and then given the next queued
 * step; with no steps left, it is either acknowledged or noted as unexpected and closed.
 */
#include "qt/ModalScript.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>

namespace qttests {
namespace {

std::vector<ModalScript*>& alive() {
    static std::vector<ModalScript*> scripts;
    return scripts;
}

}  // namespace

bool ModalScript::isCurrent() const { return !alive().empty() && alive().back() == this; }

ModalScript::ModalScript() {
    alive().push_back(this);
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::tick);
    m_timer.start();
}

ModalScript::~ModalScript() { std::erase(alive(), this); }

ModalScript& ModalScript::box(QMessageBox::StandardButton answer) {
    return step([answer](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // A dialog that is not a message box, or that lacks the wanted button, is closed rather
        // than answered.
        if (!box || !box->button(answer)) {
            dialog->close();
            return;
        }
        box->button(answer)->click();
    });
}

ModalScript& ModalScript::file(const QString& path, std::function<void(QFileDialog*)> inspect) {
    return step([path, inspect](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            dialog->close();
            return;
        }
        if (inspect) inspect(files);
        // An empty path cancels the dialog instead of choosing a file.
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        files->selectFile(path);
        // Called through the meta-object with a direct connection, so accept runs at once, inside
        // this tick.
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
}

ModalScript& ModalScript::step(Step step) {
    m_steps.push_back(std::move(step));
    return *this;
}

QStringList ModalScript::texts() const {
    QStringList out;
    for (const SeenBox& b : m_boxes) out << b.text;
    return out;
}

void ModalScript::tick() {
    if (!isCurrent()) return;
    QWidget* dialog = QApplication::activeModalWidget();
    // m_handled keeps the same dialog from being handled again on later ticks.
    if (!dialog || dialog == m_handled || !dialog->isVisible()) return;
    m_handled = dialog;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        SeenBox seen{box->windowTitle(),    box->text(),
                     box->icon(),           {},
                     QMessageBox::NoButton, box->textFormat() == Qt::PlainText};
        for (QAbstractButton* b : box->buttons()) seen.buttons << box->standardButton(b);
        if (box->defaultButton()) seen.defaultButton = box->standardButton(box->defaultButton());
        m_boxes << seen;
    }
    if (m_steps.empty()) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // With no steps left, a box whose only button is Ok is clicked if m_acknowledge is set;
        // any other dialog is listed in unexpected, by class and by text or title, and closed.
        if (m_acknowledge && box && box->buttons().size() == 1 && box->button(QMessageBox::Ok)) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        m_unexpected << dialog->metaObject()->className() + QStringLiteral(": ") +
                            (qobject_cast<QMessageBox*>(dialog) ? m_boxes.back().text : dialog->windowTitle());
        dialog->close();
        return;
    }
    Step next = std::move(m_steps.front());
    m_steps.pop_front();
    next(dialog);
}

}  // namespace qttests
