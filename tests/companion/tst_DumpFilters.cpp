/*
 * Runs the dump program with its filter options on fixed pages from a local server and compares
 * what it prints, line by line and in order. The pages are set up once in initTestCase(), and the
 * rows name expected lines as bare paths that url() turns into addresses when they are compared.
 * Filters are tested on one page, over several pages of a run and in a crawl, and last come
 * arguments the program must refuse before it prints anything.
 */
#include "DumpChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// Addresses that differ only by their fragment, the same one twice, extensions in any case and
// before a query, another host, a scheme without one, an image, and a frame that repeats one.
const QByteArray kFilterPage = R"(<!DOCTYPE html>
<html><head><title>filters</title></head>
<body>
<a href="/doc.html#one">1</a>
<a href="/doc.html#two">2</a>
<a href="/doc.html">3</a>
<a href="/pic.JPG?size=2">4</a>
<img src="/photo.png">
<a href="{{OTHER_HOST}}/away.png">5</a>
<a href="mailto:someone@example.org">6</a>
<a href="/doc.html#one">7</a>
<a href="/archive.tar.gz#part">8</a>
<iframe src="filter_frame.html"></iframe>
</body></html>
)";

// Repeats one address of the page around it and adds one of its own, so a filter for duplicates
// has something to drop and something to keep.
const QByteArray kFilterFrame = R"(<!DOCTYPE html>
<html><head><title>filter frame</title></head>
<body><a href="/doc.html">again</a><a href="/frame.png">frame</a></body></html>
)";

// A crawl's two pages, each with an image and a link to the other.
const QByteArray kCrawlFirst = R"(<!DOCTYPE html>
<html><head><title>crawl first</title></head>
<body><img src="/first.png"><a href="/crawl_second.html">second</a><img src="/shared.png"></body></html>
)";
// shared.png is on both pages, and the link back to the first page must not make the crawl read it
// again.
const QByteArray kCrawlSecond = R"(<!DOCTYPE html>
<html><head><title>crawl second</title></head>
<body><a href="/crawl_first.html">first</a><img src="/shared.png"><img src="/second.png"></body></html>
)";

} // namespace

class tst_DumpFilters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void filtersTrimTheLines_data();
    void filtersTrimTheLines();
    void uniqueAcrossTheRun_data();
    void uniqueAcrossTheRun();
    void crawlPrintsFilteredAndFollowsLinks_data();
    void crawlPrintsFilteredAndFollowsLinks();
    void badPatternIsAUsageError_data();
    void badPatternIsAUsageError();

private:
    // Anything with a colon counts as a full address and is left alone, which covers mailto: and
    // the other host's addresses. A path with a colon in it can't be given here.
    QString url(const QString &path) const {
        return path.contains(u':') ? path : m_server.url(path).toString();
    }
    // The same server under the name localhost, which differs from the host url() gives and so
    // counts as another one for --same-host.
    QString other(const QString &path) const { return m_server.origin(u"localhost"_s) + path; }

    TestHttpServer m_server;
};

void tst_DumpFilters::initTestCase() {
    QVERIFY(m_server.listen());
    // Fills the {{OTHER_HOST}} in the page. The origin is known only at run time, so it can't be
    // written into the text, and it is asked for after listen().
    m_server.setVariable(u"OTHER_HOST"_s, m_server.origin(u"localhost"_s));
    m_server.setHtmlRoute(u"/filters.html"_s, kFilterPage);
    m_server.setHtmlRoute(u"/filter_frame.html"_s, kFilterFrame);
    m_server.setHtmlRoute(u"/crawl_first.html"_s, kCrawlFirst);
    m_server.setHtmlRoute(u"/crawl_second.html"_s, kCrawlSecond);
}

