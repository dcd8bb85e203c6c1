/*
 * Checks which width a TWebBrowser gives its inner view while the control itself is resized, down
 * to zero as well. Each data row presets a collapsed width and lists the control widths to apply
 * in turn; the test applies them inside a shown host window and compares the view's geometry.
 * Where a width is expected, it then loads a page from a local server and asks that page for its
 * viewport width, so the check covers what the page sees and not only the widget.
 */
#include "browser/TWebBrowser.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <memory>

using anchortrawler::browser::TWebBrowser;
using anchortrawler::testsupport::TestHttpServer;

namespace {

// The width the page itself sees its viewport at, read in the page's own world.
int pageViewportWidth(TWebBrowser &browser) {
    // The callback holds only a weak pointer to this. If the wait below gives up first, a late
    // answer finds the target gone and writes nothing.
    auto result = std::make_shared<QVariant>();
    std::weak_ptr<QVariant> weak = result;
    browser.view()->page()->runJavaScript(QStringLiteral("window.innerWidth"), 0,
                                          [weak](const QVariant &value) {
                                              if (auto target = weak.lock())
                                                  *target = value;
                                          });
    QDeadlineTimer deadline(10000);
    while (!result->isValid() && !deadline.hasExpired())
        QTest::qWait(10);
    // No row expects -1, so a script that never answers fails the caller's comparison.
    return result->isValid() ? result->toInt() : -1;
}

} // namespace

class tst_ViewWidth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void viewWidthFollowsTheControlUnlessCollapsed_data();
    void viewWidthFollowsTheControlUnlessCollapsed();

private:
    TestHttpServer m_server;
};

void tst_ViewWidth::viewWidthFollowsTheControlUnlessCollapsed_data() {
    QTest::addColumn<int>("collapsedWidth");
    QTest::addColumn<QList<int>>("controlWidths");
    QTest::addColumn<int>("viewWidth");

    QTest::newRow("never shown, nothing preset: no width") << 0 << QList<int>{0} << 0;
    QTest::newRow("never shown: the preset width") << 197 << QList<int>{0} << 197;
    QTest::newRow("shown: the control's width") << 197 << QList<int>{0, 320} << 320;
    QTest::newRow("collapsed after being shown: the width last shown") << 197 << QList<int>{0, 320, 0} << 320;
    QTest::newRow("collapsed after being shown, nothing preset") << 0 << QList<int>{250, 0} << 250;
    // The control is 320 wide from the start, so going to 0 keeps 320 and the preset 197 never
    // applies.
    QTest::newRow("shown at once, then collapsed: not the preset") << 197 << QList<int>{320, 0} << 320;
}

void tst_ViewWidth::viewWidthFollowsTheControlUnlessCollapsed() {
    QFETCH(int, collapsedWidth);
    QFETCH(QList<int>, controlWidths);
    QFETCH(int, viewWidth);

    // As in the window: the browser is a child whose width its parent's layout decides.
    QWidget host;
    host.resize(400, 200);
    auto &browser = *new TWebBrowser(&host);
    browser.setSilent(true);
    browser.setCollapsedViewWidth(collapsedWidth);
    int completed = 0;
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&completed] { ++completed; });
    // The first width is set before the window shows, and the loop below sets it again once it is
    // exposed: {0, 320, 0} starts at 0, then goes 0, 320, 0.
    browser.setGeometry(0, 0, controlWidths.front(), 187);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    for (int width : controlWidths)
        browser.setGeometry(0, 0, width, 187);

    QCOMPARE(browser.view()->geometry(), QRect(0, 0, viewWidth, 187));
    if (viewWidth == 0)
        return; // nothing to lay out at
    m_server.setHtmlRoute(QStringLiteral("/plain"), "<!doctype html><p>text</p>");
    browser.Navigate(m_server.url(QStringLiteral("/plain")).toString());
    // The viewport is read only after a navigation has completed, or the script could run in the
    // document that was there before.
    QTRY_VERIFY_WITH_TIMEOUT(completed >= 1, 20000);
    QCOMPARE(pageViewportWidth(browser), viewWidth);
}

ANCHORTRAWLER_QTEST_MAIN(tst_ViewWidth)
#include "tst_ViewWidth.moc"
