/*
 * Counts the browser's navigation reports: one for each parsed document, frames included, whether
 * the load began with Navigate, a link, a script or a parent frame, and none for blank addresses
 * or a page's console output. Tests either compare the number navigateAndSettle returns, or note
 * the count, act, wait for the expected rise and pause to catch extras. The last two cover
 * page-read sessions: reports are held back while one is open, so a handler that opens one is not
 * entered again.
 */
#include "BrowserTestCase.h"
#include "automation/AutomationError.h"
#include "automation/ValueText.h"
#include "support/QtTestMain.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using anchortrawler::automation::AutomationValue;
using anchortrawler::browser::TWebBrowser;
using namespace anchortrawler::testsupport;

class tst_NavigationEvents : public BrowserTestCase {
    Q_OBJECT

private slots:
    void oneEventPerDocument_data();
    void oneEventPerDocument();
    void navigationsInsideTheView_data();
    void navigationsInsideTheView();
    void addressesThatLoadNothing_data();
    void addressesThatLoadNothing();
    void bareHostLoads();
    void pageCannotForgeReports();
    void notificationsWaitForTheOpenSession();
    void handlerReadingTheCountsSeesEachEventOnItsOwn();
};

void tst_NavigationEvents::oneEventPerDocument_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("documents");

    QTest::newRow("plain page") << "/plain.html" << 1;
    QTest::newRow("frameset: top and two frames") << "/frameset.html" << 3;
    QTest::newRow("nested frames: top, A, A1, A2, B") << "/nested_top.html" << 5;
    // Another port makes another origin, so scripts of the parent page cannot reach into that
    // frame; its documents have to be counted all the same.
    QTest::newRow("cross-origin iframe from the second port") << "/cross_origin.html" << 4;
    QTest::newRow("XHTML document") << "/xhtml_page.xhtml" << 1;
}

void tst_NavigationEvents::oneEventPerDocument() {
    QFETCH(QString, path);
    QFETCH(int, documents);

    // The result is the number of reports that arrived, so a missing one and a surplus one both
    // fail the row.
    QCOMPARE(m_fixture->navigateAndSettle(path, documents), documents);
}

void tst_NavigationEvents::navigationsInsideTheView_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("documents");

    QTest::newRow("link clicked") << "document.links[0].click()" << 1;
    // Replaces the whole page with the frameset, which is the top document and two frames, hence
    // 3.
    QTest::newRow("location changed") << "location.href = '/frameset.html'" << 3;
    // Only the second iframe gets a new document; the parent and the first iframe stay as they
    // are, hence 1.
    QTest::newRow("frame navigated by its parent") << "frames[1].location.href = '/plain.html'" << 1;
}

void tst_NavigationEvents::navigationsInsideTheView() {
    QFETCH(QString, script);
    QFETCH(int, documents);

    // Yields three reports, its own and one for each iframe. The row scripts depend on this
    // layout: links[0] must lead to /plain.html and frames[1] must exist.
    m_fixture->server().setHtmlRoute(
        QStringLiteral("/start.html"),
        "<body><a href='/plain.html'>go</a>"
        "<iframe src='/frame_a.html'></iframe><iframe src='/frame_b.html'></iframe></body>");
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/start.html"), 3), 3);

    // Taken once the start page has settled, so the difference covers only what the script set
    // off.
    const int before = m_fixture->navigations();
    m_fixture->evaluate(script);
    QVERIFY(m_fixture->waitForNavigations(before + documents));
    // Extras could follow the expected reports, so the exact comparison comes after a pause.
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations() - before, documents);
}

void tst_NavigationEvents::addressesThatLoadNothing_data() {
    QTest::addColumn<QString>("address");

    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ");
}

