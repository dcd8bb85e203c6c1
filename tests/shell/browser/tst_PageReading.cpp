#include "BrowserTestCase.h"
#include "automation/AutomationError.h"
#include "automation/ValueText.h"
#include "harvesting/LinkGathering.h"
#include "support/QtTestMain.h"

#include <QTest>

using anchortrawler::automation::AutomationError;
using anchortrawler::automation::AutomationValue;
using anchortrawler::browser::TWebBrowser;
using anchortrawler::harvesting::Lines;
using namespace anchortrawler::testsupport;

namespace {

enum class Walk { TopDocument, Frames };

struct WalkResult {
    QStringList lines;
    bool failed = false;
};

// A gathering run as the window's handlers make it: one session, the real algorithm.
WalkResult gather(TWebBrowser &browser, Walk walk) {
    WalkResult result;
    Lines lines;
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Full);
    try {
        if (walk == Walk::TopDocument)
            anchortrawler::harvesting::gatherPageLinks(browser.OleObject(), lines);
        else
            anchortrawler::harvesting::GatherDocumentLinks(browser.Document(), lines);
    } catch (const AutomationError &) {
        result.failed = true;
    }
    result.lines = toStringList(lines);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Walk)

class tst_PageReading : public BrowserTestCase {
    Q_OBJECT

private slots:
    void countsOfTheTopDocument_data();
    void countsOfTheTopDocument();
    void gatheringRuns_data();
    void gatheringRuns();
    void deeplyNestedFrames_data();
    void deeplyNestedFrames();
    void linksAddedByScriptAfterLoad();
    void noDocumentBeforeTheFirstNavigation();
};

void tst_PageReading::countsOfTheTopDocument_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("linkCount");
    QTest::addColumn<QString>("frameCount");

    QTest::newRow("plain") << "/plain.html" << 1 << "3"
                           << "0";
    QTest::newRow("no links") << "/no_links.html" << 1 << "0"
                              << "0";
    QTest::newRow("image map areas count") << "/image_map.html" << 1 << "4"
                                           << "0";
    QTest::newRow("frameset") << "/frameset.html" << 3 << "0"
                              << "2";
    QTest::newRow("nested") << "/nested_top.html" << 5 << "1"
                            << "2";
    QTest::newRow("cross origin") << "/cross_origin.html" << 4 << "1"
                                  << "3";
}

void tst_PageReading::countsOfTheTopDocument() {
    QFETCH(QString, path);
    QFETCH(int, documents);
    QFETCH(QString, linkCount);
    QFETCH(QString, frameCount);

    TWebBrowser &browser = m_fixture->browser();
    QCOMPARE(m_fixture->navigateAndSettle(path, documents), documents);
    auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Counts);
    const AutomationValue object = browser.OleObject();
    using anchortrawler::automation::countToText;
    QCOMPARE(toQString(countToText(object.get(u"Document").get(u"links").get(u"Length"))), linkCount);
    QCOMPARE(toQString(countToText(object.get(u"Document").get(u"frames").get(u"Length"))), frameCount);
    QCOMPARE(toQString(countToText(object.get(u"Document").get(u"Frames").get(u"length"))), frameCount);
}

void tst_PageReading::gatheringRuns_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("documents");
    QTest::addColumn<Walk>("walk");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("failed");

    const QStringList plain =
        strings({"{{ORIGIN}}/one.html", "{{ORIGIN}}/two.html", "http://example.invalid/three"});
    QTest::newRow("plain, top document") << "/plain.html" << 1 << Walk::TopDocument << plain << false;
    QTest::newRow("plain, through frames") << "/plain.html" << 1 << Walk::Frames << plain << false;

    const QStringList map = strings({"{{ORIGIN}}/before-map.html", "{{ORIGIN}}/area-one.html",
                                     "{{ORIGIN}}/area-two.html", "{{ORIGIN}}/after-map.html"});
    QTest::newRow("links and image-map areas") << "/image_map.html" << 1 << Walk::TopDocument << map << false;

    const QStringList duplicates = strings(
        {"{{ORIGIN}}/same.html", "{{ORIGIN}}/same.html", "{{ORIGIN}}/other.html", "{{ORIGIN}}/same.html"});
    QTest::newRow("duplicates kept") << "/duplicates.html" << 1 << Walk::TopDocument << duplicates << false;

    QTest::newRow("no links") << "/no_links.html" << 1 << Walk::TopDocument << QStringList() << false;
    QTest::newRow("no links, through frames")
        << "/no_links.html" << 1 << Walk::Frames << QStringList() << false;

    const QStringList schemes = strings(
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=file",
         "ftp://ftp.example.invalid/pub/file.txt", "javascript:void(0)", "mailto:someone@example.invalid"});
    QTest::newRow("other schemes as the page holds them")
        << "/schemes.html" << 1 << Walk::TopDocument << schemes << false;

    const QStringList frames = strings({"{{ORIGIN}}/a-1.html", "{{ORIGIN}}/a-2.html", "{{ORIGIN}}/b-1.html"});
    QTest::newRow("frameset, through frames") << "/frameset.html" << 3 << Walk::Frames << frames << false;
    QTest::newRow("frameset, top document has none")
        << "/frameset.html" << 3 << Walk::TopDocument << QStringList() << false;

    const QStringList nested =
        strings({"{{ORIGIN}}/top-link.html", "{{ORIGIN}}/a-link.html", "{{ORIGIN}}/a1-link.html",
                 "{{ORIGIN}}/a2-link.html", "{{ORIGIN}}/b-link.html"});
    QTest::newRow("nested frames in depth-first order")
        << "/nested_top.html" << 5 << Walk::Frames << nested << false;
    QTest::newRow("nested frames, top document only")
        << "/nested_top.html" << 5 << Walk::TopDocument << strings({"{{ORIGIN}}/top-link.html"}) << false;

    // The cross-origin frame's document is refused: the walk ends there, what came before stays,
    // and the same-origin frame after it is never reached.
    const QStringList crossOrigin =
        strings({"{{ORIGIN}}/top-link.html", "{{ORIGIN}}/a-1.html", "{{ORIGIN}}/a-2.html"});
    QTest::newRow("cross-origin frame ends the walk")
        << "/cross_origin.html" << 4 << Walk::Frames << crossOrigin << true;

    // Served as XML, the body's tag name is "body": no links of its own through frames.
    QTest::newRow("XHTML through frames")
        << "/xhtml_page.xhtml" << 1 << Walk::Frames << QStringList() << false;
    QTest::newRow("XHTML top document")
        << "/xhtml_page.xhtml" << 1 << Walk::TopDocument
        << strings({"{{ORIGIN}}/x-one.html", "{{ORIGIN}}/x-two.html"}) << false;

    const QStringList tampered = strings({"{{ORIGIN}}/real-one.html", "{{ORIGIN}}/real-two.html"});
    QTest::newRow("page tampering with its own world")
        << "/tamper.html" << 1 << Walk::TopDocument << tampered << false;
    QTest::newRow("page tampering, through frames")
        << "/tamper.html" << 1 << Walk::Frames << tampered << false;
}

