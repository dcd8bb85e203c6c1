#include "companion/crawl/SitemapDocument.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

class tst_SitemapDocument : public QObject {
    Q_OBJECT

private slots:
    void documents_data();
    void documents();
};

void tst_SitemapDocument::documents_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("isIndex");
    QTest::addColumn<QStringList>("locations");
    QTest::newRow("url set") << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
  <url><loc>http://a.example/one</loc><lastmod>2024-01-01</lastmod></url>
  <url><loc>
    http://a.example/two?x=1&amp;y=2
  </loc></url>
  <url><loc></loc></url>
</urlset>)") << false << QStringList{u"http://a.example/one"_s, u"http://a.example/two?x=1&y=2"_s};
    QTest::newRow("index") << QByteArray(R"(<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
  <sitemap><loc>http://a.example/s1.xml</loc></sitemap>
  <sitemap><loc>http://a.example/s2.xml</loc></sitemap>
</sitemapindex>)") << true << QStringList{u"http://a.example/s1.xml"_s, u"http://a.example/s2.xml"_s};
    QTest::newRow("broken off") << QByteArray(
                                       "<urlset><url><loc>http://a.example/1</loc></url><url><loc>http")
                                << false << QStringList{u"http://a.example/1"_s};
    QTest::newRow("an HTML page") << QByteArray("<html><body><loc>http://a.example/x</loc></body></html>")
                                  << false << QStringList{};
    QTest::newRow("not XML") << QByteArray("User-agent: *\n") << false << QStringList{};
}

void tst_SitemapDocument::documents() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, isIndex);
    QFETCH(QStringList, locations);
    const SitemapDocument document = SitemapDocument::parse(xml);
    QCOMPARE(document.isIndex, isIndex);
    QCOMPARE(document.locations, locations);
}

QTEST_GUILESS_MAIN(tst_SitemapDocument)
#include "tst_SitemapDocument.moc"
