/*
 * Checks that a page read reports a link's address just as the engine's href does, including where
 * it takes the text as written. A table of hand-picked addresses compares what the pattern takes,
 * what href returns and what the gathering yields. A second test builds random addresses inside
 * the page and looks for one that the pattern takes but the engine changes. Both work on a blank
 * page to which they add one link.
 */
#include "BrowserTestCase.h"
#include "engine/PageScripts.h"
#include "harvesting/LinkGathering.h"
#include "support/QtTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using anchortrawler::browser::TWebBrowser;
using anchortrawler::harvesting::Lines;
using namespace anchortrawler::testsupport;

namespace {

// A script literal holding `text` exactly, whatever characters it has.
QString scriptLiteral(const QString &text) {
    // JSON escaping makes the text fit for a script. The array gives the JSON document a top-level
    // container, and [0] takes the string out again: a"b becomes ["a\"b"][0].
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array) + QStringLiteral("[0]");
}

} // namespace

// The page read takes some addresses as they are written instead of asking the engine to resolve
// them. Whatever it takes must be exactly what the engine's href gives.
class tst_AddressReading : public BrowserTestCase {
    Q_OBJECT

private slots:
    void addressAsTheEngineGivesIt_data();
    void addressAsTheEngineGivesIt();
    void addressesTakenAsWrittenNeedNoResolving();
};

void tst_AddressReading::addressAsTheEngineGivesIt_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("takenAsWritten");

    QTest::newRow("plain address with a query") << "http://example.test/p1?q=1" << true;
    QTest::newRow("secure, hyphen, fragment") << "https://a-b.example/x/y.html#top" << true;
    QTest::newRow("root path") << "http://example.test/" << true;
    QTest::newRow("characters kept in the path") << "http://example.test/~u/a;b=c,d!$&()*+:@" << true;
    QTest::newRow("dots that are not dot segments") << "http://example.test/.well-known/.../a..b" << true;
    QTest::newRow("query holding slashes and question marks") << "http://example.test/a?b=/c?d&e" << true;

    // Rows marked false are left to the engine. Some it rewrites, such as the default port, which
    // it drops; others, such as port 8080, it leaves alone, so the pattern may decline more than
    // it strictly needs to.
    QTest::newRow("upper-case scheme and host") << "HTTP://Example.TEST/a" << false;
    QTest::newRow("no path") << "http://example.test" << false;
    QTest::newRow("default port") << "http://example.test:80/a" << false;
    QTest::newRow("other port") << "http://example.test:8080/a" << false;
    QTest::newRow("user") << "http://user@example.test/a" << false;
    QTest::newRow("IPv4 host") << "http://127.0.0.1/a" << false;
    QTest::newRow("hexadecimal IPv4 host") << "http://0x7f.1/a" << false;
    QTest::newRow("label-led number host") << "http://a.0x7f/a" << false;
    QTest::newRow("trailing dot in the host") << "http://example.test./a" << false;
    QTest::newRow("punycode label") << "http://xn--nxasmq6b.example/" << false;
    QTest::newRow("dot segments") << "http://example.test/a/./b/../c" << false;
    QTest::newRow("dot segment at the end") << "http://example.test/a/.." << false;
    QTest::newRow("dot segment before the query") << "http://example.test/a/.?q" << false;
    QTest::newRow("escaped unreserved character") << "http://example.test/%7Euser" << false;
    // Escaped dots count as dots in a dot segment, so this path resolves to /b.
    QTest::newRow("escaped dot segment") << "http://example.test/a/%2e%2E/b" << false;
    QTest::newRow("space") << "http://example.test/a b" << false;
    QTest::newRow("backslash") << "http://example.test/a\\b" << false;
    QTest::newRow("spaces around") << " http://example.test/a " << false;
    QTest::newRow("tab and newline inside") << "http://example.test/a\tb\nc" << false;
    QTest::newRow("quote in the query") << "http://example.test/a?b='c'" << false;
    QTest::newRow("angle brackets and braces") << "http://example.test/<a>{b}" << false;
    QTest::newRow("second number sign") << "http://example.test/a#b#c" << false;
    QTest::newRow("relative path") << "/relative/../path?x" << false;
    QTest::newRow("other scheme") << "ftp://example.test/a" << false;
    // An address that cannot be parsed is given back by href as it was written.
    QTest::newRow("invalid address") << "http://[bad/a" << false;
    QTest::newRow("non-ASCII path") << QStringLiteral("http://example.test/\u00e4") << false;
    QTest::newRow("non-ASCII host") << QStringLiteral("http://\u00e4.example/") << false;
}

