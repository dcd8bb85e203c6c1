#include "DumpChild.h"
#include "SiteIsolatingShell.h"
#include "support/ClosedPort.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

// A document whose response stops short of the length it announced: the connection is closed, or
// reset, a moment after its first link.
class CutDocumentServer {
public:
    explicit CutDocumentServer(bool reset)
        : m_reset(reset) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Content-Length: 100000\r\n\r\n"
                                  "<!DOCTYPE html><html><body><a href=\"/cut-link.html\">c</a>");
                    QTimer::singleShot(300, socket, [this, socket] { cut(socket); });
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/cut.html").arg(m_server.serverPort()); }

private:
    void cut(QTcpSocket *socket) const {
        socket->flush();
        if (m_reset) {
            // No lingering: closing sends a reset.
            const linger now{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                         sizeof now);
            socket->abort();
        } else {
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    bool m_reset;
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
    void loopingPageCostsOnlyItsOwnTime_data();
    void loopingPageCostsOnlyItsOwnTime();
    void hostilePage_data();
    void hostilePage();
    void allocatingFrameInARendererOfItsOwn();
    void framesBeyondTheEnginesLimitAreReported_data();
    void framesBeyondTheEnginesLimitAreReported();
    void downloadsAmongPages_data();
    void downloadsAmongPages();
    void cutResponseEndsThePageAtOnce_data();
    void cutResponseEndsThePageAtOnce();
    void dialogsNeverHoldAPage_data();
    void dialogsNeverHoldAPage();

private:
    void addDialogPages();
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
    for (int i = 1; i <= 3; ++i)
        m_server.setHtmlRoute(u"/good-%1.html"_s.arg(i), "<!DOCTYPE html><html><body><a href=\"/good-" +
                                                             QByteArray::number(i) +
                                                             "-link.html\">g</a></body></html>");
    // Stuck in a script from its first parse: nothing answers but the engine's own IO thread.
    m_server.setHtmlRoute(u"/loop.html"_s, "<!DOCTYPE html><html><body><a href=\"/before-loop.html\">b</a>"
                                           "<script>while (true) {}</script></body></html>");
    // Sixteen megabytes more at every turn, for as long as it may, before its load ends.
    m_server.setHtmlRoute(u"/allocating.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/allocating-link.html\">b</a><script>"
                          "const kept = []; for (;;) { const block = new Uint8Array(16 << 20);"
                          "block.fill(1); kept.push(block); }</script></body></html>");
    // The same allocating page in a frame of another site, which has a renderer of its own.
    m_server.setHtmlRoute(u"/allocating-frame.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/allocating-frame-link.html\">f</a>"
                          "<iframe src=\"" +
                              m_server.url(u"/allocating.html"_s, u"localhost"_s).toEncoded() +
                              "\"></iframe></body></html>");
    m_server.setHtmlRoute(u"/popups.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/own-link.html\">own</a>"
                          "<a id=\"blank\" target=\"_blank\" href=\"/popup-target.html?blank\">t</a>"
                          "<form id=\"form\" target=\"_blank\" action=\"/popup-target.html\"></form><script>"
                          "for (let i = 0; i < 50; ++i) window.open('/popup-target.html?' + i);"
                          "document.getElementById('blank').click();"
                          "document.getElementById('form').submit();"
                          "addEventListener('load', () => window.open('/popup-target.html?load', '_blank'));"
                          "</script></body></html>");
    m_server.setHtmlRoute(u"/popup-target.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/popup-link.html\">p</a></body></html>");
    TestHttpServer::Response pdf;
    pdf.contentType = "application/pdf";
    pdf.body = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    m_server.setRoute(u"/document.pdf"_s, pdf);
    TestHttpServer::Response attachment;
    attachment.body = "<!DOCTYPE html><html><body><a href=\"/attached-link.html\">a</a></body></html>";
    attachment.headers = {{"Content-Disposition", "attachment; filename=\"page.html\""}};
    m_server.setRoute(u"/attachment.html"_s, attachment);
    TestHttpServer::Response archive;
    archive.contentType = "application/zip";
    archive.body = QByteArray(20000, 'z');
    m_server.setRoute(u"/archive.zip"_s, archive);
    // Its document loads, then starts downloads every way a page can: a frame, a script's click on a
    // download link, and its own navigation when its load event comes.
    m_server.setHtmlRoute(u"/download-after-load.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/after-load-link.html\">a</a>"
                          "<a id=\"save\" download href=\"/archive.zip?click\">z</a>"
                          "<iframe src=\"/archive.zip?frame\"></iframe><script>"
                          "addEventListener('load', () => { document.getElementById('save').click();"
                          " location.href = '/archive.zip?navigation'; });</script></body></html>");
    QString frames = u"<!DOCTYPE html><html><body><a href=\"/frames-top-link.html\">t</a>"_s;
    for (int i = 0; i < 1500; ++i)
        frames += u"<iframe srcdoc=\"<a href=&quot;/frame-%1.html&quot;>f</a>\"></iframe>"_s.arg(i);
    m_server.setHtmlRoute(u"/frames-1500.html"_s, (frames + u"</body></html>"_s).toUtf8());
    addDialogPages();
}

// Each page asks something of its reader and writes the answer it got into a link's address.
void tst_DumpHostilePages::addDialogPages() {
    auto page = [](const QByteArray &name, const QByteArray &script) {
        return "<!DOCTYPE html><html><body><a href=\"/" + name + "-own.html\">o</a><script>" + script +
               "</script></body></html>";
    };
    auto answerLink = [](const QByteArray &name, const QByteArray &call) {
        return "const answer = " + call + "; const a = document.createElement('a'); a.href = '/" + name +
               "-' + answer + '.html'; document.body.append(a);";
    };
    for (const QByteArray name : {"alert", "confirm", "prompt"}) {
        const QByteArray call = name + "('" + name + "?'" + (name == "prompt" ? ", 'given'" : "") + ")";
        m_server.setHtmlRoute(u"/%1-on-parse.html"_s.arg(QLatin1String(name)),
                              page(name + "-on-parse", answerLink(name + "-on-parse", call)));
        // Asked from the load event's own listener, so that the load ends only once it is answered.
        m_server.setHtmlRoute(u"/%1-on-load.html"_s.arg(QLatin1String(name)),
                              page(name + "-on-load", "addEventListener('load', () => { " +
                                                          answerLink(name + "-on-load", call) + " });"));
    }
    // Asked while the reader waits for the page to settle.
    m_server.setHtmlRoute(u"/alert-on-timer.html"_s,
                          page("alert-on-timer", "addEventListener('load', () => setTimeout(() => { " +
                                                     answerLink("alert-on-timer", "alert('later')") +
                                                     " }, 100));"));
    // Asks to stay when it is left, and leaves at once for the next page.
    m_server.setHtmlRoute(u"/leaving.html"_s,
                          page("leaving", "addEventListener('beforeunload', (event) => {"
                                          " event.preventDefault(); event.returnValue = 'stay'; });"
                                          "location.replace('/left-for.html');"));
    m_server.setHtmlRoute(u"/left-for.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/left-for-own.html\">l</a>"
                          "<script>addEventListener('beforeunload', (event) => {"
                          " event.preventDefault(); event.returnValue = 'stay'; });</script></body></html>");
    m_server.setHtmlRoute(u"/dialog-frame.html"_s,
                          page("dialog-frame", answerLink("dialog-frame", "confirm('frame?')")));
    m_server.setHtmlRoute(u"/dialog-in-frame.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/dialog-top-own.html\">t</a>"
                          "<iframe src=\"/dialog-frame.html\"></iframe></body></html>");
    // A page that replaces what a reader might use, then asks.
    m_server.setHtmlRoute(
        u"/tampering-dialog.html"_s,
        page("tampering",
             "for (const proto of [Node.prototype, Element.prototype, Document.prototype,"
             " HTMLAnchorElement.prototype]) for (const key of Object.getOwnPropertyNames(proto))"
             " try { Object.defineProperty(proto, key, { get() { throw 1; }, configurable: true });"
             " } catch (e) {}"
             "window.JSON = undefined; window.alert('after tampering');"));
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
    const QString longAddress = testsupport::closedPortOrigin() + u"/?"_s + QString(1000 * 1000, u'a');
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
    for (const QString &engine : dumptests::dumpEngines()) {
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
    setup.arguments = onEngine(u"qt"_s, {url(u"/frame_a.html"_s), testsupport::closedPortOrigin() + u'/'});
    setup.environment = {u"QTWEBENGINE_CHROMIUM_FLAGS=--enable-logging=stderr --log-level=0 --v=1"_s};
    const auto result = runDump(setup);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
    QCOMPARE(result.errorLines.size(), 1);
    QVERIFY2(result.errorLines[0].contains(u"ERR_CONNECTION_REFUSED"_s), qPrintable(result.description));
}

// One hostile page between good ones: the good pages' lines come whole and in order, the hostile
// page's failure is its one line on stderr.
void tst_DumpHostilePages::hostilePage_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("pageLines"); // in its place among the good pages'
    QTest::addColumn<QString>("failure");       // empty: no line on stderr, exit 0
    for (const QString &engine : dumptests::dumpEngines()) {
        const QStringList fast{u"-j"_s, u"3"_s, u"--timeout"_s, u"3"_s};
        // The looping renderer is ended, so it holds up neither its own time nor the others'
        // reads; the Qt engine cannot stop the script, so nothing of it can still be read there.
        QTest::addRow("%s: looping page", qPrintable(engine))
            << engine << fast << u"/loop.html"_s
            << (engine == u"chromium"_s ? QStringList{url(u"/before-loop.html"_s)} : QStringList{})
            << u"timed out after 3 s"_s;
        QTest::addRow("%s: allocating page", qPrintable(engine))
            << engine << QStringList{u"-j"_s, u"3"_s, u"--max-memory"_s, u"300"_s, u"--timeout"_s, u"120"_s}
            << u"/allocating.html"_s << QStringList{} << u"used more than 300 MB"_s;
        // Refused in the renderer: not one request reaches the server (checked below).
        QTest::addRow("%s: popups", qPrintable(engine))
            << engine << QStringList{} << u"/popups.html"_s
            << QStringList{url(u"/own-link.html"_s), url(u"/popup-target.html?blank"_s)} << QString();
        QTest::addRow("%s: PDF", qPrintable(engine))
            << engine << QStringList{} << u"/document.pdf"_s << QStringList{}
            << u"a download of application/pdf, not a page"_s;
        QTest::addRow("%s: attachment", qPrintable(engine))
            << engine << QStringList{} << u"/attachment.html"_s << QStringList{}
            << u"a download of text/html, not a page"_s;
        // The downloads are refused; the page is read as it loaded.
        QTest::addRow("%s: downloads after the load", qPrintable(engine))
            << engine << QStringList{} << u"/download-after-load.html"_s
            << QStringList{url(u"/after-load-link.html"_s), url(u"/archive.zip?click"_s)} << QString();
    }
}

void tst_DumpHostilePages::hostilePage() {
    QFETCH(QString, engine);
    QFETCH(QStringList, options);
    QFETCH(QString, page);
    QFETCH(QStringList, pageLines);
    QFETCH(QString, failure);
    const int popupsBefore = m_server.requestCount(u"/popup-target.html"_s);
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, options + QStringList{url(u"/good-1.html"_s), url(page),
                                                             url(u"/good-2.html"_s), url(u"/good-3.html"_s)});
    QElapsedTimer clock;
    clock.start();
    const auto result = runDump(setup);
    qInfo("%s took %lld ms", qPrintable(page), static_cast<long long>(clock.elapsed()));
    QVERIFY2(!result.crashed, qPrintable(result.description));
    const QStringList expected = QStringList{url(u"/good-1-link.html"_s)} + pageLines +
                                 QStringList{url(u"/good-2-link.html"_s), url(u"/good-3-link.html"_s)};
    QCOMPARE(result.outputLines, expected);
    if (failure.isEmpty()) {
        QCOMPARE(result.errorLines, QStringList{});
        QCOMPARE(result.exitCode, 0);
    } else {
        QCOMPARE(result.errorLines, QStringList{u"anchortrawler-dump: "_s + url(page) + u": "_s + failure});
        QCOMPARE(result.exitCode, 1);
    }
    QCOMPARE(m_server.requestCount(u"/popup-target.html"_s), popupsBefore);
}

