#include "companion/chromium/ChromiumEngine.h"
#include "companion/chromium/ChromiumPageDump.h"
#include "companion/chromium/DevToolsClient.h"
#include "companion/chromium/HeadlessShell.h"
#include "companion/qtengine/FrameScripts.h"
#include "companion/qtengine/UnrenderedDocumentScript.h"
#include "engine/PageScripts.h"
#include "pagescripts/PageScripts.h"
#include "support/EngineProcesses.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <csignal>
#include <memory>

using namespace anchortrawler;
using namespace anchortrawler::companion::chromium;
using namespace Qt::Literals::StringLiterals;
using testsupport::TestHttpServer;

namespace {

ReadScripts readScripts() {
    return ReadScripts{engine::pageReadScript(true), companion::unrenderedDocumentScript(),
                       engine::scriptText(pagescripts::renderedFramesScript()),
                       &companion::frameSelfReadScript, &companion::frameTreeReadRequest};
}

QString hex() {
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

struct PageOutcome {
    QStringList links;
    QStringList frameUrls;
    QString page;
    QString failure;
    QStringList notices;
};

} // namespace

class tst_ChromiumPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void engineAnswersWithItsVersion();
    void noListeningSocket();
    void pagesReadAsTheWindowReadsThem_data();
    void pagesReadAsTheWindowReadsThem();
    void framesOfAnotherSiteReportOnTheirOwnSessions();
    void failures_data();
    void failures();
    void largePageComesInSlices();
    void documentsAreLaidOutOrNot_data();
    void documentsAreLaidOutOrNot();
    void killedEngineFailsThePagesInFlight();

private:
    QString url(const QString &path) const { return m_server.url(path).toString(); }
    PageOutcome dump(const QString &address, const companion::DumpOptions &options);
    void startEngine();

    TestHttpServer m_server;
    TestHttpServer m_other;
    ReadScripts m_scripts = readScripts();
    harvesting::DateTimeFormats m_formats = harvesting::DateTimeFormats::fromCurrentLocale();
    std::unique_ptr<ChromiumEngine> m_engine;
};

void tst_ChromiumPages::initTestCase() {
    if (!headlessShellInstalled())
        QSKIP("the headless shell is not installed");
    QVERIFY(m_server.listen());
    QVERIFY(m_other.listen());
    m_server.setVariable(u"OTHER_SITE"_s, m_other.origin(u"localhost"_s));
    m_server.setVariable(u"OTHER_ORIGIN"_s, m_other.origin());
    m_server.setHtmlRoute(u"/twice.html"_s, "<!DOCTYPE html><body><a href='/own.html'>own</a>"
                                            "<iframe src='{{OTHER_SITE}}/frame_b.html'></iframe>"
                                            "<iframe src='{{OTHER_SITE}}/frame_b.html'></iframe>"
                                            "<a href='/after.html'>after</a></body>");
    m_server.setHtmlRoute(
        u"/render_probe.html"_s,
        "<!DOCTYPE html><body><script>document.write('<a href=\"/root-' + "
        "getComputedStyle(document.documentElement).display + '.html\">r</a>');</script></body>");
    QByteArray large = "<!DOCTYPE html><body><p>";
    for (int i = 0; i < 100000; ++i)
        large += "<a href=\"/l/" + QByteArray::number(i) + ".html\">" + QByteArray::number(i) + "</a> ";
    m_server.setHtmlRoute(u"/large.html"_s, large + "</p></body>");
    TestHttpServer::Response missing;
    missing.status = 404;
    missing.body = "<!DOCTYPE html><a href='/in-404.html'>x</a>";
    m_server.setRoute(u"/missing.html"_s, missing);
    startEngine();
}

void tst_ChromiumPages::cleanupTestCase() {
    m_engine.reset();
}

void tst_ChromiumPages::startEngine() {
    m_engine = std::make_unique<ChromiumEngine>("tst_ChromiumPages", std::uint64_t(2048) << 20);
    QSignalSpy ready(m_engine.get(), &ChromiumEngine::ready);
    m_engine->start();
    QVERIFY(ready.wait(30000));
}

