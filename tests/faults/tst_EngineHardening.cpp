#include "support/PrivateXServer.h"
#include "support/ProgramChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace anchortrawler;
using namespace anchortrawler::faults;

namespace {

const QString kWindowTitle = QStringLiteral("Anchortrawler - граббер всех ссылок с web-страницы");
constexpr int kStarts = 3;

// The value capabilities.html reported for `name`, from its request "/report/<name>/<value>".
QString reported(const testsupport::TestHttpServer &server, const QString &name) {
    const QString prefix = QStringLiteral("/report/") + name + QLatin1Char('/');
    for (const QString &request : server.requestLog()) {
        if (request.startsWith(prefix))
            return QUrl::fromPercentEncoding(request.mid(prefix.size()).toLatin1());
    }
    return {};
}

// The top-level windows of the X display that carry the main window's title, as xwininfo lists
// them ("0x400012 \"<title>\": ..."); the program's title is its own, so they are its windows.
QStringList titledTopLevels(const QString &display) {
    QProcess xwininfo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xwininfo.setProcessEnvironment(environment);
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    if (!xwininfo.waitForFinished(10000))
        return {QStringLiteral("xwininfo did not answer")};
    QStringList windows;
    const QStringList lines = QString::fromUtf8(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('"') + kWindowTitle + QLatin1Char('"')))
            windows << line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return windows;
}

} // namespace

// The engine as both programs start it, seen from a page in the real window and from the desktop:
// what a page may use, and the one main window the desktop sees.
class tst_EngineHardening : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void whatAPageMayUse_data();
    void whatAPageMayUse();
    void theMainWindowIsMadeOnce();

private:
    ProgramChild::Setup childSetup(const QString &page, int links, const QStringList &environment) const;

    std::unique_ptr<testsupport::PrivateXServer> m_xserver;
    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_EngineHardening::initTestCase() {
    // A real X server: under the offscreen platform the engine has no GL at all, so WebGL would be
    // missing whatever the settings, and no window is ever made anew.
    m_xserver = std::make_unique<testsupport::PrivateXServer>();
    if (!m_xserver->isRunning())
        QSKIP("needs Xvfb (scripts/install-deps installs it)");
}

void tst_EngineHardening::init() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    serveFaultPages(*m_server);
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void tst_EngineHardening::cleanup() {
    m_folder.reset();
    m_server.reset();
}

void tst_EngineHardening::cleanupTestCase() {
    m_xserver.reset();
}

ProgramChild::Setup tst_EngineHardening::childSetup(const QString &page, int links,
                                                    const QStringList &environment) const {
    ProgramChild::Setup setup;
    setup.workingDirectory = m_folder->path();
    setup.environment =
        QStringList{QStringLiteral("DISPLAY=") + m_xserver->display(), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                    QStringLiteral("FAULTS_PAGE=") + m_server->url(page).toString(),
                    QStringLiteral("FAULTS_PAGE_LINKS=%1").arg(links)} +
        environment;
    return setup;
}

void tst_EngineHardening::whatAPageMayUse_data() {
    QTest::addColumn<QString>("userSwitches"); // the user's QTWEBENGINE_CHROMIUM_FLAGS
    QTest::addColumn<QString>("capability");   // as capabilities.html names it
    QTest::addColumn<QString>("expected");

    // Mesa's software GL is on Chromium's block list; the user's switch lets WebGL be had, so that
    // only the settings keep it off.
    const QString gl = QStringLiteral("--ignore-gpu-blocklist");
    QTest::newRow("WebAssembly (scripts without the JIT)") << gl << "wasm"
                                                           << "undefined";
    QTest::newRow("WebGL") << gl << "webgl"
                           << "none";
    QTest::newRow("WebGL 2") << gl << "webgl2"
                             << "none";
    QTest::newRow("WebRTC's interfaces") << gl << "rtc-candidates"
                                         << "0";
    QTest::newRow("plugins") << gl << "plugins"
                             << "0";
    QTest::newRow("PDF viewer") << gl << "pdf-viewer"
                                << "false";
    // The way back that the manual page gives: the user's --js-flags replaces the program's.
    QTest::newRow("the JIT turned on again by the user")
        << gl + QStringLiteral(" --js-flags=--no-jitless") << "wasm"
        << "object";
}

void tst_EngineHardening::whatAPageMayUse() {
    QFETCH(QString, userSwitches);
    QFETCH(QString, capability);
    QFETCH(QString, expected);

    ProgramChild child(childSetup(QStringLiteral("/capabilities.html"), 1,
                                  {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=") + userSwitches}));
    QVERIFY(child.started());
    QVERIFY2(child.waitForLine(QStringLiteral("ready"), 90000), qPrintable(child.describe()));
    QTRY_VERIFY_WITH_TIMEOUT(!reported(*m_server, capability).isEmpty(), 20000);
    QCOMPARE(reported(*m_server, capability), expected);

    QVERIFY(child.closeWindow());
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    // V8 says nothing of WebAssembly being turned off by --jitless.
    QCOMPARE(child.errorLinesStartingWith(QStringLiteral("Warning: disabling flag")), QStringList());
}

void tst_EngineHardening::theMainWindowIsMadeOnce() {
    const bool canListWindows = !QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty();
    for (int start = 1; start <= kStarts; ++start) {
        ProgramChild child(
            childSetup(QStringLiteral("/three_links.html"), 3, {QStringLiteral("FAULTS_WINDOW_IDS=1")}));
        QVERIFY(child.started());
        QVERIFY2(child.waitForLine(QStringLiteral("ready"), 90000), qPrintable(child.describe()));

        // Once shown, and again after the first page and the spare renderer: the one window.
        const QStringList ids = child.linesStartingWith(QStringLiteral("window "));
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids.at(1), ids.at(0));
        QCOMPARE(child.linesStartingWith(QStringLiteral("recreated window ")), QStringList());
        if (canListWindows)
            QCOMPARE(titledTopLevels(m_xserver->display()), QStringList{ids.at(0).mid(7)});
        qInfo("start %d: the window %s, made once", start, qPrintable(ids.at(0).mid(7)));

        QVERIFY(child.closeWindow());
        QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    }
}

int main(int argc, char **argv) {
    if (isProgramChild())
        return runProgramChild(argc, argv);
    return testsupport::runQtTest<tst_EngineHardening>(argc, argv);
}

#include "tst_EngineHardening.moc"
