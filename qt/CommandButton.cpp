/*
 * Paints a push button whose caption wraps and shrinks when it does not fit: the style draws the
 * button without text, then the caption is drawn wrapped and centred.
 */
#include "qt/CommandButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vorlixqt {

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void CommandButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The text is cleared only in the style option, so the style draws no single-line caption
    // while text() keeps it.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 0, -2, 0);
    // A caption too long for the button at its font is drawn smaller until it fits.
    QFont captionFont = font();
    constexpr qreal kSmallest = 5.5;
    // Steps of half a point down to 5.5: an 8-point caption tries 7.5, then 7, and so on, stopping
    // at 5.5 even if it still overflows.
    while (captionFont.pointSizeF() > kSmallest &&
           QFontMetrics(captionFont).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, caption).height() >
               area.height())
        captionFont.setPointSizeF(captionFont.pointSizeF() - 0.5);
    painter.setFont(captionFont);
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), caption,
                         QPalette::ButtonText);
}

}  // namespace vorlixqt