void tst_NavigationEvents::addressesThatLoadNothing() {
    QFETCH(QString, address);

    TWebBrowser &browser = m_fixture->browser();
    browser.Navigate(address);
    // There is no event to wait for when nothing should load, so a full second passes before the
    // count is read.
    QTest::qWait(1000);
    QCOMPARE(m_fixture->navigations(), 0);
    // Still no document: the browser's Document is a null reference and the automation object's
    // "Document" fails its calls.
    const AutomationValue document = browser.Document();
    // A missing document still has the kind Object, so a caller has to test asObject() for null;
    // the kind alone does not tell.
    QCOMPARE(document.kind(), AutomationValue::Kind::Object);
    QVERIFY(document.asObject() == nullptr);
    // Only the chain as a whole is required to throw; which of its calls fails is left open.
    QVERIFY_THROWS_EXCEPTION(anchortrawler::automation::AutomationError,
                             browser.OleObject().get(u"Document").get(u"links").get(u"Length"));
}

void tst_NavigationEvents::bareHostLoads() {
    // Typed without a scheme, as users do; the engine reads it as a web address.
    const QString typed = QStringLiteral("127.0.0.1:%1/plain.html").arg(m_fixture->server().port());
    const int before = m_fixture->navigations();
    m_fixture->browser().Navigate(typed);
    // waitForNavigations takes a running total, not a rise, hence before + 1.
    QVERIFY(m_fixture->waitForNavigations(before + 1));
    QCOMPARE(m_fixture->browser().view()->url(), m_fixture->server().url(QStringLiteral("/plain.html")));
}

void tst_NavigationEvents::pageCannotForgeReports() {
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/forge.html"), 1), 1);
    // The page's own console output after load does not count either.
    m_fixture->evaluate(QStringLiteral("for (var i = 0; i < 20; ++i) console.log(String(i).repeat(32));"));
    // The loop logs twenty lines, of 32 characters for 0 to 9 and 64 for 10 to 19, and none of
    // them may move the count from 1.
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations(), 1);
}

void tst_NavigationEvents::notificationsWaitForTheOpenSession() {
    TWebBrowser &browser = m_fixture->browser();
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/plain.html"), 1), 1);

    int duringSession = 0;
    {
        // The inner block gives the session a definite end: the reports held back while it is open
        // can go out once it is destroyed at the closing brace.
        auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Counts);
        const int before = m_fixture->navigations();
        browser.Navigate(m_fixture->server().url(QStringLiteral("/frameset.html")).toString());
        QTest::qWait(3000); // the frameset's three documents have long been parsed
        duringSession = m_fixture->navigations() - before;
    }
    QCOMPARE(duringSession, 0);
    // The total is 1 for /plain.html plus 3 for the frameset: holding the reports back must
    // neither drop nor merge them.
    QVERIFY(m_fixture->waitForNavigations(1 + 3));
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations(), 1 + 3);
}

void tst_NavigationEvents::handlerReadingTheCountsSeesEachEventOnItsOwn() {
    // The window's handler: one session per event, the counts read as the caption does.
    TWebBrowser &browser = m_fixture->browser();
    int depth = 0;
    int deepest = 0;
    QStringList counts;
    connect(&browser, &TWebBrowser::OnNavigateComplete2, this, [&] {
        // A report delivered while an earlier one is still being handled would raise depth, and so
        // deepest, to 2.
        ++depth;
        deepest = std::max(deepest, depth);
        auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Counts);
        // Qt does not support exceptions thrown out of a slot through its signal delivery, so the
        // error's text is recorded in place of the counts.
        try {
            const AutomationValue object = browser.OleObject();
            const auto links =
                anchortrawler::automation::countToText(object.get(u"Document").get(u"links").get(u"Length"));
            const auto frames =
                anchortrawler::automation::countToText(object.get(u"Document").get(u"frames").get(u"Length"));
            counts << QStringLiteral("%1/%2").arg(toQString(links), toQString(frames));
        } catch (const anchortrawler::automation::AutomationError &error) {
            counts << QString::fromUtf8(error.what());
        }
        --depth;
    });
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/nested_top.html"), 5), 5);
    QCOMPARE(deepest, 1);
    // One entry for each of top, A, A1, A2 and B. The last reads 1/2 because the top document has
    // one link and two frames of its own, A and B; A1 and A2 belong to A.
    QCOMPARE(counts.size(), 5);
    // The top document's counts whatever document reported; by the last report all are in.
    QCOMPARE(counts.last(), QStringLiteral("1/2"));
}

ANCHORTRAWLER_QTEST_MAIN(tst_NavigationEvents)
#include "tst_NavigationEvents.moc"