PageOutcome tst_ChromiumPages::dump(const QString &address, const companion::DumpOptions &options) {
    if (!m_engine || !m_engine->isReady())
        startEngine();
    const RequestIdentity identity(options);
    ChromiumPageDump::Context context{options, *m_engine, m_scripts, identity, hex(), hex(), m_formats};
    ChromiumPageDump page(address, context);
    QSignalSpy finished(&page, &ChromiumPageDump::finished);
    page.start();
    if (!finished.wait(60000))
        return PageOutcome{{}, {}, {}, u"no end"_s, {}};
    PageOutcome outcome;
    for (const companion::DumpedLink &link : page.result().links) {
        outcome.links << QString::fromStdU16String(link.url);
        outcome.frameUrls << QString::fromStdU16String(link.frameUrl);
    }
    outcome.page = QString::fromStdU16String(page.result().page);
    outcome.failure = page.failure();
    outcome.notices = page.notices();
    return outcome;
}

void tst_ChromiumPages::engineAnswersWithItsVersion() {
    QVERIFY2(m_engine->product().startsWith(u"HeadlessChrome/"_s), qPrintable(m_engine->product()));
}

// Only the pipe reaches the engine: none of its processes listens on a port.
void tst_ChromiumPages::noListeningSocket() {
    dump(url(u"/cross_site.html"_s), {});
    const QList<qint64> group = testsupport::processGroupMembers(m_engine->pid());
    QVERIFY2(group.size() >= 2, qPrintable(QString::number(group.size())));
    QCOMPARE(testsupport::processesListeningOnTcp(group), QList<qint64>{});
}

void tst_ChromiumPages::pagesReadAsTheWindowReadsThem_data() {
    QTest::addColumn<companion::FrameMode>("mode");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("lines");
    using companion::FrameMode;
    const QStringList nested = {url(u"/top-link.html"_s), url(u"/a-link.html"_s), url(u"/a1-link.html"_s),
                                url(u"/a2-link.html"_s), url(u"/b-link.html"_s)};
    const QStringList frameset = {url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s)};
    const QStringList tampered = {url(u"/real-one.html"_s), url(u"/real-two.html"_s)};
    QTest::newRow("top document") << FrameMode::TopDocument << u"/nested_top.html"_s
                                  << QStringList{url(u"/top-link.html"_s)};
    QTest::newRow("frames") << FrameMode::Frames << u"/nested_top.html"_s << nested;
    QTest::newRow("all frames") << FrameMode::AllFrames << u"/nested_top.html"_s << nested;
    QTest::newRow("frameset, top document") << FrameMode::TopDocument << u"/frameset.html"_s << QStringList{};
    QTest::newRow("frameset, frames") << FrameMode::Frames << u"/frameset.html"_s << frameset;
    QTest::newRow("frameset, all frames") << FrameMode::AllFrames << u"/frameset.html"_s << frameset;
    QTest::newRow("tampering, top document") << FrameMode::TopDocument << u"/tamper.html"_s << tampered;
    QTest::newRow("tampering, frames") << FrameMode::Frames << u"/tamper.html"_s << tampered;
    QTest::newRow("tampering, all frames") << FrameMode::AllFrames << u"/tamper.html"_s << tampered;
}

void tst_ChromiumPages::pagesReadAsTheWindowReadsThem() {
    QFETCH(companion::FrameMode, mode);
    QFETCH(QString, page);
    QFETCH(QStringList, lines);
    companion::DumpOptions options;
    options.frames = mode;
    const PageOutcome outcome = dump(url(page), options);
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.links, lines);
    QCOMPARE(outcome.page, url(page));
}

// A frame of another site lives in a renderer of its own: it is attached, gets the frame scripts
// before it runs, and answers on its own session; two of them from the same address are two frames.
void tst_ChromiumPages::framesOfAnotherSiteReportOnTheirOwnSessions() {
    companion::DumpOptions options;
    options.frames = companion::FrameMode::AllFrames;
    const PageOutcome outcome = dump(url(u"/twice.html"_s), options);
    QCOMPARE(outcome.failure, QString());
    const QString other = m_other.url(u"/b-1.html"_s, u"localhost"_s).toString();
    QCOMPARE(outcome.links, (QStringList{url(u"/own.html"_s), url(u"/after.html"_s), other, other}));
    const QString frame = m_other.url(u"/frame_b.html"_s, u"localhost"_s).toString();
    QCOMPARE(outcome.frameUrls, (QStringList{url(u"/twice.html"_s), url(u"/twice.html"_s), frame, frame}));
    QCOMPARE(outcome.notices, QStringList{});

    // The window's walk stops at the first frame it may not enter, and says so.
    options.frames = companion::FrameMode::Frames;
    const PageOutcome walk = dump(url(u"/twice.html"_s), options);
    QCOMPARE(walk.links, (QStringList{url(u"/own.html"_s), url(u"/after.html"_s)}));
    QCOMPARE(walk.notices.size(), 1);
    QVERIFY2(walk.notices[0].contains(u"frame [0]"_s), qPrintable(walk.notices[0]));
}

