/*
 * Holds the pick-list dialog and the helper that loads a request into its list. The constructor
 * lays out the list and two text boxes from twips converted at the screen's dpi, and fill sets the
 * caption and texts before calling fillListView. A click records the row's tag through
 * entryClicked. A double click in the list viewport, caught by the event filter, records the tag
 * of the item under it and accepts the dialog, and reject clears the tag only when that
 * double-click path is not closing. Escape and Return are swallowed, so these are the only ways
 * out.
 */
#include "qt/PickListWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

#include "qt/Twips.h"

namespace vorlixqt {

void fillListView(QTreeWidget* list, const shell::PickRequest& request, qreal dpi) {
    list->clear();
    // At least one column even when the request gives none, so each row's first cell and its tag
    // in column 0 have a place.
    list->setColumnCount(static_cast<int>(std::max<size_t>(request.columns.size(), 1)));
    QStringList headers;
    for (const shell::PickColumn& column : request.columns) headers << QString::fromStdString(column.header);
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < request.columns.size(); ++i)
        if (request.columns[i].width > 0)
            list->setColumnWidth(static_cast<int>(i), twipsToPixels(request.columns[i].width, dpi));
    for (const shell::PickRow& row : request.rows) {
        auto* item = new QTreeWidgetItem(list);
        for (size_t i = 0; i < row.cells.size(); ++i)
            item->setText(static_cast<int>(i), QString::fromStdString(row.cells[i]));
        // The tag lives on column 0 only; entryClicked reads it back from there.
        item->setData(0, PickListWindow::kTagRole, QString::fromStdString(row.tag));
    }
}

PickListWindow::PickListWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FRMLISTA"));
    setWindowTitle(QStringLiteral("Form1"));
    const qreal dpi = screenDpi(parent);
    // At 96 dpi this is 7665 / 15 = 511 by 8490 / 15 = 566 pixels.
    resize(twipsToPixels(7665, dpi), twipsToPixels(8490, dpi));

    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("LISTA"));
    m_lista->setGeometry(twipsRect(0, 1080, 7620, 7335, dpi));
    m_lista->setRootIsDecorated(false);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->setAllColumnsShowFocus(true);
    // Mouse events of a tree widget reach its viewport, not the widget, so the filter is installed
    // there.
    m_lista->viewport()->installEventFilter(this);
    connect(m_lista, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { entryClicked(item); });

    m_descampo = new QLineEdit(this);
    m_descampo->setObjectName(QStringLiteral("descampo"));
    m_descampo->setGeometry(twipsRect(0, 120, 3975, 885, dpi));
    QFont instructionFont(QStringLiteral("MS Sans Serif"));
    instructionFont.setPointSizeF(12);
    m_descampo->setFont(instructionFont);

    m_txtdasss = new QLineEdit(this);
    m_txtdasss->setObjectName(QStringLiteral("txtdasss"));
    m_txtdasss->setGeometry(twipsRect(4080, 120, 3495, 885, dpi));
    QFont valueFont(QStringLiteral("Californian FB"));
    valueFont.setPointSizeF(14.25);
    valueFont.setBold(true);
    m_txtdasss->setFont(valueFont);
    QPalette valuePalette = m_txtdasss->palette();
    valuePalette.setColor(QPalette::Text, QColor(0, 0, 192));
    m_txtdasss->setPalette(valuePalette);

    setTabOrder(m_lista, m_descampo);
    setTabOrder(m_descampo, m_txtdasss);
    // Loading clears the result.
    m_chosenTag.clear();
}

void PickListWindow::fill(const shell::PickRequest& request) {
    if (!request.caption.empty()) setWindowTitle(QString::fromStdString(request.caption));
    m_descampo->setText(QString::fromStdString(request.instruction));
    m_txtdasss->setText(QString::fromStdString(request.value));
    fillListView(m_lista, request, screenDpi(this));
}

void PickListWindow::entryClicked(QTreeWidgetItem* item) {
    if (!item) return;
    m_chosenTag = item->data(0, kTagRole).toString();
    QApplication::processEvents();
}

void PickListWindow::reject() {
    // Closed from the title bar or the system menu: nothing chosen.
    if (!m_closingByDoubleClick) m_chosenTag.clear();
    QDialog::reject();
}

void PickListWindow::changeEvent(QEvent* event) {
    // Each time the window becomes active the list takes the focus back, whichever text box had
    // it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_lista->setFocus();
    QDialog::changeEvent(event);
}

void PickListWindow::keyPressEvent(QKeyEvent* event) {
    // The window has no cancel button: Escape neither closes it nor forgets the entry clicked last, and Return
    // chooses nothing. Only a double click or the title bar closes it.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting here keeps QDialog's own handling from running, which would reject on Escape
        // and press a default button on Return.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool PickListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lista->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double click on an entry counts as a click on it first; anywhere in the list it closes the window.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is in viewport coordinates, as itemAt expects. A double click on empty
        // space records nothing new, so the tag of the last click, or the empty text, is returned.
        if (QTreeWidgetItem* item = m_lista->itemAt(mouse->position().toPoint())) entryClicked(item);
        m_closingByDoubleClick = true;
        done(QDialog::Accepted);
        // Returning true keeps the tree from handling the double click as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vorlixqt