void tst_DumpFilters::filtersTrimTheLines_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QString away = other(u"/away.png"_s);
    const QString mail = u"mailto:someone@example.org"_s;
    // The lines without a filter, in the page's order and with the repeated #one kept. The image
    // is missing because it needs --media, and the frame's links because they need --frames or
    // --all-frames.
    const QStringList all{
        u"/doc.html#one"_s, u"/doc.html#two"_s,       u"/doc.html"_s, u"/pic.JPG?size=2"_s, away, mail,
        u"/doc.html#one"_s, u"/archive.tar.gz#part"_s};
    for (const QString &engine : dumptests::dumpEngines()) {
        const auto row = [&engine](const char *name, const QStringList &arguments,
                                   const QStringList &expected) {
            QTest::addRow("%s: %s", qPrintable(engine), name) << engine << arguments << expected;
        };
        row("no filter", {}, all);
        // Only the second #one goes. Addresses that differ in the fragment are different ones, so
        // three lines for doc.html remain.
        row("unique", {u"--unique"_s},
            {u"/doc.html#one"_s, u"/doc.html#two"_s, u"/doc.html"_s, u"/pic.JPG?size=2"_s, away, mail,
             u"/archive.tar.gz#part"_s});
        // The same list as for the bare option: page is what --unique means without a value.
        row("unique=page", {u"--unique=page"_s},
            {u"/doc.html#one"_s, u"/doc.html#two"_s, u"/doc.html"_s, u"/pic.JPG?size=2"_s, away, mail,
             u"/archive.tar.gz#part"_s});
        // Dropping fragments alone removes no line, so doc.html comes four times.
        row("no fragment", {u"--no-fragment"_s},
            {u"/doc.html"_s, u"/doc.html"_s, u"/doc.html"_s, u"/pic.JPG?size=2"_s, away, mail, u"/doc.html"_s,
             u"/archive.tar.gz"_s});
        // The fragment is cut before duplicates are looked for, although the options are given the
        // other way round: eight lines become five.
        row("no fragment, then unique", {u"--unique"_s, u"--no-fragment"_s},
            {u"/doc.html"_s, u"/pic.JPG?size=2"_s, away, mail, u"/archive.tar.gz"_s});
        // Drops the localhost address, and the mail address as well, which has no host that could
        // be the same.
        row("same host", {u"--same-host"_s},
            {u"/doc.html#one"_s, u"/doc.html#two"_s, u"/doc.html"_s, u"/pic.JPG?size=2"_s, u"/doc.html#one"_s,
             u"/archive.tar.gz#part"_s});
        // An IP address is a site of its own.
        row("same site", {u"--same-site"_s},
            {u"/doc.html#one"_s, u"/doc.html#two"_s, u"/doc.html"_s, u"/pic.JPG?size=2"_s, u"/doc.html#one"_s,
             u"/archive.tar.gz#part"_s});
        row("match", {u"--match"_s, u"tar|mailto"_s}, {mail, u"/archive.tar.gz#part"_s});
        // An address needs to match just one of the patterns. The lines keep the page's order, so
        // the picture comes first though its pattern is given last.
        row("match, either of two", {u"--match"_s, u"^mailto:"_s, u"--match"_s, u"\\.JPG"_s},
            {u"/pic.JPG?size=2"_s, mail});
        // One matching pattern is enough to drop a line: "#" takes four of the eight, the second
        // pattern the picture. Its (?i) is needed, as patterns tell upper from lower case.
        row("exclude, twice", {u"--exclude"_s, u"#"_s, u"--exclude"_s, u"(?i)jpg"_s},
            {u"/doc.html"_s, away, mail});
        // "doc" keeps four lines, and "two" then takes one of them away.
        row("match and exclude", {u"--match"_s, u"doc"_s, u"--exclude"_s, u"two"_s},
            {u"/doc.html#one"_s, u"/doc.html"_s, u"/doc.html#one"_s});
        // Matched after the fragment is dropped.
        row("no fragment, then match", {u"--no-fragment"_s, u"--match"_s, u"html$"_s},
            {u"/doc.html"_s, u"/doc.html"_s, u"/doc.html"_s, u"/doc.html"_s});
        // The extension is compared without regard to case, with or without a leading dot in the
        // option, and on the path alone: "?size=2" doesn't hide the JPG.
        row("ext", {u"--ext"_s, u"jpg,.png"_s}, {u"/pic.JPG?size=2"_s, away});
        // For archive.tar.gz the extension is gz. A repeated --ext adds to the list and doesn't
        // replace it.
        row("ext of the last dot", {u"--ext"_s, u"gz"_s, u"--ext"_s, u"HTML"_s},
            {u"/doc.html#one"_s, u"/doc.html#two"_s, u"/doc.html"_s, u"/doc.html#one"_s,
             u"/archive.tar.gz#part"_s});
        // With --media the image's address stands where the image is on the page, between the
        // links before and after it.
        row("the download manager's recipe", {u"--media"_s, u"--ext"_s, u"jpg,png"_s, u"--unique"_s},
            {u"/pic.JPG?size=2"_s, u"/photo.png"_s, away});
        row("media only, same host", {u"--media-only"_s, u"--same-host"_s}, {u"/photo.png"_s});
        // The frame's links follow the page's own. Its doc.html is already printed by then, so
        // --unique leaves frame.png as the only new line.
        row("frames, unique", {u"--frames"_s, u"--unique"_s, u"--no-fragment"_s},
            {u"/doc.html"_s, u"/pic.JPG?size=2"_s, away, mail, u"/archive.tar.gz"_s, u"/frame.png"_s});
        row("all frames, ext", {u"--all-frames"_s, u"--ext"_s, u"png"_s, u"--media"_s},
            {u"/photo.png"_s, away, u"/frame.png"_s});
        row("NUL, unique", {u"-0"_s, u"--unique"_s, u"--same-host"_s},
            {u"/doc.html#one"_s, u"/doc.html#two"_s, u"/doc.html"_s, u"/pic.JPG?size=2"_s,
             u"/archive.tar.gz#part"_s});
        row("JSON, match", {u"--json"_s, u"--match"_s, u"\\.(png|JPG)"_s, u"--media"_s},
            {u"/pic.JPG?size=2"_s, u"/photo.png"_s, away});
        // The header line is no line of the page's.
        row("header, match", {u"--header"_s, u"--match"_s, u"tar"_s},
            {u"--header--"_s, u"/archive.tar.gz#part"_s});
    }
}

