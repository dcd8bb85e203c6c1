#include "engine/BarePageFixture.h"
#include "shell/browser/RendererWatchdog.h"
#include "support/EventWait.h"
#include "support/QtTestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <csignal>
#include <memory>

using anchortrawler::browser::RendererWatchdog;
using anchortrawler::engine::PageReader;
using namespace anchortrawler::testsupport;

// The watchdog over a bare page and its reader: no browser, no view, no window.
class tst_RendererWatchdog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void healthyRendererIsLeftAlone();
    void scriptLoopFailsTheReadAndTheNextLoadWorks();
    void pageStuckWhileParsingDoesNotBlockTheNextLoad();
    void endedRendererLeavesAFreshPage_data();
    void endedRendererLeavesAFreshPage();

private:
    // Loads through the watchdog and waits until that load has finished well.
    bool load(const QString &path, int timeoutMs = 20000);

    std::unique_ptr<BarePageFixture> m_fixture;
    std::unique_ptr<RendererWatchdog> m_watchdog;
    int m_pagesMade = 0;
};

void tst_RendererWatchdog::init() {
    m_fixture = std::make_unique<BarePageFixture>();
    m_pagesMade = 0;
    m_watchdog = std::make_unique<RendererWatchdog>(m_fixture->reader(), [this] {
        ++m_pagesMade;
        return m_fixture->makePage();
    });
}

void tst_RendererWatchdog::cleanup() {
    m_watchdog.reset();
    m_fixture.reset();
}

bool tst_RendererWatchdog::load(const QString &path, int timeoutMs) {
    const QUrl url = m_fixture->server().url(path);
    const int before = m_fixture->finishedLoads(url);
    m_watchdog->load(url);
    return m_fixture->waitForFinishedLoads(url, before + 1, timeoutMs);
}

void tst_RendererWatchdog::healthyRendererIsLeftAlone() {
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(1000);
    QSignalSpy loadStarting(m_watchdog.get(), &RendererWatchdog::loadStarting);
    QVERIFY(load(QStringLiteral("/plain.html")));
    QVERIFY(load(QStringLiteral("/duplicates.html")));
    const QWebEnginePage *page = reader.page();
    const qint64 pid = page->renderProcessPid();
    QTest::qWait(1500); // past the second load's probe

    QCOMPARE(loadStarting.count(), 2);
    QCOMPARE(reader.page(), page);
    QCOMPARE(reader.page()->renderProcessPid(), pid);
    QCOMPARE(m_pagesMade, 0);
    QCOMPARE(topLinkCount(reader), 4);
}

void tst_RendererWatchdog::scriptLoopFailsTheReadAndTheNextLoadWorks() {
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(1000);
    QVERIFY(load(QStringLiteral("/script_loop.html")));
    QVERIFY(m_fixture->waitUntilBusy()); // the loop has started
    QCOMPARE(readFailure(reader), QStringLiteral("The page did not answer in time"));

    // The stuck renderer is ended, and the load follows on the page that takes its place.
    QPointer<QWebEnginePage> stuck = reader.page();
    QVERIFY(load(QStringLiteral("/plain.html")));
    QVERIFY(stuck.isNull());
    QCOMPARE(m_pagesMade, 1);
    QCOMPARE(topLinkCount(reader), 3);
}

void tst_RendererWatchdog::pageStuckWhileParsingDoesNotBlockTheNextLoad() {
    // The stuck page never finishes its load, so no read has found it stuck.
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(1000);
    QVERIFY(load(QStringLiteral("/plain.html")));
    const QUrl stuck = m_fixture->server().url(QStringLiteral("/parse_loop.html"));
    m_watchdog->load(stuck);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->server().requestCount(QStringLiteral("/parse_loop.html")), 1, 10000);
    QVERIFY(m_fixture->waitUntilBusy());
    QCOMPARE(m_fixture->finishedLoads(stuck), 0);

    QVERIFY(load(QStringLiteral("/duplicates.html")));
    QCOMPARE(topLinkCount(reader), 4);
}

void tst_RendererWatchdog::endedRendererLeavesAFreshPage_data() {
    QTest::addColumn<bool>("duringARead");

    QTest::newRow("killed while idle") << false;
    QTest::newRow("killed during a read") << true;
}

void tst_RendererWatchdog::endedRendererLeavesAFreshPage() {
    QFETCH(bool, duringARead);

    PageReader &reader = m_fixture->reader();
    reader.setTimeout(60000);
    QVERIFY(load(QStringLiteral("/script_loop.html")));
    QVERIFY(m_fixture->waitUntilBusy());

    QPointer<QWebEnginePage> ended = reader.page();
    const qint64 pid = ended->renderProcessPid();
    QVERIFY(pid > 0);
    if (duringARead) {
        QTimer::singleShot(500, [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });
        QCOMPARE(readFailure(reader), QStringLiteral("The page's renderer process has ended"));
    } else {
        QVERIFY(::kill(static_cast<pid_t>(pid), SIGKILL) == 0);
    }

    // A fresh page takes the ended one's place; it holds no document until the next load.
    QTRY_VERIFY_WITH_TIMEOUT(ended.isNull(), 20000);
    QCOMPARE(m_pagesMade, 1);
    QVERIFY(!reader.hasDocument());
    QVERIFY(!readFailure(reader).isEmpty());

    QVERIFY(load(QStringLiteral("/plain.html")));
    QCOMPARE(topLinkCount(reader), 3);
}

ANCHORTRAWLER_QTEST_MAIN(tst_RendererWatchdog)
#include "tst_RendererWatchdog.moc"
