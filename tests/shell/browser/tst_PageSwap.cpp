#include "engine/PageReader.h"
#include "engine/SilentWebPage.h"
#include "shell/browser/HeldPageView.h"
#include "shell/browser/PageSwap.h"
#include "support/EventWait.h"
#include "support/HeldServer.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWebEngineProfile>
#include <initializer_list>
#include <memory>

using anchortrawler::browser::HeldPageView;
using anchortrawler::browser::PageSwap;
using anchortrawler::engine::PageReader;
using anchortrawler::engine::PageReadSession;
using anchortrawler::engine::SilentWebPage;
using anchortrawler::testsupport::HeldServer;
using anchortrawler::testsupport::TestHttpServer;

namespace {

// The pages' own notices (commit, document reports, finished loads) are raised by the test, so that
// each case runs in the order it names; the pages are real, their loads held by the server.
class SwapFixture : public QObject {
public:
    SwapFixture() {
        m_reader = std::make_unique<PageReader>(nullptr);
        m_swap = std::make_unique<PageSwap>(*m_reader, *m_arrivalView, [this] {
            return new SilentWebPage(&m_profile, QStringLiteral("t"), this);
        });
        connect(m_swap.get(), &PageSwap::takingOver, this, [this](SilentWebPage *fresh) {
            // As the browser's watchdog does: the reader gets the page, the one it replaces goes.
            log << QStringLiteral("taking over");
            QWebEnginePage *old = m_reader->page();
            m_reader->setPage(fresh);
            delete old;
        });
        connect(m_swap.get(), &PageSwap::shownDocumentReported, this,
                [this] { log << QStringLiteral("reported"); });
        connect(m_swap.get(), &PageSwap::shownPageLoaded, this, [this] { log << QStringLiteral("loaded"); });
        // As the browser does once its reader is free.
        connect(m_reader.get(), &PageReader::idle, this, [this] {
            m_swap->takeCommittedArriving();
            m_swap->prepareSpare();
        });
        SilentWebPage *first = m_swap->makePage();
        m_reader->setPage(first);
        m_swap->setShownPage(first);
    }

    ~SwapFixture() override {
        m_arrivalView.reset();
        SilentWebPage *shown = m_swap->shownPage();
        m_swap.reset();
        delete shown;
    }

    PageSwap &swap() { return *m_swap; }
    PageReader &reader() { return *m_reader; }
    HeldPageView &arrivalView() { return *m_arrivalView; }

    QStringList log;

private:
    QWebEngineProfile m_profile;
    std::unique_ptr<HeldPageView> m_arrivalView = std::make_unique<HeldPageView>();
    std::unique_ptr<PageReader> m_reader;
    std::unique_ptr<PageSwap> m_swap;
};

// Test data written as plain literals.
QStringList strings(std::initializer_list<const char *> items) {
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

} // namespace

class tst_PageSwap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void arrivingPageTakesOver_data();
    void arrivingPageTakesOver();
    void spareIsMadeBesideAPageWithADocument();
    void shownPageNotices_data();
    void shownPageNotices();
    void laterAddressDropsTheArrivingPage();
    void waitingPagesGoWithTheSwap();

private:
    HeldServer m_held;
    TestHttpServer m_server;
};

void tst_PageSwap::initTestCase() {
    QVERIFY(m_held.listen());
    QVERIFY(m_server.listen());
    m_server.setHtmlRoute(QStringLiteral("/page"), "<!DOCTYPE html><p>arrived</p>");
    TestHttpServer::Response nothing;
    nothing.status = 204;
    m_server.setRoute(QStringLiteral("/nothing"), nothing);
}

