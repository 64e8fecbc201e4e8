/*
 * Push button whose caption wraps. paintEvent lets the style draw the button without text, then
 * draws the caption itself, centred and word-wrapped.
 */
#include "shell/qt/CommandButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace vorlixqt {

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void CommandButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    // The style's contents area, narrowed by 2 pixels on each side so wrapped text keeps off the
    // edges.
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 0, -2, 0);
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), caption,
                         QPalette::ButtonText);
}

}  // namespace vorlixqt
