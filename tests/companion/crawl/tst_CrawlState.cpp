#include "companion/crawl/CrawlState.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

Q_DECLARE_METATYPE(CrawlStateRead::Outcome)

namespace {

CrawlState sampleState() {
    CrawlState state;
    state.fingerprint = crawlFingerprint({u"http://a/"_s}, {u"2"_s, u"host"_s});
    state.printed = 3;
    state.failed = 1;
    state.seen = {u"http://a/"_s, u"http://a/b"_s, u"http://a/c?x=1"_s};
    state.landed = {u"http://a/"_s};
    state.roots = {u"http://a/"_s};
    state.held = {{u"http://a/b"_s, 1, u"http://a/"_s}, {u"http://a/c?x=1"_s, 1, u"http://a/"_s}};
    state.pending = {{u"http://a/d"_s, 2, u"http://a/b"_s}, {u"http://a/sitemap.xml"_s, -1, {}}};
    return state;
}

} // namespace

class tst_CrawlState : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void sameCrawlSameText();
    void refused_data();
    void refused();
    void fingerprintTellsCrawlsApart();
    void writtenWholeToItsPlace();
};

void tst_CrawlState::roundTrip() {
    const CrawlState state = sampleState();
    const CrawlStateRead read = CrawlState::fromText(state.toText());
    QCOMPARE(read.outcome, CrawlStateRead::Outcome::Read);
    QCOMPARE(read.state.fingerprint, state.fingerprint);
    QCOMPARE(read.state.printed, 3u);
    QCOMPARE(read.state.failed, 1u);
    QCOMPARE(read.state.seen, state.seen);
    QCOMPARE(read.state.landed, state.landed);
    QCOMPARE(read.state.roots, state.roots);
    QCOMPARE(read.state.held.size(), 2u);
    QCOMPARE(read.state.held[1].address, u"http://a/c?x=1"_s);
    QCOMPARE(read.state.held[1].from, u"http://a/"_s);
    QCOMPARE(read.state.pending.size(), 2u);
    QCOMPARE(read.state.pending[1].depth, -1);
    QVERIFY(read.state.pending[1].from.isEmpty());
}

void tst_CrawlState::sameCrawlSameText() {
    CrawlState reordered = sampleState();
    // A set's order in memory does not show in the file.
    reordered.seen = {u"http://a/c?x=1"_s, u"http://a/b"_s, u"http://a/"_s};
    QCOMPARE(reordered.toText(), sampleState().toText());
}

void tst_CrawlState::refused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<CrawlStateRead::Outcome>("outcome");
    const QByteArray good = sampleState().toText();
    QByteArray flipped = good;
    flipped[flipped.indexOf("http://a/b")] = 'H';
    QByteArray forged = good;
    forged.replace("printed 3", "printed 9");
    // A frontier line with a space in its address, with the checksum made to fit.
    QByteArray broken = good.left(good.lastIndexOf("checksum "));
    broken.replace("1 http://a/b http://a/", "1 http://a/ b http://a/");
    QTest::newRow("empty") << QByteArray() << CrawlStateRead::Outcome::NotAState;
    QTest::newRow("another file") << QByteArray("#!/bin/sh\necho hi\n") << CrawlStateRead::Outcome::NotAState;
    QTest::newRow("another version") << QByteArray(good).replace("state 1", "state 2")
                                     << CrawlStateRead::Outcome::NotAState;
    QTest::newRow("cut short") << good.left(good.size() / 2) << CrawlStateRead::Outcome::Damaged;
    QTest::newRow("no checksum") << good.left(good.lastIndexOf("checksum "))
                                 << CrawlStateRead::Outcome::Damaged;
    QTest::newRow("one byte changed") << flipped << CrawlStateRead::Outcome::Damaged;
    QTest::newRow("a count changed") << forged << CrawlStateRead::Outcome::Damaged;
    QTest::newRow("broken line, good checksum")
        << broken + "checksum " + QCryptographicHash::hash(broken, QCryptographicHash::Sha256).toHex() + '\n'
        << CrawlStateRead::Outcome::Damaged;
}

void tst_CrawlState::refused() {
    QFETCH(QByteArray, text);
    QFETCH(CrawlStateRead::Outcome, outcome);
    const CrawlStateRead read = CrawlState::fromText(text);
    QCOMPARE(read.outcome, outcome);
    if (outcome == CrawlStateRead::Outcome::Damaged)
        QVERIFY(!read.problem.isEmpty());
}

void tst_CrawlState::fingerprintTellsCrawlsApart() {
    const QByteArray base = crawlFingerprint({u"http://a/"_s, u"http://b/"_s}, {u"2"_s});
    QCOMPARE(crawlFingerprint({u"http://a/"_s, u"http://b/"_s}, {u"2"_s}), base);
    QVERIFY(crawlFingerprint({u"http://b/"_s, u"http://a/"_s}, {u"2"_s}) != base);
    QVERIFY(crawlFingerprint({u"http://a/"_s}, {u"2"_s}) != base);
    QVERIFY(crawlFingerprint({u"http://a/"_s, u"http://b/"_s}, {u"3"_s}) != base);
    // Where one list ends counts.
    QVERIFY(crawlFingerprint({u"http://a/"_s}, {u"http://b/"_s, u"2"_s}) != base);
}

void tst_CrawlState::writtenWholeToItsPlace() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"crawl.state"_s);
    QVERIFY(sampleState().writeTo(path).isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sampleState().toText());
    QVERIFY(!sampleState().writeTo(folder.filePath(u"no/such/folder/crawl.state"_s)).isEmpty());
}

QTEST_GUILESS_MAIN(tst_CrawlState)
#include "tst_CrawlState.moc"
