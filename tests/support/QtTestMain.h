#pragma once

#include "engine/ChromiumSandbox.h"
#include "engine/EngineSwitches.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace anchortrawler::testsupport {

// Tests never touch the real user's folders: every Qt test process, and every program it starts,
// gets a home and XDG folders of its own, gone with the process. A test process started by another
// keeps the folders it was given.
inline void useTemporaryUserFolders() {
    if (qEnvironmentVariableIsSet("ANCHORTRAWLER_TEST_HOME"))
        return;
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/anchortrawler-test-home-XXXXXX"));
    if (!home.isValid())
        qFatal("cannot make a temporary home folder");
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("ANCHORTRAWLER_TEST_HOME", path);
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_STATE_HOME", path + "/.local/state");
}

// What every Qt test process does before its QApplication: no display needed, folders of its own,
// the engine's sandbox rule for root, and the engine's switches, as both programs start it.
inline void prepareQtTestProcess() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useTemporaryUserFolders();
    ::anchortrawler::engine::applyChromiumSandboxRule();
    ::anchortrawler::engine::putEngineSwitchesBeforeUsers();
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
