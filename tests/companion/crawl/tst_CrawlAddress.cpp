#include "companion/crawl/CrawlAddress.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

class tst_CrawlAddress : public QObject {
    Q_OBJECT

private slots:
    void oneFormForEachPage_data();
    void oneFormForEachPage();
    void notCrawled_data();
    void notCrawled();
    void filesThatAreNoPage_data();
    void filesThatAreNoPage();
};

void tst_CrawlAddress::oneFormForEachPage_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("key");
    QTest::newRow("scheme and host lowercased")
        << u"HTTP://Example.ORG/Path"_s << u"http://example.org/Path"_s;
    QTest::newRow("fragment dropped") << u"http://example.org/a#part"_s << u"http://example.org/a"_s;
    QTest::newRow("http default port") << u"http://example.org:80/a"_s << u"http://example.org/a"_s;
    QTest::newRow("https default port") << u"https://example.org:443/"_s << u"https://example.org/"_s;
    QTest::newRow("other port kept") << u"http://example.org:8080/"_s << u"http://example.org:8080/"_s;
    QTest::newRow("https on 80 keeps it") << u"https://example.org:80/"_s << u"https://example.org:80/"_s;
    QTest::newRow("empty path") << u"http://example.org"_s << u"http://example.org/"_s;
    QTest::newRow("dot segments") << u"http://example.org/a/./b/../c"_s << u"http://example.org/a/c"_s;
    QTest::newRow("dot segments past the root")
        << u"http://example.org/../../a"_s << u"http://example.org/a"_s;
    QTest::newRow("final dot segment") << u"http://example.org/a/b/.."_s << u"http://example.org/a/"_s;
    QTest::newRow("unreserved escapes decoded")
        << u"http://example.org/%7euser/%41"_s << u"http://example.org/~user/A"_s;
    QTest::newRow("reserved escapes upper case")
        << u"http://example.org/a%2fb?x=%3d"_s << u"http://example.org/a%2Fb?x=%3D"_s;
    QTest::newRow("non-ASCII path encoded")
        << u"http://example.org/caf\u00e9"_s << u"http://example.org/caf%C3%A9"_s;
    QTest::newRow("space encoded") << u"http://example.org/a b"_s << u"http://example.org/a%20b"_s;
    QTest::newRow("international host")
        << u"http://B\u00fccher.example/"_s << u"http://xn--bcher-kva.example/"_s;
    QTest::newRow("query order kept") << u"http://example.org/?b=2&a=1"_s << u"http://example.org/?b=2&a=1"_s;
    QTest::newRow("empty query kept") << u"http://example.org/?"_s << u"http://example.org/?"_s;
    QTest::newRow("IPv6 host") << u"http://[::1]:8080/a"_s << u"http://[::1]:8080/a"_s;
}

void tst_CrawlAddress::oneFormForEachPage() {
    QFETCH(QString, given);
    QFETCH(QString, key);
    const QUrl address = crawlAddress(QUrl(given));
    QVERIFY(address.isValid());
    QCOMPARE(crawlKey(address), key);
    // The form is a fixed point: a key read again gives itself.
    QCOMPARE(crawlKey(crawlAddress(QUrl(key))), key);
}

void tst_CrawlAddress::notCrawled_data() {
    QTest::addColumn<QString>("given");
    QTest::newRow("ftp") << u"ftp://example.org/file"_s;
    QTest::newRow("mailto") << u"mailto:someone@example.org"_s;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s;
    QTest::newRow("data") << u"data:text/html,<a href=x>x</a>"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s;
    QTest::newRow("no host") << u"http:///path"_s;
    QTest::newRow("relative") << u"/only/a/path"_s;
    QTest::newRow("empty") << QString();
}

void tst_CrawlAddress::notCrawled() {
    QFETCH(QString, given);
    QVERIFY(!crawlAddress(QUrl(given)).isValid());
}

void tst_CrawlAddress::filesThatAreNoPage_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("noPage");
    QTest::newRow("pdf") << u"http://example.org/a/report.PDF"_s << true;
    QTest::newRow("archive") << u"http://example.org/pub/x-1.0.tar.gz"_s << true;
    QTest::newRow("image with query") << u"http://example.org/i.png?size=2"_s << true;
    QTest::newRow("html") << u"http://example.org/a.html"_s << false;
    QTest::newRow("php") << u"http://example.org/index.php?file=a.zip"_s << false;
    QTest::newRow("folder") << u"http://example.org/files.zip/"_s << false;
    QTest::newRow("dot in a folder") << u"http://example.org/v1.2/readme"_s << false;
    QTest::newRow("no suffix") << u"http://example.org/download"_s << false;
}

void tst_CrawlAddress::filesThatAreNoPage() {
    QFETCH(QString, given);
    QFETCH(bool, noPage);
    QCOMPARE(namesNonPageFile(crawlAddress(QUrl(given))), noPage);
}

QTEST_GUILESS_MAIN(tst_CrawlAddress)
#include "tst_CrawlAddress.moc"
