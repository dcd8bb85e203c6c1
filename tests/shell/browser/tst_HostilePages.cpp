/*
 * Loads pages that would make an ordinary browser put something on screen, such as script dialogs,
 * a login prompt, a download or a popup, and checks that nothing appears while the page can still
 * be read. Each test navigates through the fixture, gathers the document's links with the
 * harvesting code, and then looks for a visible top-level widget other than the browser.
 */
#include "BrowserTestCase.h"
#include "harvesting/LinkGathering.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using anchortrawler::browser::TWebBrowser;
using anchortrawler::harvesting::Lines;
using namespace anchortrawler::testsupport;

namespace {

QStringList gatherTopDocument(TWebBrowser &browser) {
    Lines lines;
    // Held in a local until the function returns, so the whole gathering runs inside one read
    // session.
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Full);
    anchortrawler::harvesting::gatherPageLinks(browser.OleObject(), lines);
    return toStringList(lines);
}

// topLevelWidgets() also returns hidden widgets, which are left out here. The caller's own widget
// is matched by pointer, so it must itself be the window: the window around an embedded widget
// would be listed as another.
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
    void windowOpenedByScriptIsRefused();

private:
    void serveHostileRoutes();
};

void tst_HostilePages::serveHostileRoutes() {
    TestHttpServer::Response login;
    // A 401 with a Basic challenge normally makes a browser ask for a name and password. With none
    // given, the response's own body becomes the page, and its link is what the login row expects.
    login.status = 401;
    login.headers << std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"closed\"");
    login.body = "<body><a href='/login-link.html'>denied</a></body>";
    m_fixture->server().setRoute(QStringLiteral("/login"), login);

    TestHttpServer::Response download;
    // The generic binary type and the attachment header both mark the response as something to
    // save, not to display.
    download.contentType = "application/octet-stream";
    download.headers << std::pair<QByteArray, QByteArray>("Content-Disposition",
                                                          "attachment; filename=\"x.bin\"");
    download.body = QByteArray(4096, 'x');
    m_fixture->server().setRoute(QStringLiteral("/download"), download);
}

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
    // An unanswered dialog would block the page's script and with it the load, so the single
    // report also shows that the dialogs were answered.
    QCOMPARE(m_fixture->navigateAndSettle(path, 1), 1);
    QCOMPARE(gatherTopDocument(m_fixture->browser()), m_fixture->expand(expected));
    QVERIFY(otherTopLevelWidgets(&m_fixture->browser()).isEmpty());
}

void tst_HostilePages::dialogsAreAnsweredSilently() {
    serveHostileRoutes();
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/dialogs.html"), 1), 1);
    // A dismissed confirm returns false and a dismissed prompt returns null; the title carries
    // both answers.
    QCOMPARE(m_fixture->evaluate(QStringLiteral("document.title")).toString(),
             QStringLiteral("confirm=false prompt=null"));

    // A download offered after a page is shown goes nowhere: the page stays and still reads.
    const QUrl shown = m_fixture->browser().view()->url();
    m_fixture->browser().Navigate(m_fixture->server().url(QStringLiteral("/download")).toString());
    // Without waiting for the request, the checks below could pass merely because the download had
    // not begun. The pause after it leaves the engine time to act on the response.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->server().requestCount(QStringLiteral("/download")), 1, 10000);
    QTest::qWait(500);
    QCOMPARE(m_fixture->browser().view()->url(), shown);
    QCOMPARE(gatherTopDocument(m_fixture->browser()),
             m_fixture->expand(strings({"{{ORIGIN}}/dialog-link.html"})));
    QVERIFY(otherTopLevelWidgets(&m_fixture->browser()).isEmpty());
}

void tst_HostilePages::windowOpenedByScriptIsRefused() {
    // window.open on load, with no click of the user's: the opener stays, and the window's page is
    // never asked for.
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/window_open.html"), 1), 1);
    // A window that should not appear cannot be waited for, so a fixed pause gives a late one its
    // chance.
    QTest::qWait(500);
    QCOMPARE(m_fixture->browser().view()->url(),
             m_fixture->server().url(QStringLiteral("/window_open.html")));
    QCOMPARE(m_fixture->server().requestCount(QStringLiteral("/frame_b.html")), 0);
    QCOMPARE(gatherTopDocument(m_fixture->browser()),
             m_fixture->expand(strings({"{{ORIGIN}}/opener-link.html"})));
    QVERIFY(otherTopLevelWidgets(&m_fixture->browser()).isEmpty());
}

ANCHORTRAWLER_QTEST_MAIN(tst_HostilePages)
#include "tst_HostilePages.moc"
