// Every test class of the Qt tests registers itself here; the one executable runs the class named on its command
// line (or all of them).
#pragma once

#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

namespace qttests {

using Runner = std::function<int(int argc, char** argv)>;
std::map<std::string, Runner>& registry();

template <class T>
bool registerClass(const char* name) {
    registry()[name] = [](int argc, char** argv) {
        T test;
        return QTest::qExec(&test, argc, argv);
    };
    return true;
}

}  // namespace qttests

#define VORLIX_QT_TEST(Class) \
    [[maybe_unused]] static const bool kRegistered##Class = qttests::registerClass<Class>(#Class);
