/*
 * Runs the dump program as a child process with TMPDIR pointed at a fresh folder, then looks at
 * which engine data folders are left there. One test takes the reader away from the program's
 * output; the other kills a run with SIGKILL and watches later runs deal with the folder it left.
 * Pages come from a TestHttpServer filled once in initTestCase, or from a server that stays silent
 * and so holds a run in its loading state.
 */
#include "DumpChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::DumpChild;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// The engine's data folders in `parent`.
QStringList dataFolders(const QString &parent) {
    // QDir::Hidden together with the leading star also finds names that begin with a dot, which
    // entryList would otherwise leave out.
    return QDir(parent).entryList({u"*anchortrawler-dump-*"_s},
                                  QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A server that takes every connection and never answers, so that a page stays loading.
class SilentServer {
public:
    SilentServer() {
        // No byte is written to an accepted socket. Each stays open as a child of the server and
        // closes when the server is destroyed at the end of the test.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                socket->setParent(&m_server);
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/silent.html").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

} // namespace

class tst_DumpLeftovers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closedReaderLeavesNoFolder();
    void killedRunsFolderGoesAtTheNextStart();

private:
    QString url(const QString &path) const { return m_server.url(path).toString(); }
    DumpChild::Setup setupIn(const QTemporaryDir &temporary, const QStringList &arguments) const;

    TestHttpServer m_server;
};

void tst_DumpLeftovers::initTestCase() {
    QVERIFY(m_server.listen());
    QByteArray html = "<!DOCTYPE html><html><body>";
    // At more than 30 bytes a line, 3000 links give about 100 KB of output. That is more than the
    // 64 KB a Linux pipe holds by default, so the program is still writing after a reader that
    // took one line has left.
    for (int i = 0; i < 3000; ++i)
        html += "<a href=\"/link-" + QByteArray::number(i) + ".html\">x</a>";
    m_server.setHtmlRoute(u"/many.html"_s, html + "</body></html>");
}

DumpChild::Setup tst_DumpLeftovers::setupIn(const QTemporaryDir &temporary,
                                            const QStringList &arguments) const {
    DumpChild::Setup setup;
    setup.arguments = dumptests::onEngine(u"chromium"_s, arguments);
    // Each test passes its own folder, so data folders of other runs on the machine are not
    // counted.
    setup.environment = {u"TMPDIR="_s + temporary.path()};
    return setup;
}

// A reader that has gone ends the program at once, by SIGPIPE as any filter; the shell's folder
// goes with it.
void tst_DumpLeftovers::closedReaderLeavesNoFolder() {
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    DumpChild::Setup setup = setupIn(temporary, {url(u"/many.html"_s), url(u"/many.html"_s)});
    setup.shellPipe = u"head -1"_s;
    const auto result = runDump(setup, 60000);
    QCOMPARE(result.outputLines, QStringList{url(u"/link-0.html"_s)});
    QCOMPARE(dataFolders(temporary.path()), QStringList{});
}

// A SIGKILL leaves the folder; the next run clears it, and leaves alone the folder of a run that is
// still going.
void tst_DumpLeftovers::killedRunsFolderGoesAtTheNextStart() {
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const SilentServer silent;
    // The 60 second timeout outlasts the 30 second wait for the folder, so the run does not end by
    // itself before the kill.
    DumpChild killed(setupIn(temporary, {u"--timeout"_s, u"60"_s, silent.url()}));
    QVERIFY(QTest::qWaitFor([&] { return dataFolders(temporary.path()).size() == 1; }, 30000));
    // The name is kept because the next run makes a folder of its own: a count of one would not
    // tell which of the two is left.
    const QStringList left = dataFolders(temporary.path());
    ::kill(static_cast<pid_t>(killed.pid()), SIGKILL);
    QVERIFY(killed.waitForExit(10000));

    DumpChild running(setupIn(temporary, {u"--timeout"_s, u"60"_s, silent.url()}));
    // This wait has to come before the count. In the other order, the single folder found could
    // still be that of the killed run.
    QVERIFY(QTest::qWaitFor([&] { return !dataFolders(temporary.path()).contains(left.first()); }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return dataFolders(temporary.path()).size() == 1; }, 30000));
    const QStringList runningFolder = dataFolders(temporary.path());

    const auto next = runDump(setupIn(temporary, {url(u"/many.html"_s)}), 60000);
    QVERIFY2(next.exitCode == 0, qPrintable(next.description));
    // The same single name as before shows two things: the finished run removed its own folder,
    // and it did not touch the one in use.
    QCOMPARE(dataFolders(temporary.path()), runningFolder);
    QVERIFY(running.running());
    ::kill(static_cast<pid_t>(running.pid()), SIGTERM);
    QVERIFY(running.waitForExit(10000));
    // 143 is 128 + 15, where 15 is the number of SIGTERM. Unlike SIGKILL, this signal leaves the
    // program time to remove its folder.
    QCOMPARE(running.exitCode(), 143);
    QCOMPARE(dataFolders(temporary.path()), QStringList{});
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpLeftovers)
#include "tst_DumpLeftovers.moc"
