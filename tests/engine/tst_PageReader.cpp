#include "BarePageFixture.h"
#include "automation/AutomationError.h"
#include "pagemodel/PageRecord.h"
#include "support/QtTestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <csignal>
#include <memory>

using anchortrawler::automation::AutomationError;
using anchortrawler::automation::AutomationValue;
using anchortrawler::engine::PageReader;
using namespace anchortrawler::testsupport;
namespace pagemodel = anchortrawler::pagemodel;

namespace {

std::int64_t linkCount(const AutomationValue &document) {
    return document.get(u"links").get(u"Length").asInteger();
}

// A collection of a record as text: its count, its items' texts separated by spaces, or its error.
template <typename Item, typename Describe>
QString describe(const pagemodel::CollectionRecord<Item> &collection, Describe item) {
    if (const auto *count = std::get_if<std::int64_t>(&collection.content))
        return QString::number(*count);
    if (const auto *failure = std::get_if<pagemodel::ReadFailure>(&collection.content))
        return QStringLiteral("error: ") + toQString(failure->message);
    QStringList items;
    for (const Item &each : std::get<std::vector<Item>>(collection.content))
        items << item(each);
    return items.join(QLatin1Char(' '));
}

QString describeLinks(const pagemodel::DocumentRecord &document) {
    return describe(document.links, [](const pagemodel::LinkRecord &link) { return toQString(link.href); });
}

QString describeFrames(const pagemodel::DocumentRecord &document) {
    return describe(document.frames, [](const pagemodel::FrameRecord &) { return QStringLiteral("frame"); });
}

QString describeBody(const pagemodel::DocumentRecord &document) {
    if (const auto *body = std::get_if<pagemodel::ElementRecord>(&document.body))
        return toQString(body->tagName);
    return QStringLiteral("no body");
}

} // namespace

Q_DECLARE_METATYPE(PageReader::Depth)

// The reader over a bare page: no browser, no view, no window.
class tst_PageReader : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readOfASimplePage_data();
    void readOfASimplePage();
    void nothingIsReadBeforeTheFirstLoad();
    void sessionReadsTheRecordOnce();
    void valuesOutsideASessionReadAgain();
    void countsSessionHoldsNoLinks();
    void scriptLoopFailsTheRead();
    void rendererKilledDuringARead();
    void readOpenedWhileAnotherWaitsFails();
    void lateReplyAfterTheReaderIsGone();

private:
    std::unique_ptr<BarePageFixture> m_fixture;
};

void tst_PageReader::init() {
    m_fixture = std::make_unique<BarePageFixture>();
}

void tst_PageReader::cleanup() {
    m_fixture.reset();
}

void tst_PageReader::readOfASimplePage_data() {
    QTest::addColumn<PageReader::Depth>("depth");
    QTest::addColumn<QString>("links");
    QTest::addColumn<QString>("frames");

    QTest::newRow("counts") << PageReader::Depth::Counts << "3"
                            << "0";
    // Hrefs written in the engine's own form come as written, the others resolved.
    QTest::newRow("full") << PageReader::Depth::Full
                          << "{{ORIGIN}}/one.html {{ORIGIN}}/two.html http://example.invalid/three"
                          << "";
}

void tst_PageReader::readOfASimplePage() {
    QFETCH(PageReader::Depth, depth);
    QFETCH(QString, links);
    QFETCH(QString, frames);

    PageReader &reader = m_fixture->reader();
    QVERIFY(m_fixture->load(QStringLiteral("/plain.html")));
    QVERIFY(reader.hasDocument());
    QSignalSpy answered(&reader, &PageReader::answered);
    const auto record = reader.read(depth);
    QVERIFY(record->top);
    QCOMPARE(describeBody(*record->top), QStringLiteral("BODY"));
    QCOMPARE(describeLinks(*record->top),
             links.replace(QLatin1String("{{ORIGIN}}"), m_fixture->server().origin()));
    QCOMPARE(describeFrames(*record->top), frames);
    QCOMPARE(answered.count(), 1);
    QVERIFY(!reader.isBusy());
}

void tst_PageReader::nothingIsReadBeforeTheFirstLoad() {
    PageReader &reader = m_fixture->reader();
    QVERIFY(!reader.hasDocument());
    QSignalSpy answered(&reader, &PageReader::answered);
    // No request goes to the page: the record is empty, and the top document's calls fail.
    QVERIFY(!reader.read(PageReader::Depth::Full)->top);
    QVERIFY_THROWS_EXCEPTION(AutomationError, browserObject(reader).get(u"Document").get(u"links"));
    QCOMPARE(answered.count(), 0);
}

void tst_PageReader::sessionReadsTheRecordOnce() {
    PageReader &reader = m_fixture->reader();
    QVERIFY(m_fixture->load(QStringLiteral("/plain.html")));

    auto session = reader.beginSession(PageReader::Depth::Full);
    QCOMPARE(linkCount(browserObject(reader).get(u"Document")), 3);
    // The page changes under the open session; the run keeps seeing what it read first.
    evaluateInPage(m_fixture->page(),
                   QStringLiteral("document.body.appendChild(document.createElement('a')).href = '/x';"));
    QCOMPARE(linkCount(browserObject(reader).get(u"Document")), 3);
    QCOMPARE(linkCount(topDocument(reader)), 3);
}

