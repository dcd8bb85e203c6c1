#include "companion/crawl/CrawlAddress.h"
#include "companion/crawl/CrawlScope.h"
#include "companion/crawl/PublicSuffixList.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

Q_DECLARE_METATYPE(ScopeKind)

namespace {

// The list's rule kinds: plain, wildcard and exception, with an international one.
const QString kSuffixes = u"// comment\n"
                          "com\nuk\nco.uk\n*.ck\n!www.ck\n\u043e\u043d\u043b\u0430\u0439\u043d\n"
                          "github.io\n"_s;

QUrl address(const QString &text) {
    return crawlAddress(QUrl(text));
}

} // namespace

class tst_CrawlScope : public QObject {
    Q_OBJECT

private slots:
    void registrableDomains_data();
    void registrableDomains();
    void debianListIsReadAtRunTime();
    void missingListSaysWhy();
    void addressesInScope_data();
    void addressesInScope();
    void aSecondRootWidensTheScope();
};

void tst_CrawlScope::registrableDomains_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("domain");
    QTest::newRow("plain rule") << u"www.example.com"_s << u"example.com"_s;
    QTest::newRow("two-label suffix") << u"a.b.example.co.uk"_s << u"example.co.uk"_s;
    QTest::newRow("wildcard") << u"a.shop.ck"_s << u"a.shop.ck"_s;
    QTest::newRow("exception to a wildcard") << u"a.www.ck"_s << u"www.ck"_s;
    QTest::newRow("private suffix") << u"user.github.io"_s << u"user.github.io"_s;
    QTest::newRow("no rule: last label") << u"a.b.internal"_s << u"b.internal"_s;
    QTest::newRow("a suffix itself") << u"co.uk"_s << u"co.uk"_s;
    QTest::newRow("single label") << u"localhost"_s << u"localhost"_s;
    QTest::newRow("IPv4") << u"127.0.0.2"_s << u"127.0.0.2"_s;
    QTest::newRow("IPv6") << u"::1"_s << u"::1"_s;
    QTest::newRow("international rule, ASCII host")
        << u"shop.example.xn--80asehdb"_s << u"example.xn--80asehdb"_s;
}

void tst_CrawlScope::registrableDomains() {
    QFETCH(QString, host);
    QFETCH(QString, domain);
    QCOMPARE(PublicSuffixList::fromText(kSuffixes).registrableDomain(host), domain);
}

void tst_CrawlScope::debianListIsReadAtRunTime() {
    const QString path = QString::fromLatin1(PublicSuffixList::kDebianPath);
    if (!QFile::exists(path))
        QSKIP("Debian's publicsuffix package is not installed");
    QString error;
    const std::optional<PublicSuffixList> list = PublicSuffixList::load(path, error);
    QVERIFY2(list, qPrintable(error));
    QCOMPARE(list->registrableDomain(u"www.bbc.co.uk"_s), u"bbc.co.uk"_s);
    QCOMPARE(list->registrableDomain(u"docs.python.org"_s), u"python.org"_s);
    QCOMPARE(list->registrableDomain(u"someone.github.io"_s), u"someone.github.io"_s);
}

void tst_CrawlScope::missingListSaysWhy() {
    QString error;
    QVERIFY(!PublicSuffixList::load(u"/nonexistent/public_suffix_list.dat"_s, error));
    QVERIFY2(error.contains(u"/nonexistent/public_suffix_list.dat"_s), qPrintable(error));
}

void tst_CrawlScope::addressesInScope_data() {
    QTest::addColumn<ScopeKind>("kind");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("inScope");
    const QString seed = u"http://www.example.co.uk/docs/guide/index.html"_s;
    auto row = [&](const char *name, ScopeKind kind, const QString &candidate, bool inScope,
                   const QString &match = {}, const QString &exclude = {}) {
        QTest::newRow(name) << kind << seed << match << exclude << candidate << inScope;
    };
    row("host: same host", ScopeKind::Host, u"http://www.example.co.uk/other"_s, true);
    row("host: https and another port", ScopeKind::Host, u"https://www.example.co.uk:8443/"_s, true);
    row("host: another host of the site", ScopeKind::Host, u"http://cdn.example.co.uk/"_s, false);
    row("host: upper case", ScopeKind::Host, u"http://WWW.EXAMPLE.CO.UK/x"_s, true);
    row("site: another host of the site", ScopeKind::Site, u"http://cdn.example.co.uk/"_s, true);
    row("site: the bare domain", ScopeKind::Site, u"http://example.co.uk/"_s, true);
    row("site: another site on the suffix", ScopeKind::Site, u"http://other.co.uk/"_s, false);
    row("site: a look-alike", ScopeKind::Site, u"http://badexample.co.uk/"_s, false);
    row("prefix: below it", ScopeKind::Prefix, u"http://www.example.co.uk/docs/guide/a/b.html"_s, true);
    row("prefix: its folder itself", ScopeKind::Prefix, u"http://www.example.co.uk/docs/guide/"_s, true);
    row("prefix: https", ScopeKind::Prefix, u"https://www.example.co.uk/docs/guide/x"_s, true);
    row("prefix: its parent", ScopeKind::Prefix, u"http://www.example.co.uk/docs/"_s, false);
    row("prefix: a sibling that starts alike", ScopeKind::Prefix,
        u"http://www.example.co.uk/docs/guidebook/"_s, false);
    row("prefix: another port", ScopeKind::Prefix, u"http://www.example.co.uk:8080/docs/guide/x"_s, false);
    row("match: matches", ScopeKind::Host, u"http://www.example.co.uk/en/a"_s, true, u"/en/"_s);
    row("match: does not", ScopeKind::Host, u"http://www.example.co.uk/fr/a"_s, false, u"/en/"_s);
    row("match: does not widen the scope", ScopeKind::Host, u"http://other.org/en/a"_s, false, u"/en/"_s);
    row("exclude: matches", ScopeKind::Host, u"http://www.example.co.uk/cal?month=3"_s, false, {},
        u"[?&]month="_s);
    row("exclude: does not", ScopeKind::Host, u"http://www.example.co.uk/cal"_s, true, {}, u"[?&]month="_s);
    row("match and exclude", ScopeKind::Host, u"http://www.example.co.uk/en/private/x"_s, false, u"/en/"_s,
        u"/private/"_s);
    row("not http", ScopeKind::Host, u"ftp://www.example.co.uk/"_s, false);
}

void tst_CrawlScope::addressesInScope() {
    QFETCH(ScopeKind, kind);
    QFETCH(QString, seed);
    QFETCH(QString, match);
    QFETCH(QString, exclude);
    QFETCH(QString, candidate);
    QFETCH(bool, inScope);
    CrawlScope scope(kind, QRegularExpression(match), QRegularExpression(exclude),
                     PublicSuffixList::fromText(kSuffixes));
    scope.addRoot(address(seed));
    QCOMPARE(scope.contains(address(candidate)), inScope);
}

void tst_CrawlScope::aSecondRootWidensTheScope() {
    CrawlScope scope(ScopeKind::Host, {}, {});
    scope.addRoot(address(u"http://example.org/"_s));
    QVERIFY(!scope.contains(address(u"https://www.example.org/a"_s)));
    // Where the seed landed after its redirects.
    scope.addRoot(address(u"https://www.example.org/"_s));
    QVERIFY(scope.contains(address(u"https://www.example.org/a"_s)));
    QVERIFY(scope.contains(address(u"http://example.org/b"_s)));
}

QTEST_GUILESS_MAIN(tst_CrawlScope)
#include "tst_CrawlScope.moc"
