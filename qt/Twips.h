// Window geometry is kept in twips, as the windows were drawn; 1440 twips make one inch. At 96 dpi one pixel is
// 15 twips, and the figures scale with the screen's logical dpi.
#pragma once

#include <QRect>

class QWidget;

namespace vorlixqt {

int twipsToPixels(int twips, qreal dpi);
QRect twipsRect(int left, int top, int width, int height, qreal dpi);
// The logical dpi of the screen the widget is on (or of the primary screen before it is shown).
qreal screenDpi(const QWidget* widget);

}  // namespace vorlixqt
