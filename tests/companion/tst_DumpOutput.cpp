/*
 * Runs the companion program through runDump, once for each engine and case, and compares its
 * output, error lines and exit code with the links that known pages hold. Two local HTTP servers
 * supply the pages; they differ in port, so a frame from the second is of another origin. They
 * must be listening before any row is built, because the _data functions put their addresses into
 * the expected lines. Each _data function fills the rows that the slot of the same name fetches.
 * One test also drives the window itself and holds its list against the companion's output for the
 * same page.
 */
#include "DumpChild.h"
#include "shell/browser/TWebBrowser.h"
#include "shell/window/Unit1.h"
#include "support/ClosedPort.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace Qt::Literals::StringLiterals;
#include <memory>

using namespace anchortrawler;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// Frames of every kind the window's walk cannot enter, each before a frame that it can.
const QByteArray kMixedFramesPage = R"(<!DOCTYPE html>
<html><head><title>mixed</title></head>
<body>
<a href="/top-link.html">top</a>
<iframe src="{{OTHER_ORIGIN}}/frame_b.html"></iframe>
<iframe src="frame_a.html"></iframe>
<iframe sandbox src="nested_b.html"></iframe>
<iframe src="data:text/html,<a href='http://data.example.invalid/x'>x</a>"></iframe>
<iframe srcdoc="<a href='http://srcdoc.example.invalid/y'>y</a>"></iframe>
</body></html>
)";

// A link that a script adds a while after the load.
const QByteArray kLateLinkPage = R"(<!DOCTYPE html>
<html><head><title>late</title></head>
<body><a href="/early.html">early</a>
<script>
window.addEventListener('load', function () {
    setTimeout(function () {
        var late = document.createElement('a');
        late.href = '/late.html';
        document.body.appendChild(late);
    }, 1500);
});
</script>
</body></html>
)";

// Each document writes a link that names how its root element is displayed, as it is parsed; a lazy
// frame stands far below the first screen.
const QByteArray kRenderProbePage = R"(<!DOCTYPE html>
<html><head><title>probe</title></head>
<body>
<script>document.write('<a href="/root-' + getComputedStyle(document.documentElement).display + '.html">root</a>');</script>
<iframe src="{{OTHER_ORIGIN}}/render_probe_frame.html"></iframe>
<div style="height: 30000px"></div>
<iframe loading="lazy" src="frame_a.html"></iframe>
</body></html>
)";

// The link is relative to the root, so it resolves against whichever server sent the document.
// Served by the second server, it cannot be mistaken for the link that the top page writes with
// the same path.
const QByteArray kRenderProbeFrame = R"(<!DOCTYPE html>
<html><head><title>probe frame</title></head>
<body>
<script>document.write('<a href="/root-' + getComputedStyle(document.documentElement).display + '.html">root</a>');</script>
</body></html>
)";

// Links that between them carry every detail a link can have: a download attribute, a shadow tree.
const QByteArray kEveryDetailPage = R"(<!DOCTYPE html>
<html><head><title>details</title></head>
<body>
<a href="/plain.html">plain</a>
<a href="/file.bin" download="file.bin" rel="nofollow" title="a file">file</a>
<div id="host"></div>
<script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<a href="/shadow.html">shadow</a>';</script>
</body></html>
)";

// A media address with every field, and one in a shadow tree.
const QByteArray kEveryMediaDetailPage = R"(<!DOCTYPE html>
<html><head><title>media details</title></head>
<body>
<img srcset="/wide.png 2x" alt="a picture">
<div id="host"></div>
<script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<video poster="/p.jpg"></video>';</script>
</body></html>
)";

// A frame whose server does not answer holds the engine's error page, before a frame that loads.
const QByteArray kDeadFramePage = R"(<!DOCTYPE html>
<html><head><title>dead frame</title></head>
<body>
<a href="/top-link.html">top</a>
<iframe src="{{CLOSED_ORIGIN}}/gone.html"></iframe>
<iframe src="frame_a.html"></iframe>
</body></html>
)";

} // namespace

