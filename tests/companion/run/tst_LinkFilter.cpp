#include "companion/run/LinkFilter.h"
#include "support/QtTestMain.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion;

namespace {

DumpedPage pageOf(const QString &address, const QStringList &links) {
    DumpedPage page;
    page.page = address.toStdU16String();
    for (const QString &link : links)
        page.links.emplace_back(link.toStdU16String(), FramePath{}, page.page);
    return page;
}

QStringList linesOf(const DumpedPage &page) {
    QStringList lines;
    for (const DumpedLink &link : page.links)
        lines << QString::fromStdU16String(link.url);
    return lines;
}

QList<QRegularExpression> patterns(const QStringList &texts) {
    QList<QRegularExpression> out;
    for (const QString &text : texts)
        out << QRegularExpression(text);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(LinkFilterOptions)

class tst_LinkFilter : public QObject {
    Q_OBJECT

private slots:
    void filtersInTheirOrder_data();
    void filtersInTheirOrder();
    void uniqueInTheRunSpansPages();
    void detailsStayWithTheirLines();
};

void tst_LinkFilter::filtersInTheirOrder_data() {
    QTest::addColumn<LinkFilterOptions>("options");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("expected");
    const QString page = u"https://www.example.co.uk/start"_s;
    const QStringList links{u"https://www.example.co.uk/a#x"_s, u"http://img.example.co.uk:8080/b.PNG?s=1"_s,
                            u"https://example.co.uk/a"_s,       u"https://other.co.uk/c.png"_s,
                            u"https://www.example.co.uk/a#y"_s, u"mailto:me@www.example.co.uk"_s,
                            u"http://192.0.2.1/d.png"_s,        u"https://www.example.co.uk/a#x"_s};
    LinkFilterOptions none;
    QTest::newRow("none") << none << page << links << links;
    LinkFilterOptions unique;
    unique.unique = LinkFilterOptions::Uniqueness::Page;
    QTest::newRow("unique keeps the first place")
        << unique << page << links
        << QStringList{links[0], links[1], links[2], links[3], links[4], links[5], links[6]};
    LinkFilterOptions noFragmentUnique = unique;
    noFragmentUnique.noFragment = true;
    QTest::newRow("the fragment goes before uniqueness")
        << noFragmentUnique << page << links
        << QStringList{u"https://www.example.co.uk/a"_s, links[1], links[2], links[3], links[5], links[6]};
    LinkFilterOptions sameHost;
    sameHost.sameHost = true;
    QTest::newRow("same host, any scheme or port")
        << sameHost << page << links << QStringList{links[0], links[4], links[7]};
    // The list's own form, two of its rules.
    const auto suffixes = std::make_shared<const anchortrawler::companion::crawl::PublicSuffixList>(
        anchortrawler::companion::crawl::PublicSuffixList::fromText(u"// a list\nuk\nco.uk\n"_s));
    LinkFilterOptions sameSite;
    sameSite.sameSite = true;
    sameSite.suffixList = suffixes;
    // co.uk is a public suffix: example.co.uk is the site, other.co.uk another.
    QTest::newRow("same site by the public suffix list")
        << sameSite << page << links << QStringList{links[0], links[1], links[2], links[4], links[7]};
    QTest::newRow("an address's site is its host")
        << sameSite << u"http://192.0.2.1/"_s << links << QStringList{links[6]};
    QTest::newRow("a public suffix's site is itself")
        << sameSite << u"https://co.uk/"_s << QStringList{u"https://co.uk/x"_s, u"https://a.co.uk/"_s}
        << QStringList{u"https://co.uk/x"_s};
    LinkFilterOptions extensions;
    extensions.extensions = {u"png"_s, u"gif"_s};
    QTest::newRow("extension, any case, query ignored")
        << extensions << page << links << QStringList{links[1], links[3], links[6]};
    LinkFilterOptions match;
    match.match = patterns({u"^mailto:"_s, u"\\.png$"_s});
    QTest::newRow("match any") << match << page << links << QStringList{links[3], links[5], links[6]};
    LinkFilterOptions exclude;
    exclude.exclude = patterns({u"#"_s, u"(?i)png"_s});
    QTest::newRow("exclude any") << exclude << page << links << QStringList{links[2], links[5]};
    LinkFilterOptions all;
    all.noFragment = true;
    all.sameSite = true;
    all.suffixList = suffixes;
    all.match = patterns({u"/a$"_s});
    all.exclude = patterns({u"^https://example"_s});
    all.unique = LinkFilterOptions::Uniqueness::Page;
    QTest::newRow("all together") << all << page << links << QStringList{u"https://www.example.co.uk/a"_s};
}

void tst_LinkFilter::filtersInTheirOrder() {
    QFETCH(LinkFilterOptions, options);
    QFETCH(QString, page);
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);
    LinkFilter filter(options);
    DumpedPage dumped = pageOf(page, links);
    dumped.header = u"-------------- header"_s.toStdU16String();
    filter.apply(dumped);
    QCOMPARE(linesOf(dumped), expected);
    QVERIFY(dumped.header.has_value());
}

void tst_LinkFilter::uniqueInTheRunSpansPages() {
    LinkFilterOptions options;
    options.unique = LinkFilterOptions::Uniqueness::Run;
    LinkFilter filter(options);
    DumpedPage first =
        pageOf(u"http://a.test/"_s, {u"http://a.test/1"_s, u"http://a.test/2"_s, u"http://a.test/1"_s});
    DumpedPage second = pageOf(u"http://b.test/"_s, {u"http://a.test/2"_s, u"http://b.test/3"_s});
    filter.apply(first);
    filter.apply(second);
    QCOMPARE(linesOf(first), (QStringList{u"http://a.test/1"_s, u"http://a.test/2"_s}));
    QCOMPARE(linesOf(second), QStringList{u"http://b.test/3"_s});
    // Per page, the same pages keep what the other had.
    options.unique = LinkFilterOptions::Uniqueness::Page;
    LinkFilter perPage(options);
    DumpedPage again = pageOf(u"http://b.test/"_s, {u"http://a.test/2"_s, u"http://b.test/3"_s});
    DumpedPage before = pageOf(u"http://a.test/"_s, {u"http://a.test/2"_s});
    perPage.apply(before);
    perPage.apply(again);
    QCOMPARE(linesOf(again), (QStringList{u"http://a.test/2"_s, u"http://b.test/3"_s}));
}

void tst_LinkFilter::detailsStayWithTheirLines() {
    LinkFilterOptions options;
    options.exclude = patterns({u"drop"_s});
    LinkFilter filter(options);
    DumpedPage page = pageOf(u"http://a.test/"_s, {u"http://a.test/drop"_s, u"http://a.test/keep"_s});
    page.links[0].details = LinkDetails(u"dropped", u"a", u"", u"", std::nullopt, false);
    page.links[1].details = LinkDetails(u"kept", u"a", u"", u"", std::nullopt, true);
    page.links[1].frame = {2};
    filter.apply(page);
    QCOMPARE(page.links.size(), std::size_t(1));
    QVERIFY(page.links[0].details.has_value());
    QCOMPARE(page.links[0].details->text, std::u16string(u"kept"));
    QCOMPARE(page.links[0].frame, FramePath{2});
}

ANCHORTRAWLER_QTEST_MAIN(tst_LinkFilter)
#include "tst_LinkFilter.moc"