void tst_AddressReading::addressAsTheEngineGivesIt() {
    QFETCH(QString, written);
    QFETCH(bool, takenAsWritten);

    m_fixture->server().setHtmlRoute(QStringLiteral("/blank"), "<body></body>");
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/blank"), 1), 1);
    // setAttribute stores the text exactly as written; it shows up resolved only when href is
    // read.
    m_fixture->evaluate(QStringLiteral("document.body.appendChild(document.createElement('a'))"
                                       ".setAttribute('href', %1); true")
                            .arg(scriptLiteral(written)));
    const QString enginesHref = m_fixture->evaluate(QStringLiteral("document.links[0].href")).toString();

    // The two-argument arg() fills both places in one pass. Chained calls would search the
    // inserted pattern for markers as well, and a percent sign followed by a digit in it could be
    // replaced.
    const QVariant matched = m_fixture->evaluate(
        QStringLiteral("new RegExp(%1).test(%2)")
            .arg(scriptLiteral(anchortrawler::engine::canonicalAddressPattern()), scriptLiteral(written)));
    // Checked apart from the gathered result, which should be the same even if the pattern took
    // nothing.
    QCOMPARE(matched.toBool(), takenAsWritten);

    Lines lines;
    auto session = m_fixture->browser().beginPageRead(TWebBrowser::ReadDepth::Full);
    anchortrawler::harvesting::gatherPageLinks(m_fixture->browser().OleObject(), lines);
    QCOMPARE(toStringList(lines), QStringList{enginesHref});
    if (takenAsWritten)
        QCOMPARE(enginesHref, written);
}

void tst_AddressReading::addressesTakenAsWrittenNeedNoResolving() {
    // Many addresses built from pieces near the pattern's edges: any one the pattern takes must be
    // one that the engine gives back unchanged.
    m_fixture->server().setHtmlRoute(QStringLiteral("/blank"), "<body></body>");
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/blank"), 1), 1);
    // The generator starts from a fixed seed, so a failing address comes up again on the next run.
    // Its products stay below 2^47, which a script number holds exactly. Repeated entries weight
    // the choice: 6 of the 10 schemes are plain lower-case ones, and about one character in 24 is
    // an odd one, so that many addresses stay close enough to the pattern to match. An address
    // gets 1 to 3 labels and 1 to 4 segments, and at most 10 wrong ones are reported.
    const QString script = QStringLiteral(R"JS(
(function (pattern) {
    var re = new RegExp(pattern);
    var seed = 20261216;
    function below(n) {
        seed = (seed * 48271) % 2147483647;
        return seed % n;
    }
    // A null piece stands for a fresh run of characters.
    function pick(items) {
        var item = items[below(items.length)];
        return item === null ? run(5) : item;
    }
    var kept = 'abxyzABZ09-._~!$&()*+,;=:@/?';
    var odd = ' "\'<>\\^`{|}%#[]\t\n\u00e4\u0000\u3000';
    function character() { return below(24) === 0 ? pick(odd) : pick(kept); }
    function run(count) {
        var text = '';
        for (var i = below(count); i > 0; --i)
            text += character();
        return text;
    }
    var schemes = ['http://', 'https://', 'http://', 'https://', 'http://', 'https://', 'HTTP://', 'http:/', 'http:///', 'hTtp://'];
    var labels = ['a', 'example', 'test', 'b-c', 'a-', 'a', 'example', 'test', 'xn--a', 'xn--nxasmq6b', '1', '0x7f', '08', 'Z', '', null];
    var segments = ['', '.', '..', '...', 'a', 'b.c', '%2e', '%41', '%7e', '~', ';x=1', null, null];
    var link = document.body.appendChild(document.createElement('a'));
    var matched = 0;
    var wrong = [];
    for (var n = 0; n < 100000; ++n) {
        var text = pick(schemes);
        for (var l = below(3); l >= 0; --l)
            text += pick(labels) + (l > 0 ? '.' : '');
        if (below(10) === 0)
            text += pick([':80', ':8080', ':', '@a']);
        for (var s = below(4); s >= 0; --s)
            text += '/' + pick(segments);
        if (below(2) === 0)
            text += '?' + run(6);
        if (below(3) === 0)
            text += '#' + run(6);
        if (!re.test(text))
            continue;
        ++matched;
        link.setAttribute('href', text);
        if (link.href !== text && wrong.length < 10)
            wrong.push(text + ' -> ' + link.href);
    }
    return JSON.stringify({ matched: matched, wrong: wrong });
})(PATTERN)
)JS");
    const QString pattern = scriptLiteral(anchortrawler::engine::canonicalAddressPattern());
    // replace() is used instead of arg() because the script holds text such as '%41', which arg()
    // would take for a marker. It is case-sensitive, so the parameter named pattern stays
    // untouched. The limit of 60 seconds allows for 100000 rounds.
    const QJsonObject result =
        QJsonDocument::fromJson(
            m_fixture->evaluate(QString(script).replace(QStringLiteral("PATTERN"), pattern), 60000)
                .toString()
                .toUtf8())
            .object();
    // If no JSON came back, the missing value would also read as an empty array and pass here; the
    // count of matches below would then read as 0 and fail.
    QCOMPARE(result.value(QStringLiteral("wrong")).toArray(), QJsonArray());
    // The pieces are chosen so that a good share of the addresses reach the engine's check.
    QVERIFY2(result.value(QStringLiteral("matched")).toInt() > 3000,
             qPrintable(QString::number(result.value(QStringLiteral("matched")).toInt())));
}

ANCHORTRAWLER_QTEST_MAIN(tst_AddressReading)
#include "tst_AddressReading.moc"