void tst_PageReader::valuesOutsideASessionReadAgain() {
    PageReader &reader = m_fixture->reader();
    QVERIFY(m_fixture->load(QStringLiteral("/plain.html")));

    const AutomationValue first = topDocument(reader);
    QCOMPARE(linkCount(first), 3);
    evaluateInPage(m_fixture->page(),
                   QStringLiteral("document.body.appendChild(document.createElement('a')).href = '/x';"));
    // A value already read keeps its record; a new one reads the page again.
    QCOMPARE(linkCount(first), 3);
    QCOMPARE(linkCount(topDocument(reader)), 4);
    QCOMPARE(linkCount(browserObject(reader).get(u"Document")), 4);
}

void tst_PageReader::countsSessionHoldsNoLinks() {
    PageReader &reader = m_fixture->reader();
    QVERIFY(m_fixture->load(QStringLiteral("/plain.html")));

    auto session = reader.beginSession(PageReader::Depth::Counts);
    const AutomationValue links = browserObject(reader).get(u"Document").get(u"Links");
    QCOMPARE(links.get(u"Length").asInteger(), 3);
    QVERIFY_THROWS_EXCEPTION(AutomationError, links.call(u"Item", {AutomationValue::integer(0)}));
}

void tst_PageReader::scriptLoopFailsTheRead() {
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(1000);
    QVERIFY(m_fixture->load(QStringLiteral("/script_loop.html")));
    QVERIFY(m_fixture->waitUntilBusy()); // the loop has started

    QSignalSpy timedOut(&reader, &PageReader::timedOut);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(readFailure(reader), QStringLiteral("The page did not answer in time"));
    qDebug("a read of a page stuck in a script loop failed after %lld ms", elapsed.elapsed());
    QCOMPARE(timedOut.count(), 1);
    QVERIFY(!reader.isBusy());
}

void tst_PageReader::rendererKilledDuringARead() {
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(60000);
    QVERIFY(m_fixture->load(QStringLiteral("/script_loop.html")));
    QVERIFY(m_fixture->waitUntilBusy());

    const qint64 pid = m_fixture->page().renderProcessPid();
    QVERIFY(pid > 0);
    QTimer::singleShot(500, [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(readFailure(reader), QStringLiteral("The page's renderer process has ended"));
    QVERIFY2(elapsed.elapsed() < 30000,
             "the read waited out its timeout instead of ending with the renderer");
    // Reads of the ended page fail too, without waiting.
    QCOMPARE(readFailure(reader), QStringLiteral("The page's renderer process has ended"));

    // The next load starts a renderer of its own, and the page reads again.
    QVERIFY(m_fixture->load(QStringLiteral("/plain.html")));
    QVERIFY(m_fixture->page().renderProcessPid() != pid);
    QCOMPARE(readFailure(reader), QString());
    QCOMPARE(topLinkCount(reader), 3);
}

void tst_PageReader::readOpenedWhileAnotherWaitsFails() {
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(20000);
    QVERIFY(m_fixture->load(QStringLiteral("/busy_once.html")));
    evaluateInPage(m_fixture->page(), QStringLiteral("busyFor(1500)"));
    QVERIFY(m_fixture->waitUntilBusy()); // the page's loop starts from a timer of its own

    // Something run from the waiting read's loop (a timer here) opens a read of its own.
    QString nested = QStringLiteral("not run");
    QObject scope; // a timer that has not fired when the test ends must not touch its locals
    QTimer::singleShot(300, &scope, [&] { nested = readFailure(reader); });
    QCOMPARE(readFailure(reader), QString());
    QCOMPARE(nested, QStringLiteral("Another read of the page is still waiting for its reply"));
}

void tst_PageReader::lateReplyAfterTheReaderIsGone() {
    PageReader &reader = m_fixture->reader();
    reader.setTimeout(200);
    QVERIFY(m_fixture->load(QStringLiteral("/busy_once.html")));
    evaluateInPage(m_fixture->page(), QStringLiteral("busyFor(1500)"));
    QVERIFY(m_fixture->waitUntilBusy());
    QCOMPARE(readFailure(reader), QStringLiteral("The page did not answer in time"));

    // The reply still comes once the page is free; a later read gets its own.
    QTest::qWait(2000);
    QCOMPARE(readFailure(reader), QString());

    // Now one that comes after the reader itself is gone; the page stays, so its reply does come.
    evaluateInPage(m_fixture->page(), QStringLiteral("busyFor(1500)"));
    QVERIFY(m_fixture->waitUntilBusy());
    QCOMPARE(readFailure(reader), QStringLiteral("The page did not answer in time"));
    const AutomationValue orphan = browserObject(reader);
    m_fixture->replaceReader();
    QTest::qWait(2000);
    QVERIFY_THROWS_EXCEPTION(AutomationError, orphan.get(u"Document").get(u"links"));
}

ANCHORTRAWLER_QTEST_MAIN(tst_PageReader)
#include "tst_PageReader.moc"
