/*
 * Checks the width at which TWebBrowser lays out a page, and whether that page counts as visible,
 * when the control itself may have no width. Each test takes its rows from the matching _data
 * function, places a new browser in a small host window and loads a page from the HTTP server that
 * the tests share. The first compares the view's geometry and the page's own innerWidth with the
 * expected width; the second samples document.visibilityState during parsing, in the navigation
 * handler and afterwards.
 */
#include "BrowserFixture.h"
#include "browser/TWebBrowser.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <memory>

using anchortrawler::browser::TWebBrowser;
using anchortrawler::testsupport::evaluateInPage;
using anchortrawler::testsupport::TestHttpServer;

class tst_CollapsedBrowser : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests; if the server cannot listen, the failed check here keeps QtTest
    // from running them.
    void initTestCase() { QVERIFY(m_server.listen()); }

    void viewWidthFollowsTheControlUnlessCollapsed_data();
    void viewWidthFollowsTheControlUnlessCollapsed();
    void collapsedBrowserHidesThePageWhileItArrives_data();
    void collapsedBrowserHidesThePageWhileItArrives();

private:
    TestHttpServer m_server;
};

void tst_CollapsedBrowser::viewWidthFollowsTheControlUnlessCollapsed_data() {
    QTest::addColumn<int>("collapsedWidth");
    // The widths the control goes through, in order. The list must not be empty, because the first
    // is set before the window is shown.
    QTest::addColumn<QList<int>>("controlWidths");
    QTest::addColumn<int>("viewWidth");

    QTest::newRow("never shown, nothing preset: no width") << 0 << QList<int>{0} << 0;
    QTest::newRow("never shown: the preset width") << 197 << QList<int>{0} << 197;
    QTest::newRow("shown: the control's width") << 197 << QList<int>{0, 320} << 320;
    // The preset counts only until the control has had a width: 0 uses 197, then 320 takes over,
    // and the final 0 keeps 320.
    QTest::newRow("collapsed after being shown: the width last shown") << 197 << QList<int>{0, 320, 0} << 320;
    QTest::newRow("collapsed after being shown, nothing preset") << 0 << QList<int>{250, 0} << 250;
    QTest::newRow("shown at once, then collapsed: not the preset") << 197 << QList<int>{320, 0} << 320;
}

void tst_CollapsedBrowser::viewWidthFollowsTheControlUnlessCollapsed() {
    QFETCH(int, collapsedWidth);
    QFETCH(QList<int>, controlWidths);
    QFETCH(int, viewWidth);

    // As in the window: the browser is a child whose width its parent's layout decides.
    QWidget host;
    host.resize(400, 200);
    // The host owns the browser as its child and deletes it when the test returns.
    auto &browser = *new TWebBrowser(&host);
    browser.setSilent(true);
    browser.setCollapsedViewWidth(collapsedWidth);
    int completed = 0;
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&completed] { ++completed; });
    browser.setGeometry(0, 0, controlWidths.front(), 187);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Starts with the first width again, which changes nothing, and then applies the rest to the
    // window now on screen.
    for (int width : controlWidths)
        browser.setGeometry(0, 0, width, 187);

    QCOMPARE(browser.view()->geometry(), QRect(0, 0, viewWidth, 187));
    if (viewWidth == 0)
        return; // nothing to lay out at
    m_server.setHtmlRoute(QStringLiteral("/plain"), "<!doctype html><p>text</p>");
    browser.Navigate(m_server.url(QStringLiteral("/plain")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(completed >= 1, 20000);
    // The geometry only tells the widget's size; innerWidth shows that the engine laid the page
    // out at it.
    QCOMPARE(evaluateInPage(browser, QStringLiteral("window.innerWidth")).toInt(), viewWidth);
}

void tst_CollapsedBrowser::collapsedBrowserHidesThePageWhileItArrives_data() {
    QTest::addColumn<int>("controlWidth");
    QTest::addColumn<QString>("whileParsing");

    QTest::newRow("collapsed: hidden until its document is ready") << 0 << QStringLiteral("hidden");
    QTest::newRow("with a width: seen as it arrives") << 320 << QStringLiteral("visible");
}

void tst_CollapsedBrowser::collapsedBrowserHidesThePageWhileItArrives() {
    QFETCH(int, controlWidth);
    QFETCH(QString, whileParsing);

    QWidget host;
    host.resize(400, 200);
    auto &browser = *new TWebBrowser(&host);
    browser.setSilent(true);
    // Gives the view a width in the collapsed row, so what hides the page there is the collapsed
    // control and not an empty view.
    browser.setCollapsedViewWidth(197);
    browser.setGeometry(0, 0, controlWidth, 187);
    int completed = 0;
    QString reportedAs;
    // The state is read inside the handler, since a check after the wait could not tell whether
    // the page became visible before or after the report.
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&] {
        ++completed;
        reportedAs = evaluateInPage(browser, QStringLiteral("document.visibilityState")).toString();
    });
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // The inline script runs while the document is still being parsed and stores what it saw on
    // window, where the test can fetch it later.
    m_server.setHtmlRoute(QStringLiteral("/arriving"),
                          "<!doctype html><body><script>window.seenWhileParsing = "
                          "document.visibilityState;</script><a href='/a'>a</a></body>");
    browser.Navigate(m_server.url(QStringLiteral("/arriving")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(completed >= 1, 20000);

    QCOMPARE(evaluateInPage(browser, QStringLiteral("window.seenWhileParsing")).toString(), whileParsing);
    // Whoever handles the report already finds the page shown, and it stays so.
    QCOMPARE(reportedAs, QStringLiteral("visible"));
    QCOMPARE(evaluateInPage(browser, QStringLiteral("document.visibilityState")).toString(),
             QStringLiteral("visible"));
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included below.
ANCHORTRAWLER_QTEST_MAIN(tst_CollapsedBrowser)
#include "tst_CollapsedBrowser.moc"
