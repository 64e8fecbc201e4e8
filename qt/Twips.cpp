/*
 * Converts twips to pixels at a given dpi and finds the dpi of a widget's screen.
 */
#include "qt/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vorlixqt {

// Rounded to the nearest pixel. Example: 7620 twips at 96 dpi give 7620 * 96 / 1440 = 508, and at
// 120 dpi 635.
int twipsToPixels(int twips, qreal dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

QRect twipsRect(int left, int top, int width, int height, qreal dpi) {
    return QRect(twipsToPixels(left, dpi), twipsToPixels(top, dpi), twipsToPixels(width, dpi),
                 twipsToPixels(height, dpi));
}

qreal screenDpi(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    // 96 dpi when there is no screen at all.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

}  // namespace vorlixqt