// Where the shell isolates sites, a frame of another site runs in a renderer of its own, which the
// memory bound ends as any other; the page fails for it instead of waiting for its time, and the
// pages beside it go on. The shell isolates no sites unless told to, so a wrapper tells it.
void tst_DumpHostilePages::allocatingFrameInARendererOfItsOwn() {
    const dumptests::SiteIsolatingShell shell;
    QVERIFY(shell.isValid());
    DumpChild::Setup setup;
    setup.arguments = onEngine(u"chromium"_s, {u"-j"_s, u"2"_s, u"--all-frames"_s, u"--max-memory"_s,
                                               u"300"_s, u"--timeout"_s, u"60"_s, url(u"/good-1.html"_s),
                                               url(u"/allocating-frame.html"_s), url(u"/good-2.html"_s)});
    setup.environment = {shell.environment()};
    QElapsedTimer clock;
    clock.start();
    const auto result = runDump(setup);
    qInfo("took %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY2(!result.crashed, qPrintable(result.description));
    QCOMPARE(result.outputLines, (QStringList{url(u"/good-1-link.html"_s), url(u"/good-2-link.html"_s)}));
    QCOMPARE(result.errorLines, QStringList{u"anchortrawler-dump: "_s + url(u"/allocating-frame.html"_s) +
                                            u": used more than 300 MB"_s});
    QCOMPARE(result.exitCode, 1);
}

void tst_DumpHostilePages::framesBeyondTheEnginesLimitAreReported_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// The engine makes no more than a thousand frames a page; the rest are said to be missing.
void tst_DumpHostilePages::framesBeyondTheEnginesLimitAreReported() {
    QFETCH(QString, engine);
    const auto result = runDump(
        {u"--engine"_s, engine, u"--all-frames"_s, u"--timeout"_s, u"600"_s, url(u"/frames-1500.html"_s)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QStringList expected{url(u"/frames-top-link.html"_s)};
    for (int i = 0; i < 1000; ++i)
        expected << url(u"/frame-%1.html"_s.arg(i));
    QCOMPARE(result.outputLines, expected);
    QCOMPARE(result.errorLines,
             QStringList{u"anchortrawler-dump: "_s + url(u"/frames-1500.html"_s) +
                         u": 500 frames were not read: the engine loads no more than 1000 frames a page"_s});
}

void tst_DumpHostilePages::downloadsAmongPages_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// Downloads and PDFs among pages, several at once: each download fails its own page alone, and
// every page gives its lines, run after run. The Qt engine once asked a download for its page after
// that page had gone, and crashed.
void tst_DumpHostilePages::downloadsAmongPages() {
    QFETCH(QString, engine);
    QStringList addresses;
    QStringList lines;
    QStringList failures;
    for (int i = 0; i < 10; ++i) {
        const QString n = QString::number(i);
        addresses << url(u"/archive.zip?"_s + n) << url(u"/download-after-load.html?"_s + n)
                  << url(u"/document.pdf?"_s + n) << url(u"/good-1.html?"_s + n);
        lines << url(u"/after-load-link.html"_s) << url(u"/archive.zip?click"_s)
              << url(u"/good-1-link.html"_s);
        failures << u"anchortrawler-dump: "_s + url(u"/archive.zip?"_s + n) +
                        u": a download of application/zip, not a page"_s
                 << u"anchortrawler-dump: "_s + url(u"/document.pdf?"_s + n) +
                        u": a download of application/pdf, not a page"_s;
    }
    failures.sort();
    for (int run = 0; run < 3; ++run) {
        const auto result = runDump(onEngine(engine, QStringList{u"-j"_s, u"4"_s} + addresses));
        QVERIFY2(!result.crashed, qPrintable(result.description));
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.outputLines, lines);
        // Each failure is said when its page ends, so not in the addresses' order.
        QStringList errorLines = result.errorLines;
        errorLines.sort();
        QCOMPARE(errorLines, failures);
    }
}

void tst_DumpHostilePages::cutResponseEndsThePageAtOnce_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("failure");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: cut short", qPrintable(engine))
            << engine << false << u"net::ERR_CONTENT_LENGTH_MISMATCH"_s;
        QTest::addRow("%s: reset", qPrintable(engine)) << engine << true << u"net::ERR_CONNECTION_RESET"_s;
    }
}

