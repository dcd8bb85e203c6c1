/*
 * Checks a browser control against a live engine, with and without a width of its own: how wide
 * its view lays pages out, and whether a page counts as visible while it is still being parsed.
 * Both tests are table-driven, build a fresh host window and browser for each row, and load their
 * pages from the one local HTTP server started in initTestCase. What the page saw comes back
 * through evaluateInPage, either asked for once it has loaded or recorded by an inline script
 * during parsing.
 */
#include "BrowserFixture.h"
#include "shell/browser/TWebBrowser.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <csignal>
#include <memory>

using anchortrawler::browser::TWebBrowser;
using anchortrawler::testsupport::evaluateInPage;
using anchortrawler::testsupport::TestHttpServer;

class tst_CollapsedBrowser : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes QtTest skip the test functions, so none of them runs against a server
    // that is not listening.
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
    // The first width is set before the host is shown, then the whole list is applied in order
    // afterwards. The list must not be empty, as front() is called on it.
    QTest::addColumn<QList<int>>("controlWidths");
    QTest::addColumn<int>("viewWidth");

    QTest::newRow("never shown, nothing preset: no width") << 0 << QList<int>{0} << 0;
    QTest::newRow("never shown: the preset width") << 197 << QList<int>{0} << 197;
    QTest::newRow("shown: the control's width") << 197 << QList<int>{0, 320} << 320;
    // Traced: at 0 the view takes the preset 197, at 320 it follows the control, and back at 0 it
    // stays at 320. The preset counts only until a real width has been set.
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
    // The host owns the browser as its Qt parent and deletes it when the row ends, so nothing else
    // may delete it.
    auto &browser = *new TWebBrowser(&host);
    browser.setSilent(true);
    browser.setCollapsedViewWidth(collapsedWidth);
    int completed = 0;
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&completed] { ++completed; });
    browser.setGeometry(0, 0, controlWidths.front(), 187);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The first pass repeats the width set before show() and changes nothing; the later ones
    // resize a control that is already on screen.
    for (int width : controlWidths)
        browser.setGeometry(0, 0, width, 187);

    QCOMPARE(browser.view()->geometry(), QRect(0, 0, viewWidth, 187));
    if (viewWidth == 0)
        return; // nothing to lay out at
    m_server.setHtmlRoute(QStringLiteral("/plain"), "<!doctype html><p>text</p>");
    browser.Navigate(m_server.url(QStringLiteral("/plain")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(completed >= 1, 20000);
    // Asks the page itself, since a view widget of the right size does not yet show that the
    // engine laid the page out at that width.
    QCOMPARE(evaluateInPage(browser, QStringLiteral("window.innerWidth")).toInt(), viewWidth);
}

void tst_CollapsedBrowser::collapsedBrowserHidesThePageWhileItArrives_data() {
    QTest::addColumn<int>("controlWidth");
    QTest::addColumn<bool>("afterAnotherPage");
    // Needs afterAnotherPage as well: the spare's pid is compared with the earlier page's
    // renderer, and the check that the load landed in the spare sits in that branch.
    QTest::addColumn<bool>("inSpare");
    QTest::addColumn<QString>("whileParsing");

    QTest::newRow("collapsed: hidden until its document is ready")
        << 0 << false << false << QStringLiteral("hidden");
    QTest::newRow("with a width: seen as it arrives") << 320 << false << false << QStringLiteral("visible");
    // A page typed after another arrives in a renderer of its own, and is shown whole.
    QTest::newRow("collapsed, after another page: hidden") << 0 << true << false << QStringLiteral("hidden");
    QTest::newRow("with a width, after another page: hidden until its document is ready")
        << 320 << true << false << QStringLiteral("hidden");
    // A renderer started ahead runs the new document's scripts at once, even while the page is put
    // into the view.
    for (int round = 1; round <= 4; ++round) {
        // Whether the script runs before the page is in the view depends on the timing of two
        // processes, so one pass proves little; each round tries both widths again.
        QTest::addRow("collapsed, in the spare renderer, round %d", round)
            << 0 << true << true << QStringLiteral("hidden");
        QTest::addRow("with a width, in the spare renderer, round %d", round)
            << 320 << true << true << QStringLiteral("hidden");
    }
}

void tst_CollapsedBrowser::collapsedBrowserHidesThePageWhileItArrives() {
    QFETCH(int, controlWidth);
    QFETCH(bool, afterAnotherPage);
    QFETCH(bool, inSpare);
    QFETCH(QString, whileParsing);

    QWidget host;
    host.resize(400, 200);
    auto &browser = *new TWebBrowser(&host);
    browser.setSilent(true);
    browser.setCollapsedViewWidth(197);
    browser.setGeometry(0, 0, controlWidth, 187);
    int completed = 0;
    QString reportedAs;
    // Reads the visibility inside the handler, so reportedAs holds what a listener meets at the
    // moment of the report. A further report would overwrite it, but the check for exactly one
    // report would then fail.
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&] {
        ++completed;
        reportedAs = evaluateInPage(browser, QStringLiteral("document.visibilityState")).toString();
    });
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    qint64 rendererBefore = 0;
    if (afterAnotherPage) {
        m_server.setHtmlRoute(QStringLiteral("/before"), "<!doctype html><body><a href='/b'>b</a></body>");
        browser.Navigate(m_server.url(QStringLiteral("/before")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(completed >= 1, 20000);
        rendererBefore = browser.view()->page()->renderProcessPid();
        // Must be a real pid: kill() with pid 0 addresses the caller's own process group and
        // succeeds, so the wait for the old renderer's end could never finish.
        QVERIFY(rendererBefore > 0);
        // Counts from zero again, so that the check for exactly one report concerns the second
        // page alone.
        completed = 0;
    }
    qint64 spare = 0;
    if (inSpare) {
        // The assignment runs on every poll, so spare holds the last pid read; 0 or less means to
        // go on waiting. It has to be read before Navigate, which may use the spare up.
        QTRY_VERIFY_WITH_TIMEOUT((spare = browser.spareRendererPid()) > 0, 20000);
        QVERIFY(spare != rendererBefore);
    }
    m_server.setHtmlRoute(QStringLiteral("/arriving"),
                          "<!doctype html><body><script>window.seenWhileParsing = "
                          "document.visibilityState; window.sizeWhileParsing = innerWidth + 'x' + "
                          "innerHeight;</script><a href='/a'>a</a></body>");
    browser.Navigate(m_server.url(QStringLiteral("/arriving")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(completed >= 1, 20000);
    // The wait above ends at the first report; the pause gives a surplus one time to arrive before
    // the count is compared.
    QTest::qWait(300);
    QCOMPARE(completed, 1);
    if (afterAnotherPage) {
        // A renderer of its own, laid out at the view's width; the old one has ended.
        QVERIFY(browser.view()->page()->renderProcessPid() != rendererBefore);
        // The load must have taken the very process that stood ready, not another new one.
        if (inSpare)
            QCOMPARE(browser.view()->page()->renderProcessPid(), spare);
        QCOMPARE(evaluateInPage(browser, QStringLiteral("window.innerWidth")).toInt(),
                 browser.view()->width());
        // Signal 0 delivers nothing and only tests whether the pid exists, so kill() starts to
        // fail once the process is gone. It is polled because the process may outlive its page for
        // a while.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(rendererBefore), 0) != 0, 10000);
    }

    QCOMPARE(evaluateInPage(browser, QStringLiteral("window.seenWhileParsing")).toString(), whileParsing);
    // Laid out at the view's size from its first bytes on, never at none and then once more, even
    // while it arrived outside the shown view.
    QCOMPARE(evaluateInPage(browser, QStringLiteral("window.sizeWhileParsing")).toString(),
             QStringLiteral("%1x%2").arg(browser.view()->width()).arg(browser.view()->height()));
    // Whoever handles the report already finds the page shown, and it stays so.
    QCOMPARE(reportedAs, QStringLiteral("visible"));
    QCOMPARE(evaluateInPage(browser, QStringLiteral("document.visibilityState")).toString(),
             QStringLiteral("visible"));
}

ANCHORTRAWLER_QTEST_MAIN(tst_CollapsedBrowser)
#include "tst_CollapsedBrowser.moc"
