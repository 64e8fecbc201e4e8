/*
 * Implements the operator interface with Qt dialogs parented to the command window. Message boxes
 * map shell icons and button sets to QMessageBox and translate the clicked button back to an
 * answer. Input and file dialogs return the empty text when cancelled, and the file dialog
 * remembers the folder of the last chosen file across calls. pickList either hands the request to
 * the panel callback or runs PickListWindow modally. doEvents is throttled by a timer started in
 * the constructor, while progress and event hooks installed by the window are forwarded to.
 */
#include "qt/QtOperator.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "qt/FileFilter.h"
#include "qt/PickListWindow.h"

namespace vorlixqt {
namespace {

// Pending events are processed at most this often; an operation may ask for it on every row.
constexpr qint64 kEventsIntervalMs = 10;

QString titleOr(const std::string& title) {
    return title.empty() ? QtOperator::applicationTitle() : QString::fromStdString(title);
}

QMessageBox::Icon boxIcon(shell::Icon icon) {
    switch (icon) {
        case shell::Icon::Information: return QMessageBox::Information;
        case shell::Icon::Question: return QMessageBox::Question;
        case shell::Icon::Exclamation: return QMessageBox::Warning;
        case shell::Icon::Critical: return QMessageBox::Critical;
        case shell::Icon::None: break;
    }
    // Icon::None, and any value not listed, gives a box without an icon.
    return QMessageBox::NoIcon;
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    shell::Answer answer;
};

std::vector<ButtonAnswer> boxButtons(shell::Buttons buttons) {
    using shell::Answer;
    switch (buttons) {
        case shell::Buttons::Ok: return {{QMessageBox::Ok, Answer::Ok}};
        case shell::Buttons::OkCancel: return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
        case shell::Buttons::YesNo: return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
        case shell::Buttons::YesNoCancel:
            return {
                {QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}, {QMessageBox::Cancel, Answer::Cancel}};
    }
    // Any value not listed gets a single Ok button.
    return {{QMessageBox::Ok, Answer::Ok}};
}

}  // namespace

QtOperator::QtOperator(QWidget* window, QLineEdit* statusBox) : m_window(window), m_statusBox(statusBox) {
    m_sinceEvents.start();
}

QString QtOperator::applicationTitle() { return QCoreApplication::applicationName(); }

shell::Answer QtOperator::messageBox(const shell::Message& message) {
    const std::vector<ButtonAnswer> buttons = boxButtons(message.buttons);
    QMessageBox box(boxIcon(message.icon), titleOr(message.title), QString::fromStdString(message.text),
                    QMessageBox::NoButton, m_window);
    // Texts come from the archive as well: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    for (const ButtonAnswer& b : buttons) box.addButton(b.button);
    // Example: YesNoCancel with defaultButton 2 makes Cancel the default; -1 or 5 fall back to
    // index 0, Yes.
    const size_t defaultIndex =
        message.defaultButton >= 0 && static_cast<size_t>(message.defaultButton) < buttons.size()
            ? static_cast<size_t>(message.defaultButton)
            : 0;
    box.setDefaultButton(buttons[defaultIndex].button);
    // With a single button, Escape presses that button.
    if (buttons.size() == 1) box.setEscapeButton(box.button(buttons.front().button));
    box.exec();

    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonAnswer& b : buttons)
        if (clicked == box.button(b.button)) return b.answer;
    // Closed without a button: the box's own way out (Cancel, No, or its only button).
    for (shell::Answer way : {shell::Answer::Cancel, shell::Answer::No})
        for (const ButtonAnswer& b : buttons)
            if (b.answer == way) return way;
    return buttons.front().answer;
}

std::string QtOperator::inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    QInputDialog box(m_window);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(titleOr(title));
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(QString::fromStdString(prompt));
    // The dialog's labels exist after setLabelText, so the prompt is switched to plain text here
    // rather than read as markup.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    box.setTextValue(QString::fromStdString(defaultText));
    if (box.exec() != QDialog::Accepted) return {};
    return box.textValue().toStdString();
}

std::string QtOperator::fileDialog(const shell::FileRequest& request) {
    QFileDialog dialog(m_window, QString::fromStdString(request.title));
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!m_lastDirectory.isEmpty()) dialog.setDirectory(m_lastDirectory);
    const QStringList filters = nameFiltersFromOperation(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The extra option: the first filter entry is the one preselected.
        if (request.flags == 1) dialog.selectNameFilter(filters.front());
    }
    QString suffix = QString::fromStdString(request.defaultExtension);
    while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().front();
    // The next dialog opens in this file's folder.
    m_lastDirectory = QFileInfo(chosen).absolutePath();
    return QDir::toNativeSeparators(chosen).toStdString();
}

std::string QtOperator::pickList(const shell::PickRequest& request) {
    // The panel is used only when the request asks for the command window and a panel callback was
    // set; otherwise the modal window runs.
    if (request.inCommandWindow && m_panelList) return m_panelList(request);
    PickListWindow window(m_window);
    window.fill(request);
    window.exec();
    return window.chosenTag().toStdString();
}

void QtOperator::setStatus(const std::string& text) {
    if (m_statusBox) m_statusBox->setText(QString::fromStdString(text));
}

std::string QtOperator::status() const { return m_statusBox ? m_statusBox->text().toStdString() : std::string(); }

void QtOperator::progress(long done, long total) {
    if (m_onProgress) m_onProgress(done, total);
}

void QtOperator::doEvents() {
    // Example: calls 3 ms apart return at once; events run again only once 10 ms have passed since
    // the last processing, or since construction for the first call.
    if (m_sinceEvents.elapsed() < kEventsIntervalMs) return;
    if (m_onEvents) m_onEvents();
    QCoreApplication::processEvents();
    // Restarting after processing measures the interval from the end of the last round.
    m_sinceEvents.restart();
}

}  // namespace vorlixqt