// QtTest finds the private slots through the meta-object: initTestCase runs once before the
// others, and a slot ending in _data supplies the rows of the slot it is named after. The servers
// are members, so they go on answering until the last row has run.
class tst_DumpOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void outputModes_data();
    void outputModes();
    void headerLineLeadsEachPage_data();
    void headerLineLeadsEachPage();
    void jsonNamesEachLinksFrame_data();
    void jsonNamesEachLinksFrame();
    void helpListsTheFieldsAJsonRunPrints_data();
    void helpListsTheFieldsAJsonRunPrints();
    void settleWaitsForScriptAddedLinks_data();
    void settleWaitsForScriptAddedLinks();
    void sameLinesAsTheWindow_data();
    void sameLinesAsTheWindow();
    void framesWalkEndsWhereAllFramesGoesOn_data();
    void framesWalkEndsWhereAllFramesGoesOn();
    void documentsAreLaidOutOrNot_data();
    void documentsAreLaidOutOrNot();

private:
    // Full addresses as text, because the program's lines are compared as strings and hold
    // absolute addresses even where the page wrote a relative one.
    QString url(const QString &path) const { return m_server.url(path).toString(); }
    QString otherUrl(const QString &path) const { return m_other.url(path).toString(); }

    // The server for the pages under test. Its variables fill the {{...}} placeholders in the
    // pages registered with it.
    TestHttpServer m_server;
    TestHttpServer m_other; // another origin: another port
};

// Both servers have to listen before an origin is read from them, since the origin contains the
// port. A failed QVERIFY here makes QtTest skip the test slots, so none runs against a server that
// is not there.
void tst_DumpOutput::initTestCase() {
    QVERIFY(m_server.listen());
    QVERIFY(m_other.listen());
    m_server.setVariable(QStringLiteral("OTHER_ORIGIN"), m_other.origin());
    m_server.setHtmlRoute(QStringLiteral("/mixed.html"), kMixedFramesPage);
    m_server.setHtmlRoute(QStringLiteral("/late.html"), kLateLinkPage);
    m_server.setHtmlRoute(QStringLiteral("/render_probe.html"), kRenderProbePage);
    m_server.setHtmlRoute(QStringLiteral("/every_detail.html"), kEveryDetailPage);
    m_server.setHtmlRoute(QStringLiteral("/every_media_detail.html"), kEveryMediaDetailPage);
    // An origin at which nothing answers. The frame that points to it fails to load while the page
    // around it loads normally.
    m_server.setVariable(QStringLiteral("CLOSED_ORIGIN"), testsupport::closedPortOrigin());
    m_server.setHtmlRoute(QStringLiteral("/dead_frame.html"), kDeadFramePage);
    // Registered with the second server, not the first: the probe frame has to be of another
    // origin to show that the layout setting reaches such frames too.
    m_other.setHtmlRoute(QStringLiteral("/render_probe_frame.html"), kRenderProbeFrame);
}