// The network error is the page's reason as soon as it comes, not its time a minute later. The
// chromium engine reads what was parsed before it, as when the time is up; the Qt engine gives up
// the page.
void tst_DumpHostilePages::cutResponseEndsThePageAtOnce() {
    QFETCH(QString, engine);
    QFETCH(bool, reset);
    QFETCH(QString, failure);
    const CutDocumentServer cut(reset);
    QElapsedTimer clock;
    clock.start();
    DumpChild::Setup setup;
    setup.arguments = onEngine(
        engine, {u"--timeout"_s, u"60"_s, url(u"/side-1.html"_s), cut.url(), url(u"/side-2.html"_s)});
    const auto result = runDump(setup, 30000);
    qInfo("took %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY2(!result.crashed && result.exitCode == 1, qPrintable(result.description));
    const QStringList cutLines = engine == u"chromium"_s
                                     ? QStringList{cut.url().replace(u"cut.html"_s, u"cut-link.html"_s)}
                                     : QStringList{};
    QCOMPARE(result.outputLines,
             QStringList{url(u"/side-1-link.html"_s)} + cutLines + QStringList{url(u"/side-2-link.html"_s)});
    QCOMPARE(result.errorLines, QStringList{u"anchortrawler-dump: "_s + cut.url() + u": "_s + failure});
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

void tst_DumpHostilePages::loopingPageCostsOnlyItsOwnTime_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// A renderer stuck in a script is ended a second past the page's time at the latest. A renderer
// left to run would hold the page for its read's own wait as well (five seconds or more), which
// the bound on the run's time below rules out; the same run without the stuck page is the measure
// of everything else.
void tst_DumpHostilePages::loopingPageCostsOnlyItsOwnTime() {
    QFETCH(QString, engine);
    const QStringList options{u"-j"_s, u"2"_s, u"--timeout"_s, u"5"_s};
    const QStringList good{url(u"/side-1.html"_s), url(u"/side-2.html"_s), url(u"/side-3.html"_s)};
    const QStringList goodLines{url(u"/side-1-link.html"_s), url(u"/side-2-link.html"_s),
                                url(u"/side-3-link.html"_s)};
    QElapsedTimer clock;
    clock.start();
    const auto alone = runDump({onEngine(engine, options + good)});
    const qint64 aloneMs = clock.restart();
    QCOMPARE(alone.outputLines, goodLines);
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, options + QStringList{url(u"/stuck.html"_s)} + good);
    const auto result = runDump(setup, 60000);
    const qint64 withStuckMs = clock.elapsed();
    qInfo("%s: %lld ms without the stuck page, %lld ms with it", qPrintable(engine),
          static_cast<long long>(aloneMs), static_cast<long long>(withStuckMs));
    QVERIFY2(!result.crashed, qPrintable(result.description));
    // The chromium engine stops the script and reads what was parsed; the Qt engine cannot stop it.
    const QStringList stuckLines =
        engine == u"chromium"_s ? QStringList{url(u"/before-stuck.html"_s)} : QStringList{};
    QCOMPARE(result.outputLines, stuckLines + goodLines);
    QCOMPARE(result.errorLines,
             QStringList{u"anchortrawler-dump: "_s + url(u"/stuck.html"_s) + u": timed out after 5 s"_s});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(withStuckMs < aloneMs + 5000 + 2500, qPrintable(result.description));
}

void tst_DumpHostilePages::dialogsNeverHoldAPage_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("lines");
    for (const QString &engine : dumptests::dumpEngines()) {
        for (const char *when : {"on-parse", "on-load"}) {
            const QString at = QLatin1String(when);
            QTest::addRow("%s: alert %s", qPrintable(engine), when)
                << engine << QStringList{} << u"/alert-%1.html"_s.arg(at)
                << QStringList{url(u"/alert-%1-own.html"_s.arg(at)),
                               url(u"/alert-%1-undefined.html"_s.arg(at))};
            QTest::addRow("%s: confirm %s", qPrintable(engine), when)
                << engine << QStringList{} << u"/confirm-%1.html"_s.arg(at)
                << QStringList{url(u"/confirm-%1-own.html"_s.arg(at)),
                               url(u"/confirm-%1-false.html"_s.arg(at))};
            QTest::addRow("%s: prompt %s", qPrintable(engine), when)
                << engine << QStringList{} << u"/prompt-%1.html"_s.arg(at)
                << QStringList{url(u"/prompt-%1-own.html"_s.arg(at)), url(u"/prompt-%1-null.html"_s.arg(at))};
        }
        QTest::addRow("%s: alert on a timer while settling", qPrintable(engine))
            << engine << QStringList{u"--settle"_s, u"1500"_s} << u"/alert-on-timer.html"_s
            << QStringList{url(u"/alert-on-timer-own.html"_s), url(u"/alert-on-timer-undefined.html"_s)};
        QTest::addRow("%s: beforeunload", qPrintable(engine))
            << engine << QStringList{} << u"/leaving.html"_s << QStringList{url(u"/left-for-own.html"_s)};
        QTest::addRow("%s: confirm in a frame", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s} << u"/dialog-in-frame.html"_s
            << QStringList{url(u"/dialog-top-own.html"_s), url(u"/dialog-frame-own.html"_s),
                           url(u"/dialog-frame-false.html"_s)};
        QTest::addRow("%s: alert after tampering", qPrintable(engine))
            << engine << QStringList{} << u"/tampering-dialog.html"_s
            << QStringList{url(u"/tampering-own.html"_s)};
    }
}

// A dialog nobody answers holds its page's renderer; each is answered as a person who cancels,
// well within the page's time, and the page that asks to stay when it is left never holds the
// reader. The next page after it shows the run went on.
void tst_DumpHostilePages::dialogsNeverHoldAPage() {
    QFETCH(QString, engine);
    QFETCH(QStringList, options);
    QFETCH(QString, page);
    QFETCH(QStringList, lines);
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, QStringList{u"--timeout"_s, u"6"_s} + options +
                                           QStringList{url(page), url(u"/good-1.html"_s)});
    const auto result = runDump(setup, 60000);
    QVERIFY2(!result.crashed, qPrintable(result.description));
    QCOMPARE(result.errorLines, QStringList{});
    QCOMPARE(result.outputLines, lines + QStringList{url(u"/good-1-link.html"_s)});
    QCOMPARE(result.exitCode, 0);
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpHostilePages)
#include "tst_DumpHostilePages.moc"
