#include <QApplication>
#include <QStyleFactory>
#include <cstring>
#include <vector>

#include "qt/QtTestRegistry.h"

namespace qttests {

std::map<std::string, Runner>& registry() {
    static std::map<std::string, Runner> classes;
    return classes;
}

}  // namespace qttests

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlix Utility"));
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);

    // "qt_tests [Class] [QTest options]"
    std::string only;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (i == 1 && argv[i][0] != '-' && qttests::registry().count(argv[i]))
            only = argv[i];
        else
            args.push_back(argv[i]);
    }
    int failures = 0;
    // Without a name, every class whose name ends in "Test"; the others (such as the documentation's screenshot)
    // run only when named.
    for (const auto& [name, run] : qttests::registry())
        if (only.empty() ? name.ends_with("Test") : only == name)
            failures += run(static_cast<int>(args.size()), args.data());
    return failures == 0 ? 0 : 1;
}
