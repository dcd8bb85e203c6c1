/*
 * Drives the browser through pages that raise dialogs, open windows, offer downloads, loop forever
 * or lose their renderer process. The tests navigate through the fixture and then read the top
 * document, either gathering its links or taking the message of the failed read. They expect a
 * read to give the page's links or fail with a particular message, no extra window to appear, and
 * a later navigation to work again. Several depend on timing: the page's busy time, the read
 * timeout and the waits have to stay in proportion.
 */
#include "BrowserTestCase.h"
#include "automation/AutomationError.h"
#include "harvesting/LinkGathering.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>

using anchortrawler::automation::AutomationError;
using anchortrawler::automation::AutomationValue;
using anchortrawler::browser::TWebBrowser;
using anchortrawler::harvesting::Lines;
using namespace anchortrawler::testsupport;

namespace {

// The session is not used by name, but it has to live until the links are gathered, because it
// keeps the page read open around the calls on OleObject.
QStringList gatherTopDocument(TWebBrowser &browser) {
    Lines lines;
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Full);
    anchortrawler::harvesting::gatherPageLinks(browser.OleObject(), lines);
    return toStringList(lines);
}

// The message of the failure a read of the top document's links ends with; empty when it succeeds.
QString readFailure(TWebBrowser &browser) {
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Counts);
    try {
        browser.OleObject().get(u"Document").get(u"links").get(u"Length");
    } catch (const AutomationError &error) {
        // The tests compare this message word for word, so rewording one in the browser breaks
        // them.
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// A dialog or popup would show up here as a visible top-level widget. Hidden ones are left out, as
// is the browser itself.
QWidgetList otherTopLevelWidgets(const QWidget *own) {
    QWidgetList others;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != own && widget->isVisible())
            others << widget;
    }
    return others;
}

} // namespace

class tst_HostilePages : public BrowserTestCase {
    Q_OBJECT

private slots:
    void pagesThatWouldOpenWindows_data();
    void pagesThatWouldOpenWindows();
    void dialogsAreAnsweredSilently();
    void newWindowLoadsInTheSameView();
    void scriptLoopFailsTheReadAndTheNextNavigationWorks();
    void pageStuckWhileParsingDoesNotBlockTheNextNavigation();
    void rendererKilledDuringARead();
    void readOpenedWhileAnotherWaitsFails();
    void lateReplyAfterTheBrowserIsGone();

private:
    void serveHostileRoutes();
};

// Sets up the two routes whose effect lies in the status or the headers, not in the page.
void tst_HostilePages::serveHostileRoutes() {
    TestHttpServer::Response login;
    login.status = 401;
    // The challenge makes the engine ask for a user and password. With none given, the body of the
    // 401 response is what gets shown, and its link is what the row expects.
    login.headers << std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"closed\"");
    login.body = "<body><a href='/login-link.html'>denied</a></body>";
    m_fixture->server().setRoute(QStringLiteral("/login"), login);

    TestHttpServer::Response download;
    download.contentType = "application/octet-stream";
    // Marks the response as a file to save, so the engine offers a download instead of showing a
    // page.
    download.headers << std::pair<QByteArray, QByteArray>("Content-Disposition",
                                                          "attachment; filename=\"x.bin\"");
    download.body = QByteArray(4096, 'x');
    m_fixture->server().setRoute(QStringLiteral("/download"), download);
}

// The rows carry {{ORIGIN}} in place of the server's address, so the test passes them through the
// fixture's expand before comparing.
void tst_HostilePages::pagesThatWouldOpenWindows_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("alert, confirm, prompt") << "/dialogs.html" << strings({"{{ORIGIN}}/dialog-link.html"});
    QTest::newRow("alerts in a loop") << "/alert_loop.html" << strings({"{{ORIGIN}}/after-alerts.html"});
    QTest::newRow("login asked (401)") << "/login" << strings({"{{ORIGIN}}/login-link.html"});
}

void tst_HostilePages::pagesThatWouldOpenWindows() {
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    serveHostileRoutes();
    QCOMPARE(m_fixture->navigateAndSettle(path, 1), 1);
    QCOMPARE(gatherTopDocument(m_fixture->browser()), m_fixture->expand(expected));
    QVERIFY(otherTopLevelWidgets(&m_fixture->browser()).isEmpty());
}

void tst_HostilePages::dialogsAreAnsweredSilently() {
    serveHostileRoutes();
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/dialogs.html"), 1), 1);
    // The page writes the answers it got into its title. False and null are what a script receives
    // when a user cancels confirm and prompt.
    QCOMPARE(m_fixture->evaluate(QStringLiteral("document.title")).toString(),
             QStringLiteral("confirm=false prompt=null"));

    // A download offered after a page is shown goes nowhere: the page stays and still reads.
    const QUrl shown = m_fixture->browser().view()->url();
    // Calls Navigate directly because no page completes for a download; the server's request count
    // shows that the engine did ask for it.
    m_fixture->browser().Navigate(m_fixture->server().url(QStringLiteral("/download")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->server().requestCount(QStringLiteral("/download")), 1, 10000);
    // Nothing signals that a download was dropped, so this leaves time for a change of page or a
    // new window to show.
    QTest::qWait(500);
    QCOMPARE(m_fixture->browser().view()->url(), shown);
    QCOMPARE(gatherTopDocument(m_fixture->browser()),
             m_fixture->expand(strings({"{{ORIGIN}}/dialog-link.html"})));
    QVERIFY(otherTopLevelWidgets(&m_fixture->browser()).isEmpty());
}

void tst_HostilePages::newWindowLoadsInTheSameView() {
    // window.open on load: the requested page replaces the opener in the one view.
    QVERIFY(m_fixture->navigateAndSettle(QStringLiteral("/window_open.html"), 2) >= 2);
    // Polls, because the view may reach the requested address only after the navigations have been
    // counted.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->browser().view()->url(),
                              m_fixture->server().url(QStringLiteral("/frame_b.html")), 10000);
    QCOMPARE(gatherTopDocument(m_fixture->browser()), m_fixture->expand(strings({"{{ORIGIN}}/b-1.html"})));
    QVERIFY(otherTopLevelWidgets(&m_fixture->browser()).isEmpty());
}

