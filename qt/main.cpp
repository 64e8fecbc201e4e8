#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <string_view>

#include "qt/StartFrame.h"
#include "vorlix/Version.h"

int main(int argc, char** argv) {
    // Answered before the application starts, so it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("vorlix-utility %s\n", vorlix::kVersion);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlix Utility"));
    QApplication::setApplicationVersion(QString::fromLatin1(vorlix::kVersion));
    // Fusion honours the status box's colours on every platform.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    vorlixqt::StartFrame frame;
    frame.start();
    return app.exec();
}
