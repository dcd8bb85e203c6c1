#include "DumpChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::DumpChild;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// More than a pipe holds, so that a reader that never reads blocks the program's write.
QByteArray pageOfManyLinks(int count) {
    QByteArray html = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < count; ++i)
        html +=
            "<a href=\"/many/link-" + QByteArray::number(i) + "-of-a-page-bigger-than-a-pipe.html\">x</a>";
    return html + "</body></html>";
}

QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// The read end of a FIFO that is opened and never read.
class UnreadFifo {
public:
    explicit UnreadFifo(const QString &path)
        : m_path(path) {
        if (::mkfifo(path.toLocal8Bit().constData(), 0600) == 0)
            m_descriptor = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~UnreadFifo() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    bool isOpen() const { return m_descriptor >= 0; }
    int waiting() const {
        int bytes = 0;
        return ::ioctl(m_descriptor, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    int capacity() const { return ::fcntl(m_descriptor, F_GETPIPE_SZ); }

private:
    QString m_path;
    int m_descriptor = -1;
};

// A document that comes as far as its first link and then never ends: the connection is held open
// for as long as the server lives.
class HeldDocumentServer {
public:
    HeldDocumentServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                  "<!DOCTYPE html><html><body><a href=\"/held-link.html\">h</a>");
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/held.html").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

} // namespace

class tst_DumpHostilePages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void signalWhileTheReaderDoesNotRead_data();
    void signalWhileTheReaderDoesNotRead();
    void longAddressIsShortenedInItsLine_data();
    void longAddressIsShortenedInItsLine();
    void javascriptAddressIsRefusedAtOnce_data();
    void javascriptAddressIsRefusedAtOnce();
    void engineLoggingNeverReachesStderr();
    void slowPageGivesWhatCameInItsTime_data();
    void slowPageGivesWhatCameInItsTime();

private:
    QString url(const QString &path) const { return m_server.url(path).toString(); }

    TestHttpServer m_server;
};

void tst_DumpHostilePages::initTestCase() {
    QVERIFY(m_server.listen());
    m_server.setHtmlRoute(u"/many-links.html"_s, pageOfManyLinks(4000));
    for (int i = 1; i <= 3; ++i)
        m_server.setHtmlRoute(u"/side-%1.html"_s.arg(i), "<!DOCTYPE html><html><body><a href=\"/side-" +
                                                             QByteArray::number(i) +
                                                             "-link.html\">s</a></body></html>");
    // Stuck in a script as it is parsed, after its first link.
    m_server.setHtmlRoute(u"/stuck.html"_s, "<!DOCTYPE html><html><body><a href=\"/before-stuck.html\">b</a>"
                                            "<script>for (;;) {}</script></body></html>");
}

void tst_DumpHostilePages::signalWhileTheReaderDoesNotRead_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: SIGTERM", qPrintable(engine)) << engine << int(SIGTERM) << 143;
        QTest::addRow("%s: SIGINT", qPrintable(engine)) << engine << int(SIGINT) << 130;
    }
}

void tst_DumpHostilePages::signalWhileTheReaderDoesNotRead() {
    QFETCH(QString, engine);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const UnreadFifo reader(folder.filePath(u"output"_s));
    QVERIFY(reader.isOpen());
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {url(u"/many-links.html"_s), url(u"/many-links.html"_s)});
    setup.outputFile = folder.filePath(u"output"_s);
    DumpChild child(setup);
    // The program is blocked in its write once the pipe is full.
    QVERIFY2(QTest::qWaitFor([&] { return reader.waiting() >= reader.capacity(); }, 60000),
             qPrintable(child.describe()));
    QTest::qWait(300);
    QVERIFY(child.running());
    ::kill(static_cast<pid_t>(child.pid()), signalNumber);
    // Without giving up its write the program would wait for the reader for ever.
    QVERIFY2(child.waitForExit(15000), qPrintable(child.describe()));
    QVERIFY(!child.crashed());
    QCOMPARE(child.exitCode(), exitCode);
    QCOMPARE(child.errorLines(), QStringList{});
}