void tst_PageSwap::arrivingPageTakesOver_data() {
    // The arriving page loads "held" (a load that never ends), "page" (a page that loads), "nothing"
    // (a reply without content) or no address at all. Events: "read" opens a session and "done"
    // ends it; "created" and "reported" are the arriving page's notices, "finished" waits for its
    // load to finish. The log holds the events and the swap's signals in order.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("tookOver");

    const QString held = QStringLiteral("held");
    QTest::newRow("its commit, the reader free")
        << held << strings({"created", "reported"})
        << strings({"created", "taking over", "reported", "reported"}) << true;
    QTest::newRow("a report is word of its commit")
        << held << strings({"reported"}) << strings({"reported", "taking over", "reported"}) << true;
    QTest::newRow("a read keeps its page, and the reports wait with the commit")
        << held << strings({"read", "created", "reported", "reported", "done"})
        << strings({"read", "created", "reported", "reported", "done", "taking over", "reported", "reported"})
        << true;
    QTest::newRow("a read ended before the commit")
        << held << strings({"read", "done", "created"}) << strings({"read", "done", "created", "taking over"})
        << true;
    QTest::newRow("the reader still busy: nothing taken over")
        << held << strings({"read", "created", "reported"}) << strings({"read", "created", "reported"})
        << false;
    QTest::newRow("a finished load with an address takes over, and is the shown page's")
        << QStringLiteral("page") << strings({"finished"}) << strings({"finished", "taking over", "loaded"})
        << true;
    QTest::newRow("a reply without content leaves the shown page")
        << QStringLiteral("nothing") << strings({"finished"}) << strings({"finished"}) << false;
}

void tst_PageSwap::arrivingPageTakesOver() {
    QFETCH(QString, address);
    QFETCH(QStringList, events);
    QFETCH(QStringList, expected);
    QFETCH(bool, tookOver);

    SwapFixture fixture;
    QPointer<SilentWebPage> before = fixture.swap().shownPage();
    fixture.reader().markDocumentReady();
    QUrl target;
    if (address == QLatin1String("held"))
        target = m_held.url(QStringLiteral("/arriving"));
    else
        target = m_server.url(QLatin1Char('/') + address);
    fixture.swap().loadArriving(target);
    QPointer<SilentWebPage> arriving = fixture.swap().arrivingPage();
    QVERIFY(arriving);
    QCOMPARE(fixture.arrivalView().page(), arriving.data());
    bool finished = false;
    connect(arriving, &QWebEnginePage::loadFinished, &fixture, [&finished] { finished = true; });

    std::unique_ptr<PageReadSession> session;
    for (const QString &event : events) {
        fixture.log << event;
        if (event == QLatin1String("read"))
            session = fixture.reader().beginSession(PageReader::Depth::Counts);
        else if (event == QLatin1String("done"))
            session.reset();
        else if (event == QLatin1String("created"))
            emit arriving->documentCreated();
        else if (event == QLatin1String("reported"))
            emit arriving->documentReported();
        else if (event == QLatin1String("finished"))
            // Every slot of the signal runs: the swap deletes no page from within the page's own
            // signal, which the engine goes on with once it returns.
            QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    }
    QCOMPARE(fixture.log, expected);
    if (tookOver) {
        QCOMPARE(fixture.swap().shownPage(), arriving.data());
        QCOMPARE(fixture.reader().page(), arriving.data());
        QCOMPARE(fixture.swap().arrivingPage(), nullptr);
        QVERIFY(!before);
        // It held a document before, and so does the page that took over.
        QVERIFY(fixture.reader().hasDocument());
    } else {
        QCOMPARE(fixture.swap().shownPage(), before.data());
        QCOMPARE(fixture.reader().page(), before.data());
        const bool stillArriving = address == QLatin1String("held");
        QCOMPARE(fixture.swap().arrivingPage(), stillArriving ? arriving.data() : nullptr);
        if (stillArriving)
            QVERIFY(arriving);
        else
            QTRY_VERIFY(arriving.isNull());
    }
}