void tst_HostilePages::scriptLoopFailsTheReadAndTheNextNavigationWorks() {
    TWebBrowser &browser = m_fixture->browser();
    // Limits how long the read of the looping page waits before it gives up.
    browser.setReadTimeout(1000);
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/script_loop.html"), 1), 1);
    QTest::qWait(500); // the loop has started

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(readFailure(browser), QStringLiteral("The page did not answer in time"));
    // The time is only logged, so a slow machine does not fail the test.
    qDebug("a read of a page stuck in a script loop failed after %lld ms", elapsed.elapsed());

    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/plain.html"), 1), 1);
    QCOMPARE(gatherTopDocument(browser).size(), 3);
}

void tst_HostilePages::pageStuckWhileParsingDoesNotBlockTheNextNavigation() {
    // No document of the stuck page ever reports, so no read has found it stuck.
    TWebBrowser &browser = m_fixture->browser();
    browser.setReadTimeout(1000);
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/plain.html"), 1), 1);
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/parse_loop.html"), 0), 0);
    // The request shows that the engine has begun to load the page; the wait after it lets the
    // parser run into the loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->server().requestCount(QStringLiteral("/parse_loop.html")), 1, 10000);
    QTest::qWait(500);

    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/duplicates.html"), 1), 1);
    // Four links, against three on /plain.html, so a read that still saw the earlier page would
    // fail here.
    QCOMPARE(gatherTopDocument(browser).size(), 4);
}

void tst_HostilePages::rendererKilledDuringARead() {
    TWebBrowser &browser = m_fixture->browser();
    // Far longer than the 500 ms before the kill, so the read has to end because the process died
    // and not because it timed out.
    browser.setReadTimeout(60000);
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/script_loop.html"), 1), 1);
    QTest::qWait(500);

    const qint64 pid = browser.view()->page()->renderProcessPid();
    // The pid is 0 when there is no renderer process, and kill with 0 would signal the test's own
    // process group.
    QVERIFY(pid > 0);
    // Set before the read starts, because the read blocks this function; the timer fires from the
    // event loop that the read runs while it waits.
    QTimer::singleShot(500, [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });
    QCOMPARE(readFailure(browser), QStringLiteral("The page's renderer process has ended"));
    // Reads of the ended page fail too; it holds no document until the next navigation.
    QVERIFY(!readFailure(browser).isEmpty());
    // The read above ran straight after the failure. This one comes after the event loop has had
    // time to deliver whatever else follows the end of the process.
    QTest::qWait(200);
    QVERIFY(!readFailure(browser).isEmpty());

    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/plain.html"), 1), 1);
    QCOMPARE(gatherTopDocument(browser).size(), 3);
}

void tst_HostilePages::readOpenedWhileAnotherWaitsFails() {
    TWebBrowser &browser = m_fixture->browser();
    browser.setReadTimeout(20000);
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/busy_once.html"), 1), 1);
    // Keeps the page busy for 1500 ms. The outer read starts about 100 ms in and the nested one
    // 300 ms later, so the first is still waiting when the second is tried, and the 20 s timeout
    // leaves it ample time to finish.
    m_fixture->evaluate(QStringLiteral("busyFor(1500)"));
    QTest::qWait(100); // the page's loop starts from a timer of its own

    // Something run from the waiting read's loop (a timer here) opens a read of its own.
    QString nested = QStringLiteral("not run");
    QObject scope; // a timer that has not fired when the test ends must not touch its locals
    QTimer::singleShot(300, &scope, [&] { nested = readFailure(browser); });
    QCOMPARE(readFailure(browser), QString());
    // "not run" would mean that the timer never fired, and an empty string that the nested read
    // went through.
    QCOMPARE(nested, QStringLiteral("Another read of the page is still waiting for its reply"));
}

void tst_HostilePages::lateReplyAfterTheBrowserIsGone() {
    TWebBrowser &browser = m_fixture->browser();
    // Well below the 1500 ms that the page stays busy, so the read gives up before its reply can
    // come.
    browser.setReadTimeout(200);
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/busy_once.html"), 1), 1);
    m_fixture->evaluate(QStringLiteral("busyFor(1500)"));
    QTest::qWait(100);
    QCOMPARE(readFailure(browser), QStringLiteral("The page did not answer in time"));

    // The reply still comes once the page is free; a later read gets its own.
    QTest::qWait(2000);
    QCOMPARE(readFailure(browser), QString());

    // Now one that comes after the browser itself is gone.
    m_fixture->evaluate(QStringLiteral("busyFor(1500)"));
    QTest::qWait(100);
    QCOMPARE(readFailure(browser), QStringLiteral("The page did not answer in time"));
    // Taken while the browser exists, to be used after it is gone.
    const AutomationValue orphan = browser.OleObject();
    // The reference named browser is not valid from here on; only orphan may be used.
    m_fixture->recreateBrowser();
    // Outlasts the rest of the 1500 ms loop, so a reply still due would arrive during this wait.
    QTest::qWait(2000);
    QVERIFY_THROWS_EXCEPTION(AutomationError, orphan.get(u"Document").get(u"links"));
}

ANCHORTRAWLER_QTEST_MAIN(tst_HostilePages)
#include "tst_HostilePages.moc"