void tst_DumpHostilePages::longAddressIsShortenedInItsLine_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

void tst_DumpHostilePages::longAddressIsShortenedInItsLine() {
    QFETCH(QString, engine);
    const QString longAddress = closedPortUrl() + u"?"_s + QString(1000 * 1000, u'a');
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {u"-"_s, url(u"/frame_a.html"_s)});
    setup.input = longAddress.toUtf8() + '\n';
    const auto result = runDump(setup);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
    QCOMPARE(result.errorLines.size(), 1);
    const QString expected = u"anchortrawler-dump: "_s + longAddress.left(200) +
                             u"... (%1 characters): "_s.arg(longAddress.size());
    QVERIFY2(result.errorLines[0].startsWith(expected), qPrintable(result.errorLines[0].left(400)));
    QVERIFY2(result.errorLines[0].contains(u"ERR_CONNECTION_REFUSED"_s),
             qPrintable(result.errorLines[0].left(400)));
}

void tst_DumpHostilePages::javascriptAddressIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("address");
    for (const QString &engine : {u"qt"_s}) {
        QTest::addRow("%s: javascript:", qPrintable(engine)) << engine << u"javascript:alert(1)"_s;
        QTest::addRow("%s: JavaScript: with a space", qPrintable(engine))
            << engine << u" JavaScript:location='http://127.0.0.1/'"_s;
    }
}

void tst_DumpHostilePages::javascriptAddressIsRefusedAtOnce() {
    QFETCH(QString, engine);
    QFETCH(QString, address);
    DumpChild::Setup setup;
    // Waiting for the page's time would take ten minutes.
    setup.arguments = onEngine(
        engine, {u"--timeout"_s, u"600"_s, url(u"/frame_a.html"_s), address, url(u"/frame_b.html"_s)});
    const auto result = runDump(setup, 60000);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.outputLines,
             (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s)}));
    QCOMPARE(result.errorLines,
             QStringList{u"anchortrawler-dump: "_s + address + u": a javascript: address, not a page"_s});
}

// The user's own switches turn Chromium's logging on at its most talkative; it still goes nowhere
// near stderr, which holds the program's lines alone.
void tst_DumpHostilePages::engineLoggingNeverReachesStderr() {
    DumpChild::Setup setup;
    setup.arguments = onEngine(u"qt"_s, {url(u"/frame_a.html"_s), closedPortUrl()});
    setup.environment = {u"QTWEBENGINE_CHROMIUM_FLAGS=--enable-logging=stderr --log-level=0 --v=1"_s};
    const auto result = runDump(setup);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
    QCOMPARE(result.errorLines.size(), 1);
    QVERIFY2(result.errorLines[0].contains(u"ERR_CONNECTION_REFUSED"_s), qPrintable(result.description));
}

void tst_DumpHostilePages::slowPageGivesWhatCameInItsTime_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// A document that never ends is read as far as it came when its time is up, and the pages beside
// it go on as if it were not there.
void tst_DumpHostilePages::slowPageGivesWhatCameInItsTime() {
    QFETCH(QString, engine);
    const HeldDocumentServer held;
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {u"-j"_s, u"2"_s, u"--timeout"_s, u"2"_s, url(u"/side-1.html"_s),
                                        held.url(), url(u"/side-2.html"_s), url(u"/side-3.html"_s)});
    const auto result = runDump(setup, 60000);
    QVERIFY2(!result.crashed, qPrintable(result.description));
    QCOMPARE(result.outputLines, (QStringList{url(u"/side-1-link.html"_s),
                                              held.url().replace(u"held.html"_s, u"held-link.html"_s),
                                              url(u"/side-2-link.html"_s), url(u"/side-3-link.html"_s)}));
    QCOMPARE(result.errorLines,
             QStringList{u"anchortrawler-dump: "_s + held.url() + u": timed out after 2 s"_s});
    QCOMPARE(result.exitCode, 1);
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpHostilePages)
#include "tst_DumpHostilePages.moc"