void tst_PageSwap::spareIsMadeBesideAPageWithADocument() {
    SwapFixture fixture;
    PageSwap &swap = fixture.swap();
    swap.prepareSpare();
    QCOMPARE(swap.sparePage(), nullptr);

    fixture.reader().markDocumentReady();
    swap.prepareSpare();
    QPointer<SilentWebPage> spare = swap.sparePage();
    QVERIFY(spare);
    QCOMPARE(fixture.arrivalView().page(), spare.data());
    QTRY_VERIFY_WITH_TIMEOUT(spare->renderProcessPid() > 0, 20000);
    swap.prepareSpare();
    QCOMPARE(swap.sparePage(), spare.data());

    // The next address loads in the spare, and no spare is made while a page arrives.
    swap.loadArriving(m_held.url(QStringLiteral("/next")));
    QCOMPARE(swap.arrivingPage(), spare.data());
    QCOMPARE(swap.sparePage(), nullptr);
    swap.prepareSpare();
    QCOMPARE(swap.sparePage(), nullptr);

    // Once it has taken over and the reader is free, the next spare comes.
    emit spare->documentCreated();
    QCOMPARE(swap.shownPage(), spare.data());
    { const auto read = fixture.reader().beginSession(PageReader::Depth::Counts); }
    QVERIFY(swap.sparePage());
    QVERIFY(swap.sparePage() != spare.data());
}

void tst_PageSwap::shownPageNotices_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the shown page's report")
        << QStringLiteral("shown") << QStringLiteral("reported") << strings({"reported"});
    QTest::newRow("the shown page's finished load")
        << QStringLiteral("shown") << QStringLiteral("finished") << strings({"loaded"});
    QTest::newRow("the spare's report")
        << QStringLiteral("spare") << QStringLiteral("reported") << QStringList();
    QTest::newRow("the spare's commit")
        << QStringLiteral("spare") << QStringLiteral("created") << QStringList();
    QTest::newRow("the spare's finished load")
        << QStringLiteral("spare") << QStringLiteral("finished") << QStringList();
    QTest::newRow("the shown page's own commit")
        << QStringLiteral("shown") << QStringLiteral("created") << QStringList();
}

void tst_PageSwap::shownPageNotices() {
    QFETCH(QString, page);
    QFETCH(QString, notice);
    QFETCH(QStringList, expected);
    SwapFixture fixture;
    PageSwap &swap = fixture.swap();
    SilentWebPage *shown = swap.shownPage();
    fixture.reader().markDocumentReady();
    swap.prepareSpare();
    SilentWebPage *target = page == QLatin1String("shown") ? shown : swap.sparePage();
    QVERIFY(target);

    if (notice == QLatin1String("reported"))
        emit target->documentReported();
    else if (notice == QLatin1String("created"))
        emit target->documentCreated();
    else
        emit target->loadFinished(true);
    QCOMPARE(fixture.log, expected);
    QCOMPARE(swap.shownPage(), shown);
    QVERIFY(swap.sparePage());
}

void tst_PageSwap::laterAddressDropsTheArrivingPage() {
    SwapFixture fixture;
    PageSwap &swap = fixture.swap();
    fixture.reader().markDocumentReady();
    swap.loadArriving(m_held.url(QStringLiteral("/first")));
    QPointer<SilentWebPage> first = swap.arrivingPage();
    // A commit held back by a read does not survive the next address.
    {
        const auto read = fixture.reader().beginSession(PageReader::Depth::Counts);
        emit first->documentCreated();
        swap.loadArriving(m_held.url(QStringLiteral("/second")));
    }
    QVERIFY(!first);
    QVERIFY(swap.arrivingPage());
    QCOMPARE(fixture.log, QStringList());

    swap.discardArriving();
    QCOMPARE(swap.arrivingPage(), nullptr);
}

void tst_PageSwap::waitingPagesGoWithTheSwap() {
    auto fixture = std::make_unique<SwapFixture>();
    fixture->reader().markDocumentReady();
    fixture->swap().loadArriving(m_held.url(QStringLiteral("/arriving")));
    QPointer<SilentWebPage> arriving = fixture->swap().arrivingPage();
    fixture->swap().takeCommittedArriving(); // not committed: it stays where it is
    QCOMPARE(fixture->swap().arrivingPage(), arriving.data());
    fixture->swap().prepareSpare();
    QCOMPARE(fixture->swap().sparePage(), nullptr);
    fixture.reset();
    QVERIFY(!arriving);
}

ANCHORTRAWLER_QTEST_MAIN(tst_PageSwap)
#include "tst_PageSwap.moc"
