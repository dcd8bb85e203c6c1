#include "companion/crawl/CrawlFrontier.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

namespace {

constexpr std::size_t kNoBound = 1000000;

auto anyHost = [](const QString &) { return true; };

CrawlEntry at(const QString &address, int depth = 0, const QString &from = {}) {
    return {address, depth, from};
}

} // namespace

class tst_CrawlFrontier : public QObject {
    Q_OBJECT

private slots:
    void eachAddressOnce();
    void pageCapBoundsWhatIsTakenIn();
    void lowestIndexOfAHostThatMayStart();
    void indexBoundHoldsLaterEntries();
    void putBackKeepsItsPlace();
    void landingTwiceIsRefused();
    void retiredEntriesAreForgotten();
    void restoreGivesTheSameOrder();
};

void tst_CrawlFrontier::eachAddressOnce() {
    CrawlFrontier frontier(10);
    QCOMPARE(frontier.offer(at(u"http://a/1"_s)), std::optional<std::size_t>(0));
    QCOMPARE(frontier.offer(at(u"http://a/2"_s)), std::optional<std::size_t>(1));
    QCOMPARE(frontier.offer(at(u"http://a/1"_s, 1)), std::nullopt);
    QCOMPARE(frontier.nextIndex(), 2u);
    QVERIFY(frontier.seen(u"http://a/2"_s));
    QVERIFY(!frontier.seen(u"http://a/3"_s));
}

void tst_CrawlFrontier::pageCapBoundsWhatIsTakenIn() {
    CrawlFrontier frontier(2);
    QVERIFY(frontier.offer(at(u"http://a/1"_s)));
    QVERIFY(frontier.offer(at(u"http://a/2"_s)));
    QVERIFY(!frontier.offer(at(u"http://a/3"_s)));
    // The cap counts every address taken in, also those gone out.
    frontier.takeNext(anyHost, kNoBound);
    frontier.retireFront();
    QVERIFY(!frontier.offer(at(u"http://a/4"_s)));
    QCOMPARE(frontier.nextIndex(), 2u);
}

void tst_CrawlFrontier::lowestIndexOfAHostThatMayStart() {
    CrawlFrontier frontier(10);
    frontier.offer(at(u"http://a/1"_s));
    frontier.offer(at(u"http://b/1"_s));
    frontier.offer(at(u"http://a/2"_s));
    frontier.offer(at(u"http://b:8080/2"_s));
    QCOMPARE(frontier.waitingCount(), 4u);
    auto notA = [](const QString &host) { return host != u"a"_s; };
    QCOMPARE(frontier.takeNext(notA, kNoBound), std::optional<std::size_t>(1));
    QCOMPARE(frontier.takeNext(notA, kNoBound), std::optional<std::size_t>(3));
    QCOMPARE(frontier.takeNext(notA, kNoBound), std::nullopt);
    QCOMPARE(frontier.takeNext(anyHost, kNoBound), std::optional<std::size_t>(0));
    QCOMPARE(frontier.takeNext(anyHost, kNoBound), std::optional<std::size_t>(2));
    QCOMPARE(frontier.waitingCount(), 0u);
    QVERIFY(frontier.waitingHosts().empty());
}

void tst_CrawlFrontier::indexBoundHoldsLaterEntries() {
    CrawlFrontier frontier(10);
    frontier.offer(at(u"http://a/1"_s));
    frontier.offer(at(u"http://a/2"_s));
    QCOMPARE(frontier.takeNext(anyHost, 1), std::optional<std::size_t>(0));
    QCOMPARE(frontier.takeNext(anyHost, 1), std::nullopt);
    QCOMPARE(frontier.takeNext(anyHost, 2), std::optional<std::size_t>(1));
}

void tst_CrawlFrontier::putBackKeepsItsPlace() {
    CrawlFrontier frontier(10);
    frontier.offer(at(u"http://a/1"_s));
    frontier.offer(at(u"http://a/2"_s));
    QCOMPARE(frontier.takeNext(anyHost, kNoBound), std::optional<std::size_t>(0));
    frontier.putBack(0);
    QCOMPARE(frontier.takeNext(anyHost, kNoBound), std::optional<std::size_t>(0));
    QCOMPARE(frontier.entry(0).address, u"http://a/1"_s);
}

void tst_CrawlFrontier::landingTwiceIsRefused() {
    CrawlFrontier frontier(10);
    frontier.offer(at(u"http://a/old"_s));
    QVERIFY(frontier.land(u"http://a/new"_s));
    QVERIFY(frontier.seen(u"http://a/new"_s));
    QVERIFY(!frontier.land(u"http://a/new"_s));
    // An address where a page landed is not taken in again.
    QVERIFY(!frontier.offer(at(u"http://a/new"_s, 1)));
}

void tst_CrawlFrontier::retiredEntriesAreForgotten() {
    CrawlFrontier frontier(10);
    frontier.offer(at(u"http://a/1"_s));
    frontier.offer(at(u"http://a/2"_s, 1, u"http://a/1"_s));
    frontier.retireFront();
    QCOMPARE(frontier.firstHeld(), 1u);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, frontier.entry(0));
    QCOMPARE(frontier.entry(1).from, u"http://a/1"_s);
    QCOMPARE(frontier.heldEntries().size(), 1u);
}

void tst_CrawlFrontier::restoreGivesTheSameOrder() {
    CrawlFrontier first(10);
    for (const QString &address : {u"http://a/1"_s, u"http://b/2"_s, u"http://a/3"_s})
        first.offer(at(address));
    first.takeNext(anyHost, kNoBound); // started, then the run ended: it is read again
    first.retireFront();
    first.land(u"http://a/1"_s);

    CrawlFrontier second(10);
    second.restore(first.firstHeld(), first.seenAddresses(), first.landedAddresses(), first.heldEntries());
    QCOMPARE(second.firstHeld(), 1u);
    QCOMPARE(second.nextIndex(), 3u);
    QCOMPARE(second.waitingCount(), 2u);
    QVERIFY(second.seen(u"http://a/1"_s));
    QVERIFY(!second.land(u"http://a/1"_s));
    QCOMPARE(second.takeNext(anyHost, kNoBound), std::optional<std::size_t>(1));
    QCOMPARE(second.entry(1).address, u"http://b/2"_s);
    QCOMPARE(second.takeNext(anyHost, kNoBound), std::optional<std::size_t>(2));
    QVERIFY(!second.offer(at(u"http://a/3"_s)));
}

QTEST_GUILESS_MAIN(tst_CrawlFrontier)
#include "tst_CrawlFrontier.moc"
