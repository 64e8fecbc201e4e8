#include <QApplication>
#include <QStyleFactory>

#include "qt/StartFrame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlix Utility"));
    // Fusion honours the status box's colours on every platform.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    vorlixqt::StartFrame frame;
    frame.start();
    return app.exec();
}
