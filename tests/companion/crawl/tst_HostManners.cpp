#include "companion/crawl/HostManners.h"
#include "companion/crawl/RetryAfter.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

class tst_HostManners : public QObject {
    Q_OBJECT

private slots:
    void perHostLimit();
    void delayBetweenStarts();
    void pauseAfterAnAnswerToWait_data();
    void pauseAfterAnAnswerToWait();
    void retryAfterValues_data();
    void retryAfterValues();
};

void tst_HostManners::perHostLimit() {
    HostManners manners(2, 0);
    manners.started(u"a"_s, 0);
    manners.started(u"a"_s, 0);
    QVERIFY(!manners.mayStart(u"a"_s, 0));
    QVERIFY(manners.mayStart(u"b"_s, 0));
    // Only a finished page frees it, not time.
    QCOMPARE(manners.readyAt(u"a"_s), std::nullopt);
    manners.finished(u"a"_s);
    QVERIFY(manners.mayStart(u"a"_s, 0));
}

void tst_HostManners::delayBetweenStarts() {
    HostManners manners(4, 250);
    manners.started(u"a"_s, 1000);
    QVERIFY(!manners.mayStart(u"a"_s, 1249));
    QCOMPARE(manners.readyAt(u"a"_s), std::optional<qint64>(1250));
    QVERIFY(manners.mayStart(u"a"_s, 1250));
    QVERIFY(manners.mayStart(u"b"_s, 1000));
}

void tst_HostManners::pauseAfterAnAnswerToWait_data() {
    QTest::addColumn<int>("tries");
    QTest::addColumn<qint64>("retryAfter");
    QTest::addColumn<qint64>("pause");
    QTest::newRow("first try, no time named") << 1 << qint64(-1) << qint64(1000);
    QTest::newRow("third try, no time named") << 3 << qint64(-1) << qint64(4000);
    QTest::newRow("Retry-After") << 1 << qint64(7000) << qint64(7000);
    QTest::newRow("Retry-After of zero") << 2 << qint64(0) << qint64(0);
    QTest::newRow("Retry-After too long") << 1 << qint64(86400000) << HostManners::kLongestPause;
    QTest::newRow("many tries bounded") << 40 << qint64(-1) << HostManners::kLongestPause;
}

void tst_HostManners::pauseAfterAnAnswerToWait() {
    QFETCH(int, tries);
    QFETCH(qint64, retryAfter);
    QFETCH(qint64, pause);
    HostManners manners(2, 0);
    manners.pause(u"a"_s, 5000, tries, retryAfter);
    QCOMPARE(manners.readyAt(u"a"_s), std::optional<qint64>(5000 + pause));
    if (pause > 0)
        QVERIFY(!manners.mayStart(u"a"_s, 5000 + pause - 1));
    QVERIFY(manners.mayStart(u"a"_s, 5000 + pause));
    QVERIFY(manners.mayStart(u"b"_s, 5000));
}

void tst_HostManners::retryAfterValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("milliseconds");
    QTest::newRow("seconds") << u"120"_s << qint64(120000);
    QTest::newRow("seconds with space") << u" 3 "_s << qint64(3000);
    QTest::newRow("date ahead") << u"Tue, 05 Jan 2027 06:00:30 GMT"_s << qint64(30000);
    QTest::newRow("date gone") << u"Tue, 05 Jan 2027 05:59:00 GMT"_s << qint64(0);
    QTest::newRow("negative") << u"-5"_s << qint64(-1);
    QTest::newRow("nonsense") << u"soon"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
}

void tst_HostManners::retryAfterValues() {
    QFETCH(QString, value);
    QFETCH(qint64, milliseconds);
    const QDateTime now(QDate(2027, 1, 5), QTime(6, 0, 0), Qt::UTC);
    QCOMPARE(retryAfterMilliseconds(value, now), milliseconds);
}

QTEST_GUILESS_MAIN(tst_HostManners)
#include "tst_HostManners.moc"