// Twelve cases for each engine. The separator is a column of its own because the test compares raw
// bytes, not split lines.
void tst_DumpOutput::outputModes_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("separator");
    for (const QString &engine : dumptests::dumpEngines()) {

        // Document order, depth first: the links of a frame's inner frames come before those of
        // its next sibling. So a1 and a2, which lie inside a, precede b.
        const QStringList nested = {url(u"/top-link.html"_s), url(u"/a-link.html"_s), url(u"/a1-link.html"_s),
                                    url(u"/a2-link.html"_s), url(u"/b-link.html"_s)};
        // The frameset document has no links of its own. Without a frame option the expected
        // output is therefore empty, and the run still has to succeed; with --frames or
        // --all-frames it is these three.
        const QStringList frameset = {url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s)};
        const QStringList tampered = {url(u"/real-one.html"_s), url(u"/real-two.html"_s)};
        QTest::addRow("%s: top document", qPrintable(engine))
            << engine << QStringList{} << u"/nested_top.html"_s << QStringList{url(u"/top-link.html"_s)}
            << QByteArray("\n");
        QTest::addRow("%s: frames", qPrintable(engine))
            << engine << QStringList{u"--frames"_s} << u"/nested_top.html"_s << nested << QByteArray("\n");
        QTest::addRow("%s: all frames", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s} << u"/nested_top.html"_s << nested
            << QByteArray("\n");
        QTest::addRow("%s: frameset, top document", qPrintable(engine))
            << engine << QStringList{} << u"/frameset.html"_s << QStringList{} << QByteArray("\n");
        QTest::addRow("%s: frameset, frames", qPrintable(engine))
            << engine << QStringList{u"--frames"_s} << u"/frameset.html"_s << frameset << QByteArray("\n");
        QTest::addRow("%s: frameset, all frames", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s} << u"/frameset.html"_s << frameset
            << QByteArray("\n");
        // The separator is built from a length and a character, because QByteArray("\0") would
        // stop at the terminator and be empty. The short -0 here and the long --null in the
        // schemes row expect the same byte.
        QTest::addRow("%s: null", qPrintable(engine))
            << engine << QStringList{u"--frames"_s, u"-0"_s} << u"/nested_top.html"_s << nested
            << QByteArray(1, '\0');
        // A repeated address is printed each time it occurs and in its place: same.html makes
        // three of the four lines, with other.html between the second and the third.
        QTest::addRow("%s: duplicates kept", qPrintable(engine))
            << engine << QStringList{} << u"/duplicates.html"_s
            << QStringList{url(u"/same.html"_s), url(u"/same.html"_s), url(u"/other.html"_s),
                           url(u"/same.html"_s)}
            << QByteArray("\n");
        QTest::addRow("%s: schemes as written", qPrintable(engine))
            << engine << QStringList{u"--null"_s} << u"/schemes.html"_s
            << QStringList{u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=file"_s,
                           u"ftp://ftp.example.invalid/pub/file.txt"_s, u"javascript:void(0)"_s,
                           u"mailto:someone@example.invalid"_s}
            << QByteArray(1, '\0');
        // The same two links are expected from all three ways of reading, so none of them may
        // lose, add or alter a line on this page.
        QTest::addRow("%s: tampering, top document", qPrintable(engine))
            << engine << QStringList{} << u"/tamper.html"_s << tampered << QByteArray("\n");
        QTest::addRow("%s: tampering, frames", qPrintable(engine))
            << engine << QStringList{u"--frames"_s} << u"/tamper.html"_s << tampered << QByteArray("\n");
        QTest::addRow("%s: tampering, all frames", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s} << u"/tamper.html"_s << tampered << QByteArray("\n");
    }
}

// Compares the whole output byte for byte, so a missing last separator or a stray blank line fails
// the test, which a comparison of split lines could hide.
void tst_DumpOutput::outputModes() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, page);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, separator);

    // The page's address goes last, after the options. The append changes only this slot's fetched
    // copy of the arguments, not the row.
    const auto result = runDump(onEngine(engine, arguments << url(page)));
    QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.description));
    // The separator follows every line, the last included: lines A and B with a newline give
    // "A\nB\n". A row without lines expects no bytes at all, not a single separator.
    QByteArray expected;
    for (const QString &line : lines)
        expected += line.toUtf8() + separator;
    QCOMPARE(result.output, expected);
    QCOMPARE(result.errorLines, QStringList{});
}