void tst_DumpFilters::filtersTrimTheLines() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const auto result = runDump(onEngine(engine, arguments + QStringList{url(u"/filters.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // A good run is silent on the error stream, so a stray warning fails the row even when the
    // lines are right.
    QCOMPARE(result.errorLines, QStringList{});
    QStringList lines;
    if (arguments.contains(u"-0"_s)) {
        // NUL ends each item and doesn't just separate them: "a", NUL, "b", NUL splits into "a",
        // "b" and an empty piece, which removeLast() drops below. Empty output splits into one
        // empty piece and so gives no lines.
        QVERIFY(result.output.isEmpty() || result.output.endsWith('\0'));
        for (const QByteArray &item : result.output.split('\0'))
            lines << QString::fromUtf8(item);
        lines.removeLast();
    } else if (arguments.contains(u"--json"_s)) {
        for (const QString &line : result.outputLines)
            lines << QJsonDocument::fromJson(line.toUtf8()).object().value(u"url"_s).toString();
    } else {
        lines = result.outputLines;
    }
    QStringList want;
    // The header's place is marked by an empty string, because its text is checked by its
    // beginning only.
    for (const QString &path : expected)
        want << (path == u"--header--"_s ? QString() : url(path));
    if (arguments.contains(u"--header"_s)) {
        QVERIFY2(!lines.isEmpty() && lines.front().startsWith(u"-------------- "_s),
                 qPrintable(result.description));
        // Emptied after the check so that it equals the empty string put into the expected list.
        lines.front().clear();
    }
    QCOMPARE(lines, want);
}

void tst_DumpFilters::uniqueAcrossTheRun_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// The frame's page gives only what the page before it did not; the third page, the first again, its
// header line alone.
void tst_DumpFilters::uniqueAcrossTheRun() {
    QFETCH(QString, engine);
    const QString page = url(u"/filters.html"_s);
    // Two jobs may finish the pages in any order, but an address has to stay with the first page
    // in the order of the arguments.
    const auto result =
        runDump(onEngine(engine, {u"--unique=run"_s, u"--no-fragment"_s, u"--header"_s, u"-j"_s, u"2"_s, page,
                                  url(u"/filter_frame.html"_s), page}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QStringList lines = result.outputLines;
    // Must hold before the fixed positions below are used. Headers stand at 0, 6 and 8: five lines
    // for the first page, one for the frame's page, none for the third.
    QCOMPARE(lines.size(), 9);
    for (const int header : {0, 6, 8}) {
        QVERIFY2(lines[header].startsWith(u"-------------- "_s), qPrintable(result.description));
        lines[header].clear();
    }
    QCOMPARE(lines, (QStringList{QString(), url(u"/doc.html"_s), url(u"/pic.JPG?size=2"_s),
                                 other(u"/away.png"_s), u"mailto:someone@example.org"_s,
                                 url(u"/archive.tar.gz"_s), QString(), url(u"/frame.png"_s), QString()}));
}

void tst_DumpFilters::crawlPrintsFilteredAndFollowsLinks_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// The crawl follows the link the filters keep out of its output, and none of the images, which would
// fail as pages; across the run each image is printed once.
void tst_DumpFilters::crawlPrintsFilteredAndFollowsLinks() {
    QFETCH(QString, engine);
    // --ext png keeps both .html links out of the output, so second.png can appear only if the
    // link to the second page was followed regardless. shared.png comes from the first page and is
    // dropped on the second.
    const auto result =
        runDump(onEngine(engine, {u"--crawl"_s, u"--depth"_s, u"1"_s, u"--media"_s, u"--ext"_s, u"png"_s,
                                  u"--unique=run"_s, url(u"/crawl_first.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.errorLines, QStringList{});
    QCOMPARE(result.outputLines,
             (QStringList{url(u"/first.png"_s), url(u"/shared.png"_s), url(u"/second.png"_s)}));
}

// No engine column: the arguments are wrong whichever engine would be used.
void tst_DumpFilters::badPatternIsAUsageError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // The first pattern is valid, so the message has to name the one that is not, instead of just
    // the first.
    QTest::addRow("match") << QStringList{u"--match"_s, u"ok"_s, u"--match"_s, u"(unclosed"_s}
                           << u"--match: the pattern \"(unclosed\" is invalid"_s;
    QTest::addRow("exclude") << QStringList{u"--exclude"_s, u"a[b"_s}
                             << u"--exclude: the pattern \"a[b\" is invalid"_s;
    // Two commas in a row leave an empty extension between them, which is refused and not skipped.
    QTest::addRow("empty extension") << QStringList{u"--ext"_s, u"jpg,,png"_s} << u"--ext takes extensions"_s;
    QTest::addRow("unique's scope") << QStringList{u"--unique=site"_s}
                                    << u"--unique takes no value, page or run"_s;
    QTest::addRow("media twice") << QStringList{u"--media"_s, u"--media-only"_s}
                                 << u"--media and --media-only exclude each other"_s;
}

void tst_DumpFilters::badPatternIsAUsageError() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const auto result = runDump(arguments + QStringList{url(u"/filters.html"_s)});
    QCOMPARE(result.exitCode, 2);
    // The raw bytes are compared, so not even an empty line may be printed.
    QCOMPARE(result.output, QByteArray());
    // Only the start of the first error line is fixed; whatever follows, such as the reason a
    // pattern is invalid, may differ. The check for an empty list comes first because front()
    // needs an element.
    QVERIFY2(!result.errorLines.isEmpty() &&
                 result.errorLines.front().startsWith(u"anchortrawler-dump: "_s + named),
             qPrintable(result.description));
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpFilters)
#include "tst_DumpFilters.moc"
