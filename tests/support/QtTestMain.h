#pragma once

#include "shell/startup/ChromiumSandbox.h"

#include <QApplication>
#include <QTest>

namespace anchortrawler::testsupport {

// What every Qt test process does before its QApplication: no display needed, and the engine's
// sandbox rule for root.
inline void prepareQtTestProcess() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::anchortrawler::shell::applyChromiumSandboxRule();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Runs the Qt Test object `TestObject` in a fresh QApplication, like QTEST_MAIN.
template <typename TestObject> int runQtTest(int argc, char **argv) {
    prepareQtTestProcess();
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace anchortrawler::testsupport

// QTEST_MAIN for this project: the sandbox rule and the offscreen platform come first.
#define ANCHORTRAWLER_QTEST_MAIN(TestObject)                                                                 \
    int main(int argc, char **argv) {                                                                        \
        return ::anchortrawler::testsupport::runQtTest<TestObject>(argc, argv);                              \
    }