void tst_DumpOutput::headerLineLeadsEachPage_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// Gives two pages to one run. --frames is needed for the second, whose links all lie inside its
// frames.
void tst_DumpOutput::headerLineLeadsEachPage() {
    QFETCH(QString, engine);
    const auto result = runDump(
        onEngine(engine, {u"--header"_s, u"--frames"_s, url(u"/frame_a.html"_s), url(u"/frameset.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // One header and two links, then one header and three links: seven lines. The headers are at 0
    // and 3, the links at 1 to 2 and 4 to 6. The count is checked first because the indexing below
    // would run past the end of a shorter list.
    QCOMPARE(result.outputLines.size(), 1 + 2 + 1 + 3);
    QVERIFY(faults::isRunHeader(result.outputLines[0]));
    QCOMPARE(result.outputLines.mid(1, 2), (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
    QVERIFY(faults::isRunHeader(result.outputLines[3]));
    QCOMPARE(result.outputLines.mid(4),
             (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s)}));
}

// Both ways of reading frames are held to one list of expected lines, so they must number the
// frames alike.
void tst_DumpOutput::jsonNamesEachLinksFrame_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("mode");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: frames", qPrintable(engine)) << engine << u"--frames"_s;
        QTest::addRow("%s: all frames", qPrintable(engine)) << engine << u"--all-frames"_s;
    }
}

void tst_DumpOutput::jsonNamesEachLinksFrame() {
    QFETCH(QString, engine);
    QFETCH(QString, mode);
    const auto result = runDump(onEngine(engine, {u"--json"_s, mode, url(u"/nested_top.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // The frame field is a path of zero-based positions from the top document down. An empty path
    // is the top document itself, {1} its second frame, and {0, 1} the second frame inside its
    // first.
    struct Expected {
        QString url;
        QList<int> frame;
        QString frameUrl;
    };
    const QList<Expected> expected = {{url(u"/top-link.html"_s), {}, url(u"/nested_top.html"_s)},
                                      {url(u"/a-link.html"_s), {0}, url(u"/nested_a.html"_s)},
                                      {url(u"/a1-link.html"_s), {0, 0}, url(u"/nested_a1.html"_s)},
                                      {url(u"/a2-link.html"_s), {0, 1}, url(u"/nested_a2.html"_s)},
                                      {url(u"/b-link.html"_s), {1}, url(u"/nested_b.html"_s)}};
    // Checked before the loop, which indexes the output by the position of the expected line.
    QCOMPARE(result.outputLines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QJsonParseError error;
        // Each line is parsed on its own, as a complete JSON document. A parse failure yields an
        // empty object, so the error is checked before the fields; the message then shows the line
        // itself rather than an empty field.
        const QJsonObject line = QJsonDocument::fromJson(result.outputLines[i].toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(result.outputLines[i]));
        QCOMPARE(line.value(u"url"_s).toString(), expected[i].url);
        // The page field stays the address given on the command line for each link, however deep
        // its frame; only frameUrl follows the document that holds the link.
        QCOMPARE(line.value(u"page"_s).toString(), url(u"/nested_top.html"_s));
        QList<int> frame;
        for (const QJsonValue &index : line.value(u"frame"_s).toArray())
            frame << index.toInt();
        QCOMPARE(frame, expected[i].frame);
        QCOMPARE(line.value(u"frameUrl"_s).toString(), expected[i].frameUrl);
    }
}

void tst_DumpOutput::helpListsTheFieldsAJsonRunPrints_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// Keeps the help text and the real output in step: the fields listed for --json must be exactly
// those that the runs print. A new field therefore needs an entry in the help and, if only some
// runs print it, in one of the sets below.
void tst_DumpOutput::helpListsTheFieldsAJsonRunPrints() {
    QFETCH(QString, engine);
    const auto help = runDump({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    QStringList listed;
    for (const QString &line : help.outputLines) {
        // Takes the last pair of parentheses on the option's line, which must close the line. A
        // line ending in "(url, page, frame)" would give three names. Rewording the help so that
        // the list is wrapped or followed by more text leaves nothing to match, and the check
        // below fails with the whole help as its message.
        const QRegularExpressionMatch json =
            QRegularExpression(u"^  --json +.*\\(([^()]*)\\)$"_s).match(line);
        if (json.hasMatch())
            listed = json.captured(1).split(u", "_s);
    }
    QVERIFY2(!listed.isEmpty(), help.output.constData());

    // A crawl's lines also say where it found the page; only they. A media address's say what it is
    // instead of what a link says.
    const QSet<QString> crawlOnly{u"depth"_s, u"from"_s};
    const QSet<QString> mediaOnly{u"attribute"_s, u"descriptor"_s, u"alt"_s};
    const QSet<QString> linksOnly{u"text"_s, u"rel"_s, u"title"_s, u"download"_s};
    // Run 0 reads a page of links, run 1 reads the same page as a crawl, and run 2 reads media
    // addresses. Together they cover each of the three sets of fields above.
    for (const int run : {0, 1, 2}) {
        const bool crawl = run == 1;
        const bool media = run == 2;
        // --shadow is needed for the link or video that the page's script puts in a shadow tree;
        // without it the counts below would not be reached.
        QStringList arguments{u"--json"_s, u"--shadow"_s,
                              url(media ? u"/every_media_detail.html"_s : u"/every_detail.html"_s)};
        // Depth 0 keeps the crawl to the given page, so it prints the same three links as the
        // plain run and differs only in its fields.
        if (crawl)
            arguments = QStringList{u"--crawl"_s, u"--depth"_s, u"0"_s} + arguments;
        if (media)
            arguments.prepend(u"--media-only"_s);
        const auto result = runDump(onEngine(engine, arguments));
        QVERIFY2(result.exitCode == 0, qPrintable(result.description));
        QCOMPARE(result.outputLines.size(), media ? 2 : 3);
        // Gathered over all lines of the run, since one line need not carry every field: only one
        // link on the page has a download attribute, and only one lies in a shadow tree.
        QSet<QString> printed;
        for (const QString &line : result.outputLines) {
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            for (const QString &key : object.keys())
                printed.insert(key);
        }
        QSet<QString> expected(listed.begin(), listed.end());
        // A name listed twice in the help would vanish in the set, so the sizes are compared
        // before anything is taken out.
        QCOMPARE(expected.size(), listed.size());
        if (!crawl)
            expected.subtract(crawlOnly);
        // A media run drops the link fields and the other two drop the media fields. The crawl is
        // the one run that still expects depth and from.
        expected.subtract(media ? linksOnly : mediaOnly);
        QCOMPARE(printed, expected);
    }
}

// The page adds its second link 1500 ms after the load. A settle time of 3000 ms leaves as much
// again for a slow machine, while the plain run has to read before the link appears. Changing
// either delay means keeping the settle time well above the script's.
void tst_DumpOutput::settleWaitsForScriptAddedLinks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: read at the load", qPrintable(engine))
            << engine << QStringList{} << QStringList{url(u"/early.html"_s)};
        QTest::addRow("%s: settled", qPrintable(engine))
            << engine << QStringList{u"--settle"_s, u"3000"_s}
            << QStringList{url(u"/early.html"_s), url(u"/late.html"_s)};
        QTest::addRow("%s: settled, all frames", qPrintable(engine))
            << engine << QStringList{u"--settle"_s, u"3000"_s, u"--all-frames"_s}
            << QStringList{url(u"/early.html"_s), url(u"/late.html"_s)};
    }
}

// The order matters as well: the script appends its link at the end of the body, so it must come
// second.
void tst_DumpOutput::settleWaitsForScriptAddedLinks() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    const auto result = runDump(onEngine(engine, arguments << url(u"/late.html"_s)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.outputLines, lines);
}

// The links and frames columns are the counts loadPage is given for the top document alone. The
// nested page thus has 1 and 2, although two more frames lie inside its first. A frame that fails
// to load still counts, hence 2 for the page with the dead frame.
void tst_DumpOutput::sameLinesAsTheWindow_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("frames");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: page of links", qPrintable(engine)) << engine << u"/schemes.html"_s << 4 << 0;
        QTest::addRow("%s: duplicates", qPrintable(engine)) << engine << u"/duplicates.html"_s << 4 << 0;
        QTest::addRow("%s: nested frames", qPrintable(engine)) << engine << u"/nested_top.html"_s << 1 << 2;
        QTest::addRow("%s: frameset", qPrintable(engine)) << engine << u"/frameset.html"_s << 0 << 2;
        QTest::addRow("%s: other origin", qPrintable(engine)) << engine << u"/cross_origin.html"_s << 1 << 3;
        QTest::addRow("%s: a frame whose server does not answer", qPrintable(engine))
            << engine << u"/dead_frame.html"_s << 1 << 2;
    }
}

// The window's two buttons and the companion on the same page give the same lines.
void tst_DumpOutput::sameLinesAsTheWindow() {
    QFETCH(QString, engine);
    QFETCH(QString, page);
    QFETCH(int, links);
    QFETCH(int, frames);

    // Created before the form and read after the form is gone, so that a message box from any step
    // in between makes the test fail.
    faults::BoxRecorder boxes;
    // The flag is shared by the whole process, so the row before may have left it set. Cleared
    // here, it cannot pass for the load of this row's page.
    shell::PageLoaded = false;
    auto form = std::make_unique<shell::TForm1>();
    form->show();
    QVERIFY(faults::loadPage(*form, url(page), links, frames));
    // The companion reads once the frames have loaded as well; so does the window here.
    QVERIFY(QTest::qWaitFor([&form] { return !form->WebBrowser1->view()->page()->isLoading(); }, 30000));
    faults::clickGetLinks(*form);
    // As a further completed navigation would: the run consumed the loaded state.
    shell::PageLoaded = true;
    faults::clickGetFrameLinks(*form);
    // Copied out before the form is destroyed, since the list belongs to it. The window is gone by
    // the time the companion runs.
    const QStringList list = faults::listLines(*form);
    form.reset();
    QCOMPARE(boxes.texts(), QStringList{});

    // Two runs, each under its header line.
    QVERIFY(!list.isEmpty() && faults::isRunHeader(list.first()));
    // Finds the header of the second run, starting at 1 because the first header is at 0. For
    // header, a, header, a, b it stops at 2, which gives the window's links as a and its frame
    // links as a, b. For the frameset, whose first run has no links, it stops at once at 1 and the
    // first part is empty.
    qsizetype second = 1;
    while (second < list.size() && !faults::isRunHeader(list[second]))
        ++second;
    QVERIFY(second < list.size());
    const QStringList windowLinks = list.mid(1, second - 1);
    const QStringList windowFrameLinks = list.mid(second + 1);

    // The first button corresponds to a run without frame options, the second to --frames. The
    // error lines are not compared here, because a walk that ends early reports it there;
    // framesWalkEndsWhereAllFramesGoesOn checks that report.
    const auto top = runDump(onEngine(engine, {url(page)}));
    QVERIFY2(top.exitCode == 0, qPrintable(top.description));
    QCOMPARE(top.outputLines, windowLinks);
    const auto walk = runDump(onEngine(engine, {u"--frames"_s, url(page)}));
    QVERIFY2(walk.exitCode == 0, qPrintable(walk.description));
    QCOMPARE(walk.outputLines, windowFrameLinks);
}

// The walk does not skip a frame it cannot enter, it ends there. What follows is missing from its
// lines even if the walk could have read it, as b-link.html in the first case and frame_a.html in
// the other two. The walkEnd column is the path of that frame as the message prints it, counted
// from zero.
void tst_DumpOutput::framesWalkEndsWhereAllFramesGoesOn_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("walked");
    QTest::addColumn<QString>("walkEnd");
    QTest::addColumn<QStringList>("all");
    for (const QString &engine : dumptests::dumpEngines()) {

        const QStringList frameA = {url(u"/a-1.html"_s), url(u"/a-2.html"_s)};
        QTest::addRow("%s: other origin after same origin", qPrintable(engine))
            << engine << u"/cross_origin.html"_s << (QStringList{url(u"/top-link.html"_s)} << frameA)
            << u"[1]"_s
            << (QStringList{url(u"/top-link.html"_s)} << frameA << otherUrl(u"/b-1.html"_s)
                                                      << url(u"/b-link.html"_s));
        // The links of all five frames follow in the order in which the frames stand in the page.
        // The sandboxed frame's link still has the first server's address, because the sandbox
        // changes the document's origin but not its address.
        QTest::addRow("%s: other origin first, sandboxed, data and srcdoc frames", qPrintable(engine))
            << engine << u"/mixed.html"_s << QStringList{url(u"/top-link.html"_s)} << u"[0]"_s
            << (QStringList{url(u"/top-link.html"_s), otherUrl(u"/b-1.html"_s)}
                << frameA << url(u"/b-link.html"_s) << u"http://data.example.invalid/x"_s
                << u"http://srcdoc.example.invalid/y"_s);
        // The engine's error page is not the page's: none of its own links is the page's.
        QTest::addRow("%s: a frame whose server does not answer", qPrintable(engine))
            << engine << u"/dead_frame.html"_s << QStringList{url(u"/top-link.html"_s)} << u"[0]"_s
            << (QStringList{url(u"/top-link.html"_s)} << frameA);
    }
}

// Runs the same page both ways: --frames has to stop at the named frame and say so, --all-frames
// has to read the rest without a word.
void tst_DumpOutput::framesWalkEndsWhereAllFramesGoesOn() {
    QFETCH(QString, engine);
    QFETCH(QString, page);
    QFETCH(QStringList, walked);
    QFETCH(QString, walkEnd);
    QFETCH(QStringList, all);

    const auto walk = runDump(onEngine(engine, {u"--frames"_s, url(page)}));
    QVERIFY2(walk.exitCode == 0, qPrintable(walk.description));
    QCOMPARE(walk.outputLines, walked);
    // One line says where the walk ended and what reads on; it is no failure.
    QCOMPARE(walk.errorLines.size(), 1);
    // Only the parts that a user needs are fixed: the program and page at the start, the frame,
    // and the option that reads further. The rest of the wording can change without touching this
    // test.
    QVERIFY2(walk.errorLines[0].startsWith(u"anchortrawler-dump: "_s + url(page) + u": "_s) &&
                 walk.errorLines[0].contains(u"frame "_s + walkEnd) &&
                 walk.errorLines[0].contains(u"--all-frames"_s),
             qPrintable(walk.errorLines[0]));

    const auto everything = runDump(onEngine(engine, {u"--all-frames"_s, url(page)}));
    QVERIFY2(everything.exitCode == 0, qPrintable(everything.description));
    QCOMPARE(everything.outputLines, all);
    // Holds for the dead frame too: a frame that did not load is passed over and is not reported
    // as an error.
    QCOMPARE(everything.errorLines, QStringList{});
}

// Every document of a page is laid out, or none with --no-layout, frames of other origins included,
// and a lazy frame below the first screen is loaded and read all the same.
void tst_DumpOutput::documentsAreLaidOutOrNot_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rootDisplay");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: laid out", qPrintable(engine)) << engine << QStringList() << u"block"_s;
        QTest::addRow("%s: no layout", qPrintable(engine))
            << engine << QStringList{u"--no-layout"_s} << u"none"_s;
    }
}

// Each probe document writes its root element's computed display into a link while it is parsed,
// so the output itself shows whether layout was on: /root-block.html or /root-none.html.
void tst_DumpOutput::documentsAreLaidOutOrNot() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, rootDisplay);
    const auto result =
        runDump(onEngine(engine, arguments << u"--all-frames"_s << url(u"/render_probe.html"_s)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    const QString root = u"/root-%1.html"_s.arg(rootDisplay);
    // The first two lines have the same path on different servers, one for each probe document.
    // The last two come from the lazy frame, which stands 30000 pixels down and which a browser
    // may leave unloaded until it is scrolled near.
    QCOMPARE(result.outputLines,
             (QStringList{url(root), otherUrl(root), url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
    QCOMPARE(result.errorLines, QStringList{});
}

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class.
ANCHORTRAWLER_QTEST_MAIN(tst_DumpOutput)
#include "tst_DumpOutput.moc"