void tst_PageReading::gatheringRuns() {
    QFETCH(QString, path);
    QFETCH(int, documents);
    QFETCH(Walk, walk);
    QFETCH(QStringList, expected);
    QFETCH(bool, failed);

    QCOMPARE(m_fixture->navigateAndSettle(path, documents), documents);
    const WalkResult result = gather(m_fixture->browser(), walk);
    QCOMPARE(result.lines, m_fixture->expand(expected));
    QCOMPARE(result.failed, failed);
}

void tst_PageReading::deeplyNestedFrames_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("expectedLines");
    QTest::addColumn<bool>("failed");

    QTest::newRow("30 levels: every document read") << 30 << 31 << false;
    // Documents below the depth cap are reported as refused, which ends the walk there.
    QTest::newRow("203 levels: the walk stops at the cap") << 203 << 201 << true;
}

void tst_PageReading::deeplyNestedFrames() {
    QFETCH(int, levels);
    QFETCH(int, expectedLines);
    QFETCH(bool, failed);

    // Level n holds one link and, above the last level, a frame with level n + 1.
    for (int level = 0; level <= levels; ++level) {
        QByteArray html = "<body><a href='/level-" + QByteArray::number(level) + ".html'>l</a>";
        if (level < levels)
            html += "<iframe src='/deep/" + QByteArray::number(level + 1) + "'></iframe>";
        m_fixture->server().setHtmlRoute(QStringLiteral("/deep/%1").arg(level), html + "</body>");
    }
    m_fixture->browser().setReadTimeout(30000);
    // Each level loads only once its parent has parsed, so this takes a while on a busy machine.
    m_fixture->browser().Navigate(m_fixture->server().url(QStringLiteral("/deep/0")).toString());
    QVERIFY(m_fixture->waitForNavigations(levels + 1, 180000));
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations(), levels + 1);

    const WalkResult result = gather(m_fixture->browser(), Walk::Frames);
    QCOMPARE(result.failed, failed);
    QCOMPARE(result.lines.size(), expectedLines);
    QCOMPARE(result.lines.first(), m_fixture->server().url(QStringLiteral("/level-0.html")).toString());
    QCOMPARE(result.lines.last(),
             m_fixture->server().url(QStringLiteral("/level-%1.html").arg(expectedLines - 1)).toString());
}

void tst_PageReading::linksAddedByScriptAfterLoad() {
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/script_links.html"), 1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->evaluate(QStringLiteral("document.title")).toString(),
                              QStringLiteral("added"), 10000);
    const WalkResult result = gather(m_fixture->browser(), Walk::TopDocument);
    QCOMPARE(result.lines,
             m_fixture->expand(strings({"{{ORIGIN}}/static.html", "{{ORIGIN}}/added-later.html"})));
}

void tst_PageReading::noDocumentBeforeTheFirstNavigation() {
    TWebBrowser &browser = m_fixture->browser();
    const WalkResult page = gather(browser, Walk::TopDocument);
    QVERIFY(page.failed);
    QVERIFY(page.lines.isEmpty());
    const WalkResult frames = gather(browser, Walk::Frames);
    QVERIFY(frames.failed);
    QVERIFY(frames.lines.isEmpty());
}

ANCHORTRAWLER_QTEST_MAIN(tst_PageReading)
#include "tst_PageReading.moc"
