#include "engine/PageReader.h"
#include "engine/SilentWebPage.h"
#include "shell/browser/HeldPageView.h"
#include "shell/browser/PageSwap.h"
#include "shell/browser/SpareSchedule.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWebEngineProfile>
#include <memory>

using anchortrawler::browser::HeldPageView;
using anchortrawler::browser::PageSwap;
using anchortrawler::browser::SpareSchedule;
using anchortrawler::engine::PageReader;
using anchortrawler::engine::SilentWebPage;

namespace {

// Real pages whose loads the test announces itself, so that each case runs in the order it names;
// the shown page holds a document from the start.
class ScheduleFixture {
public:
    ScheduleFixture() {
        m_reader = std::make_unique<PageReader>(nullptr);
        m_swap = std::make_unique<PageSwap>(
            *m_reader, *m_arrivalView, [this] { return new SilentWebPage(&m_profile, QStringLiteral("t")); });
        m_shown = m_swap->makePage();
        m_reader->setPage(m_shown);
        m_swap->setShownPage(m_shown);
        m_reader->markDocumentReady();
        m_schedule = std::make_unique<SpareSchedule>(*m_reader, *m_swap);
    }

    ~ScheduleFixture() {
        m_schedule.reset();
        m_arrivalView.reset();
        m_swap.reset();
        delete m_shown;
    }

    ScheduleFixture(const ScheduleFixture &) = delete;
    ScheduleFixture &operator=(const ScheduleFixture &) = delete;

    SilentWebPage *spare() const { return m_swap->sparePage(); }
    bool spareStarted() const { return m_swap->isSpareStarted(); }
    PageReader &reader() { return *m_reader; }
    SpareSchedule &schedule() { return *m_schedule; }
    void shownLoadStarts() { emit m_shown->loadStarted(); }
    void shownLoadEnds() { emit m_shown->loadFinished(true); }

private:
    QWebEngineProfile m_profile;
    std::unique_ptr<HeldPageView> m_arrivalView = std::make_unique<HeldPageView>();
    std::unique_ptr<PageReader> m_reader;
    std::unique_ptr<PageSwap> m_swap;
    SilentWebPage *m_shown = nullptr;
    std::unique_ptr<SpareSchedule> m_schedule;
};

constexpr int kTimeoutMs = 20000;
// Longer than the schedule's zero wait, far shorter than a renderer's start.
constexpr int kTurnMs = 50;

} // namespace

class tst_SpareSchedule : public QObject {
    Q_OBJECT

private slots:
    void spareComesOnceTheShownPageHasLoaded();
    void openReadHoldsTheSpareBack();
    void startingSpareGivesWayToAGatheringRun();
    void startedSpareStaysThroughAGatheringRun();
};

void tst_SpareSchedule::spareComesOnceTheShownPageHasLoaded() {
    ScheduleFixture fixture;
    fixture.shownLoadStarts();
    // Neither the reads of the documents it reports nor a gathering run in the middle of the load.
    { const auto read = fixture.reader().beginSession(PageReader::Depth::Counts); }
    fixture.schedule().gatheringBegan();
    { const auto read = fixture.reader().beginSession(PageReader::Depth::Full); }
    QTest::qWait(kTurnMs);
    QCOMPARE(fixture.spare(), nullptr);

    fixture.shownLoadEnds();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.spare() != nullptr, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.spareStarted(), kTimeoutMs);
}

void tst_SpareSchedule::openReadHoldsTheSpareBack() {
    ScheduleFixture fixture;
    {
        const auto read = fixture.reader().beginSession(PageReader::Depth::Counts);
        fixture.shownLoadEnds();
        QTest::qWait(kTurnMs);
        QCOMPARE(fixture.spare(), nullptr);
    }
    QTRY_VERIFY_WITH_TIMEOUT(fixture.spare() != nullptr, kTimeoutMs);
}

void tst_SpareSchedule::startingSpareGivesWayToAGatheringRun() {
    ScheduleFixture fixture;
    fixture.shownLoadEnds();
    // The zero wait's turn, far shorter than a renderer's start.
    QCoreApplication::processEvents();
    QPointer<SilentWebPage> starting = fixture.spare();
    QVERIFY(starting);
    QVERIFY(!fixture.spareStarted());

    fixture.schedule().gatheringBegan();
    QVERIFY(starting.isNull());
    {
        const auto read = fixture.reader().beginSession(PageReader::Depth::Full);
        QTest::qWait(kTurnMs);
        QCOMPARE(fixture.spare(), nullptr);
    }
    // Made again once the run is over, and started this time.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.spare() != nullptr, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.spareStarted(), kTimeoutMs);
}

void tst_SpareSchedule::startedSpareStaysThroughAGatheringRun() {
    ScheduleFixture fixture;
    fixture.shownLoadEnds();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.spareStarted(), kTimeoutMs);
    QPointer<SilentWebPage> started = fixture.spare();

    fixture.schedule().gatheringBegan();
    { const auto read = fixture.reader().beginSession(PageReader::Depth::Full); }
    QTest::qWait(kTurnMs);
    QCOMPARE(fixture.spare(), started.data());
    QVERIFY(fixture.spareStarted());
}

ANCHORTRAWLER_QTEST_MAIN(tst_SpareSchedule)
#include "tst_SpareSchedule.moc"