void tst_ChromiumPages::failures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("lines");
    QTcpServer closing;
    QVERIFY(closing.listen(QHostAddress::LocalHost));
    const QString closed = u"http://127.0.0.1:%1/"_s.arg(closing.serverPort());
    closing.close();
    QTest::newRow("refused connection") << closed << 30000 << u"ERR_CONNECTION_REFUSED"_s << QStringList{};
    QTest::newRow("HTTP error status")
        << url(u"/missing.html"_s) << 30000 << u"HTTP status 404"_s << QStringList{};
    QTest::newRow("not an address") << u""_s << 30000 << u"not an address"_s << QStringList{};
}

void tst_ChromiumPages::failures() {
    QFETCH(QString, address);
    QFETCH(int, timeoutMs);
    QFETCH(QString, reason);
    QFETCH(QStringList, lines);
    companion::DumpOptions options;
    options.timeoutMilliseconds = timeoutMs;
    const PageOutcome outcome = dump(address, options);
    QVERIFY2(outcome.failure.contains(reason), qPrintable(outcome.failure));
    QCOMPARE(outcome.links, lines);
}

void tst_ChromiumPages::largePageComesInSlices() {
    const PageOutcome outcome = dump(url(u"/large.html"_s), {});
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.links.size(), 100000);
    QCOMPARE(outcome.links.first(), url(u"/l/0.html"_s));
    QCOMPARE(outcome.links.last(), url(u"/l/99999.html"_s));
}

void tst_ChromiumPages::documentsAreLaidOutOrNot_data() {
    QTest::addColumn<bool>("layout");
    QTest::addColumn<QString>("rootDisplay");
    QTest::newRow("laid out") << true << u"block"_s;
    QTest::newRow("no layout") << false << u"none"_s;
}

void tst_ChromiumPages::documentsAreLaidOutOrNot() {
    QFETCH(bool, layout);
    QFETCH(QString, rootDisplay);
    companion::DumpOptions options;
    options.layout = layout;
    const PageOutcome outcome = dump(url(u"/render_probe.html"_s), options);
    QCOMPARE(outcome.links, QStringList{url(u"/root-%1.html"_s.arg(rootDisplay))});
}

// The pages in flight learn why; the engine is gone with all its processes.
void tst_ChromiumPages::killedEngineFailsThePagesInFlight() {
    m_server.setHtmlRoute(u"/held.html"_s, "<!DOCTYPE html><a href='/x.html'>x</a><img src='/never.png'>");
    companion::DumpOptions options;
    const RequestIdentity identity(options);
    ChromiumPageDump::Context pageContext{options, *m_engine, m_scripts, identity, hex(), hex(), m_formats};
    // The page speaks to its engine's client as it goes, so it goes first.
    auto owned = std::make_unique<ChromiumPageDump>(url(u"/held.html"_s), pageContext);
    ChromiumPageDump &page = *owned;
    QSignalSpy ended(m_engine.get(), &ChromiumEngine::ended);
    const int group = m_engine->pid();
    QSignalSpy finished(&page, &ChromiumPageDump::finished);
    page.start();
    ::kill(group, SIGKILL);
    QVERIFY(ended.wait(20000));
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY2(page.failure().startsWith(u"the engine ended"_s), qPrintable(page.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::processGroupMembers(group), QList<qint64>{}, 10000);
    owned.reset();
    m_engine.reset();
    startEngine();
    QCOMPARE(dump(url(u"/frame_a.html"_s), {}).links,
             (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
}

ANCHORTRAWLER_QTEST_MAIN(tst_ChromiumPages)
#include "tst_ChromiumPages.moc"
