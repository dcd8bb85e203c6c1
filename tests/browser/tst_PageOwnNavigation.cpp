/*
 * Checks that a navigation started by the page itself is reported once for each arriving document,
 * even when the old page is read while the new one is pending. A page from the fixture's server
 * sends itself on load to a second server, which holds the request back until the test releases an
 * answer. A handler reads the link and frame counts at each report, as the window does. The test
 * then compares the number of reports and the counts seen, in order.
 */
#include "BrowserFixture.h"
#include "automation/AutomationError.h"
#include "automation/ValueText.h"
#include "support/QtTestMain.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineView>
#include <memory>

using anchortrawler::automation::AutomationValue;
using anchortrawler::browser::TWebBrowser;
using anchortrawler::testsupport::BrowserFixture;
using anchortrawler::testsupport::toQString;

namespace {

// Answers nothing until released: the engine's navigation to it stays pending meanwhile.
class HoldingServer {
public:
    HoldingServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // Port 0 lets the system pick a free one, so url() is only meaningful after this has
    // succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int requests() const { return m_requests; }

    // The answer and the flag are set before anything is sent, so a request that arrives later is
    // answered at once by read(). A held socket may have been deleted in the meantime, which
    // leaves its QPointer null, and it is skipped.
    void release(const QByteArray &html) {
        m_answer = html;
        m_released = true;
        const auto held = m_held;
        m_held.clear();
        for (const QPointer<QTcpSocket> &socket : held) {
            if (socket)
                answer(socket);
        }
    }

private:
    void accept() {
        // One newConnection signal may stand for several waiting connections, so the loop takes
        // them until none is left.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            // Sockets delete themselves once disconnected, which is why m_held keeps QPointers.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // A request can arrive in pieces, so the bytes gather in a property of the socket until the
    // blank line that ends the header. If "GET /next.html HT" comes first, that call returns and
    // the one that completes the header counts the request. The "counted" property keeps later
    // data from counting or answering it twice.
    void read(QTcpSocket *socket) {
        const QByteArray buffered = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", buffered);
        if (!buffered.contains("\r\n\r\n") || socket->property("counted").toBool())
            return;
        socket->setProperty("counted", true);
        ++m_requests;
        if (m_released)
            answer(socket);
        else
            m_held << QPointer<QTcpSocket>(socket);
    }

    void answer(QTcpSocket *socket) {
        QByteArray response = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
        response += QByteArray::number(m_answer.size()) + "\r\nConnection: close\r\n\r\n" + m_answer;
        socket->write(response);
        // Closes only after the written response has been sent, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
    QByteArray m_answer;
    bool m_released = false;
    // Counts requests with a complete header, not connections, so a connection on which nothing is
    // sent does not add to it.
    int m_requests = 0;
};

// Gives links and frames as "links/frames": "2/0" is a page with two links and no frame. A Null
// count would leave its side empty, because countToText turns it into empty text.
QString topCounts(TWebBrowser &browser) {
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Counts);
    const AutomationValue document = browser.OleObject().get(u"Document");
    return QStringLiteral("%1/%2").arg(
        toQString(anchortrawler::automation::countToText(document.get(u"links").get(u"Length"))),
        toQString(anchortrawler::automation::countToText(document.get(u"frames").get(u"Length"))));
}

} // namespace

class tst_PageOwnNavigation : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around every data row, so each row starts with a fresh browser
    // and server.
    void init() { m_fixture = std::make_unique<BrowserFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void heldNavigationIsReportedOnceItArrives_data();
    void heldNavigationIsReportedOnceItArrives();

private:
    std::unique_ptr<BrowserFixture> m_fixture;
};

void tst_PageOwnNavigation::heldNavigationIsReportedOnceItArrives_data() {
    QTest::addColumn<bool>("readWhilePending");
    QTest::addColumn<QByteArray>("arriving");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("counts");

    const QByteArray plain = "<body><a href='/arrived.html'>arrived</a></body>";
    // The srcdoc frame is a document of its own, hence two reports for this page. Its link does
    // not belong to the top document, so the counts are "1/1" and not "2/1".
    const QByteArray framed = "<body><a href='/arrived.html'>arrived</a>"
                              "<iframe srcdoc=\"<a href='/inner.html'>inner</a>\"></iframe></body>";
    QTest::newRow("nothing asked meanwhile") << false << plain << 1 << QStringLiteral("1/0");
    QTest::newRow("read of the old page meanwhile") << true << plain << 1 << QStringLiteral("1/0");
    QTest::newRow("arriving page has a frame, read meanwhile")
        << true << framed << 2 << QStringLiteral("1/1");
}

void tst_PageOwnNavigation::heldNavigationIsReportedOnceItArrives() {
    QFETCH(bool, readWhilePending);
    QFETCH(QByteArray, arriving);
    QFETCH(int, documents);
    QFETCH(QString, counts);

    HoldingServer held;
    QVERIFY(held.listen());
    // The script leaves only after the load event, so this page completes and is reported before
    // the held navigation begins.
    m_fixture->server().setHtmlRoute(QStringLiteral("/leaves.html"),
                                     "<body><a href='/one.html'>one</a><a href='/two.html'>two</a><script>"
                                     "window.addEventListener('load', function () { location.href = '" +
                                         held.url(QStringLiteral("/next.html")).toEncoded() +
                                         "'; });</script></body>");
    TWebBrowser &browser = m_fixture->browser();
    // As the window does: no width until the first page has loaded, then the counts read on every
    // completed navigation. Nothing on screen then asks the engine for frames, which would otherwise
    // wake its work by a timer and hide a read that waits in the wrong place.
    QStringList seen;
    // An error is recorded as text instead of leaving the slot, which Qt does not support; it then
    // shows up in the comparison of seen.
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&] {
        try {
            seen << topCounts(browser);
        } catch (const anchortrawler::automation::AutomationError &error) {
            seen << QString::fromUtf8(error.what());
        }
        browser.resize(200, 187);
    });
    browser.resize(0, 187);

    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/leaves.html"), 1), 1);
    // Once the request has reached the holding server the navigation is pending, and the old page
    // is still the one to be read.
    QTRY_VERIFY_WITH_TIMEOUT(held.requests() >= 1, 10000);
    if (readWhilePending)
        QCOMPARE(topCounts(browser), QStringLiteral("2/0"));

    // Taken before the release, so the difference counts only the reports of the arriving page.
    const int before = m_fixture->navigations();
    held.release(arriving);
    // Only waiting: nothing here may ask the renderer anything until the reports are in.
    QVERIFY2(m_fixture->waitForNavigations(before + documents, 10000),
             qPrintable(
                 QStringLiteral("%1 of %2 reported").arg(m_fixture->navigations() - before).arg(documents)));
    // Leaves time for a surplus report to come in, which the exact comparison below would catch.
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations() - before, documents);
    QCOMPARE(browser.view()->url(), held.url(QStringLiteral("/next.html")));
    // Each report's handler read the page it was raised for, none of them waited out its timeout.
    QStringList expected{QStringLiteral("2/0")};
    for (int i = 0; i < documents; ++i)
        expected << counts;
    // For the page with a frame this is "2/0", "1/1", "1/1": the counts are those of the top
    // document at both reports.
    QCOMPARE(seen, expected);
    QCOMPARE(topCounts(browser), counts);
}

ANCHORTRAWLER_QTEST_MAIN(tst_PageOwnNavigation)
#include "tst_PageOwnNavigation.moc"
