#include "BrowserTestCase.h"
#include "automation/AutomationError.h"
#include "automation/ValueText.h"
#include "support/HeldServer.h"
#include "support/QtTestMain.h"

#include <QTest>
#include <QWebEngineView>

using anchortrawler::automation::AutomationValue;
using anchortrawler::browser::TWebBrowser;
using namespace anchortrawler::testsupport;

namespace {

QString topCounts(TWebBrowser &browser) {
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Counts);
    const AutomationValue document = browser.OleObject().get(u"Document");
    return QStringLiteral("%1/%2").arg(
        toQString(anchortrawler::automation::countToText(document.get(u"links").get(u"Length"))),
        toQString(anchortrawler::automation::countToText(document.get(u"frames").get(u"Length"))));
}

} // namespace

class tst_PageOwnNavigation : public BrowserTestCase {
    Q_OBJECT

private slots:
    void heldNavigationIsReportedOnceItArrives_data();
    void heldNavigationIsReportedOnceItArrives();
};

void tst_PageOwnNavigation::heldNavigationIsReportedOnceItArrives_data() {
    QTest::addColumn<bool>("readWhilePending");
    QTest::addColumn<QByteArray>("arriving");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("counts");

    const QByteArray plain = "<body><a href='/arrived.html'>arrived</a></body>";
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

    HeldServer held;
    QVERIFY(held.listen());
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
    QTRY_VERIFY_WITH_TIMEOUT(held.requestCount() >= 1, 10000);
    if (readWhilePending)
        QCOMPARE(topCounts(browser), QStringLiteral("2/0"));

    const int before = m_fixture->navigations();
    held.release(arriving);
    // Only waiting: nothing here may ask the renderer anything until the reports are in.
    QVERIFY2(m_fixture->waitForNavigations(before + documents, 10000),
             qPrintable(
                 QStringLiteral("%1 of %2 reported").arg(m_fixture->navigations() - before).arg(documents)));
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations() - before, documents);
    QCOMPARE(browser.view()->url(), held.url(QStringLiteral("/next.html")));
    // Each report's handler read the page it was raised for, none of them waited out its timeout.
    QStringList expected{QStringLiteral("2/0")};
    for (int i = 0; i < documents; ++i)
        expected << counts;
    QCOMPARE(seen, expected);
    QCOMPARE(topCounts(browser), counts);
}

ANCHORTRAWLER_QTEST_MAIN(tst_PageOwnNavigation)
#include "tst_PageOwnNavigation.moc"
