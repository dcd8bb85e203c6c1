/*
 * Runs the dump program as a child process against pages from two local HTTP servers and compares
 * its exit code, output lines and error lines with what each page should give. The pages are
 * constants whose double-brace placeholders are filled from the server's variables or by the
 * set-up code. The set-up starts both servers and registers the pages, and it has to come first,
 * because the data functions already put server addresses into their rows. Each test then takes a
 * row, builds the argument list for an engine, runs the child and compares the lines in order, so
 * a missing, doubled or misplaced link fails it.
 */
#include "DumpChild.h"
#include "SiteIsolatingShell.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// Links with nested markup, line breaks and no text, each attribute the JSON names, an image map's
// area, and a frame of such links.
const QByteArray kDetailsPage = R"(<!DOCTYPE html>
<html><head><title>details</title></head>
<body>
<a href="/nested" rel="nofollow noopener" title="The title">  Hello <b>bold</b>
   <span>world</span>	</a>
<a href="/empty"></a>
<a href="/download" download>file</a>
<a href="/named" download="name.txt" title="">named <img alt="picture" src="data:,"> file</a>
<map name="m"><area href="/area" alt=" An
 area " shape="rect" coords="0,0,1,1"></map>
<a href="/long">{{LONG}}</a>
<iframe src="details_frame.html"></iframe>
</body></html>
)";

// The link's text is broken over two lines inside nested markup, so it has to come out as "in
// frame". The stuck-frame test also dumps this page by itself as its second address: its one link
// shows that the run went on.
const QByteArray kDetailsFrame = R"(<!DOCTYPE html>
<html><head><title>details frame</title></head>
<body><a href="/in-frame" rel="next"><em>in</em>
frame</a></body></html>
)";

// Custom elements with open and closed shadow roots nested two deep, inside a frame (from
// `frameOrigin`, empty for the page's own), one light link slotted into a shadow tree.
QByteArray shadowTop(const char *title, const char *frameOrigin) {
    // Two kinds of placeholder meet here: those between @ signs are filled below when the constant
    // is built, while a double-brace one that comes in with `frameOrigin` stays in the text for
    // the server.
    QByteArray page = R"(<!DOCTYPE html>
<html><head><title>@TITLE@</title></head>
<body>
<a href="/top-first">top first</a>
<iframe src="@FRAME_ORIGIN@shadow_frame.html"></iframe>
<a href="/top-last">top last</a>
</body></html>
)";
    // `frameOrigin` must bring its own trailing slash: "{{OTHER_SITE}}/" gives
    // "{{OTHER_SITE}}/shadow_frame.html", and an empty one leaves the relative
    // "shadow_frame.html", which loads from the page's own origin.
    return page.replace("@TITLE@", title).replace("@FRAME_ORIGIN@", frameOrigin);
}
// The same-origin form, whose frame the top document may enter.
const QByteArray kShadowTop = shadowTop("shadow top", "");
// The same frame from another site (so in a renderer process of its own on chromium) and from
// another origin of the same site (in the top frame's process, where the top frame may not enter it).
const QByteArray kShadowCrossSite = shadowTop("shadow cross site", "{{OTHER_SITE}}/");
// The frame file has to be routed on the second server too, since that is where this address
// leads.
const QByteArray kShadowCrossOrigin = shadowTop("shadow cross origin", "{{OTHER_ORIGIN}}/");

// The custom elements stand in the markup before the script defines them, so each `define`
// upgrades the element already there and its constructor attaches the tree. /f-deep-open sits in
// an open tree, but that tree's host is inside the closed one of x-vault, so a reader that cannot
// enter closed trees misses it as well as /f-closed.
const QByteArray kShadowFrame = R"(<!DOCTYPE html>
<html><head><title>shadow frame</title></head>
<body>
<a href="/f-before">before</a>
<x-outer><a href="/f-slotted" slot="s">slotted</a></x-outer>
<x-vault></x-vault>
<a href="/f-after">after</a>
<script>
function define(name, mode, html) {
    customElements.define(name, class extends HTMLElement {
        constructor() {
            super();
            this.attachShadow({ mode: mode }).innerHTML = html;
        }
    });
}
define('x-inner', 'closed', '<a href="/f-closed">closed</a>');
define('x-leaf', 'open', '<a href="/f-deep-open">deep <b>open</b></a>');
define('x-outer', 'open', '<a href="/f-open">open</a><slot name="s"></slot><x-inner></x-inner><a href="/f-open-after">open after</a>');
define('x-vault', 'closed', '<p><x-leaf></x-leaf></p>');
</script>
</body></html>
)";

// Frames of light links beside a frame of another origin, which holds a link in an open shadow tree
// or none: where the frames read themselves, the counts that tell whether any shadow tree holds a
// link are added up over them, each document counted once.
const QByteArray kLightFrames = R"(<!DOCTYPE html>
<html><head><title>light frames</title></head>
<body><a href="/light-1">1</a><a href="/light-2">2</a><a href="/light-3">3</a></body></html>
)";
// The host stands before the light link, so /open-shadow is expected ahead of /open-light although
// the script adds it later.
const QByteArray kOpenFrame = R"(<!DOCTYPE html>
<html><head><title>open frame</title></head>
<body><div id="host"></div><a href="/open-light">light</a>
<script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<a href="/open-shadow">shadow</a>';</script>
</body></html>
)";
// `otherFrame` names a page on the second server, while the first frame is fixed to
// light_frames.html on the page's own. With light_frames.html for both, the same three paths come
// back once from each origin.
QByteArray framesBeside(const char *title, const char *otherFrame) {
    QByteArray page = R"(<!DOCTYPE html>
<html><head><title>@TITLE@</title></head>
<body><a href="/beside-top">top</a>
<iframe src="light_frames.html"></iframe>
<iframe src="{{OTHER_ORIGIN}}/@FRAME@"></iframe>
</body></html>
)";
    return page.replace("@TITLE@", title).replace("@FRAME@", otherFrame);
}

// A page whose script tries to hide its shadow link from the reader and to add links that are not
// in its tree.
const QByteArray kShadowTamper = R"(<!DOCTYPE html>
<html><head><title>shadow tamper</title></head>
<body>
<div id="host"></div>
<template><a href="/fake-template">in a template</a></template>
<script>
document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<a href="/real-shadow">real</a>';
var loose = document.createElement('div');
loose.attachShadow({ mode: 'open' }).innerHTML = '<a href="/fake-detached">detached</a>';
Object.defineProperty(Element.prototype, 'shadowRoot', { get: function () { return null; } });
Object.defineProperty(Document.prototype, 'links', { get: function () { return [loose]; } });
Document.prototype.createTreeWalker = function () { throw new Error('no walking'); };
TreeWalker.prototype.nextNode = function () { return null; };
Map.prototype.get = function () { return loose.shadowRoot; };
Element.prototype.getAttribute = function () { return '/fake-attribute'; };
String.prototype.replace = function () { return 'fake text'; };
</script>
</body></html>
)";

// A page that keeps adding hosts with a closed shadow tree of one link, each followed by a light link,
// while it is read: every light link a read gives must come right after its host's closed one. It
// adds one more as soon as it runs again after being held still.
const QByteArray kShadowGrowing = R"(<!DOCTYPE html>
<html><head><title>shadow growing</title></head>
<body>
<script>
var n = 0;
function add() {
    var host = document.createElement('div');
    host.attachShadow({ mode: 'closed' }).innerHTML = '<a href="/c-' + n + '">closed</a>';
    document.body.appendChild(host);
    var light = document.createElement('a');
    light.href = '/l-' + n;
    document.body.appendChild(light);
    ++n;
}
add();
setInterval(add, 0);
document.addEventListener('resume', add);
</script>
</body></html>
)";

// The relative address keeps the frame on the top document's origin, so this is the case where the
// top frame can read the growing page itself.
const QByteArray kShadowGrowingFramed = R"(<!DOCTYPE html>
<html><head><title>shadow growing framed</title></head>
<body><iframe src="shadow_growing.html"></iframe></body></html>
)";

// The growing page in a frame of another origin of the same site (in the top frame's process, where the
// top frame may not enter it) and of another site (in a process of its own).
const QByteArray kShadowGrowingOtherOrigin = R"(<!DOCTYPE html>
<html><head><title>shadow growing, other origin</title></head>
<body><iframe src="{{OTHER_ORIGIN}}/shadow_growing.html"></iframe></body></html>
)";
const QByteArray kShadowGrowingOtherSite = R"(<!DOCTYPE html>
<html><head><title>shadow growing, other site</title></head>
<body><iframe src="{{OTHER_SITE}}/shadow_growing.html"></iframe></body></html>
)";

// A frame of another site that is stuck in a script from a while after its load on (so that the
// page's load is not held), beside one of another origin that answers, with closed shadow trees.
const QByteArray kStuckFramePage = R"(<!DOCTYPE html>
<html><head><title>stuck frame</title></head>
<body>
<a href="/stuck-top-first">first</a>
<iframe src="{{OTHER_ORIGIN}}/shadow_frame.html"></iframe>
<iframe src="{{OTHER_SITE}}/stuck_frame.html"></iframe>
<a href="/stuck-top-last">last</a>
</body></html>
)";
// The loop starts 300 ms after the load event, so the load ends normally and the renderer then
// stops answering. /stuck-in-frame is in the markup from the start, yet it must be missing from
// the output.
const QByteArray kStuckFrame = R"(<!DOCTYPE html>
<html><head><title>stuck</title></head>
<body><a href="/stuck-in-frame">in frame</a>
<script>addEventListener('load', function () { setTimeout(function () { for (;;) {} }, 300); });</script>
</body></html>
)";

// The tamper page in a frame of another site.
const QByteArray kShadowTamperFramed = R"(<!DOCTYPE html>
<html><head><title>shadow tamper framed</title></head>
<body><iframe src="{{OTHER_SITE}}/shadow_tamper.html"></iframe></body></html>
)";

// A list of blocks that a scroll to its end makes grow by 50 links, up to `LIMIT`; from the network
// (`/more`, which answers slowly) when `FETCH` is true.
const QByteArray kGrowingList = R"(<!DOCTYPE html>
<html><head><title>growing</title></head>
<body style="margin: 0">
<div id="list"></div>
<script>
var limit = {{LIMIT}};
var fetching = {{FETCH}};
var count = 0;
var loading = false;
function add(items) {
    var list = document.getElementById('list');
    for (var i = 0; i < items.length; ++i) {
        var link = document.createElement('a');
        link.href = '/item-' + items[i];
        link.textContent = 'item ' + items[i];
        link.style.display = 'block';
        link.style.height = '40px';
        list.appendChild(link);
    }
    count += items.length;
}
function more() {
    if (loading || (limit > 0 && count >= limit))
        return;
    if (!fetching) {
        var items = [];
        for (var i = 0; i < 50; ++i)
            items.push(count + i);
        add(items);
        return;
    }
    loading = true;
    fetch('/more?from=' + count).then(function (r) { return r.json(); }).then(function (items) {
        add(items);
        loading = false;
    });
}
more();
window.addEventListener('scroll', function () {
    if (window.innerHeight + window.scrollY >= document.documentElement.scrollHeight - 5)
        more();
});
</script>
</body></html>
)";

// Links that a script adds as a browser lays the page out: once an element has a box, when a media
// query of the viewport matches (a script's and a sheet's), and when an observer sees an element on
// the first screen or one at the end of the page, which only a scroll brings into view.
const QByteArray kLayoutPage = R"(<!DOCTYPE html>
<html><head><title>layout</title>
<style>#wide { display: none; } @media (min-width: 1000px) { #wide { display: block; } }</style></head>
<body>
<a href="/static">static</a>
<div id="box" style="width: 50px; height: 20px"></div>
<div id="seen" style="height: 10px"></div>
<div id="wide">wide</div>
<div id="far" style="height: 10px; margin-top: 5000px"></div>
<script>
function add(path) {
    var link = document.createElement('a');
    link.href = path;
    link.textContent = path;
    document.body.appendChild(link);
}
if (document.getElementById('box').offsetWidth > 0)
    add('/box');
if (window.matchMedia('(min-width: 1000px)').matches)
    add('/media');
if (getComputedStyle(document.getElementById('wide')).display === 'block')
    add('/wide');
['seen', 'far'].forEach(function (id) {
    new IntersectionObserver(function (entries, observer) {
        if (entries.some(function (entry) { return entry.isIntersecting; })) {
            add('/' + id);
            observer.disconnect();
        }
    }).observe(document.getElementById(id));
});
</script>
</body></html>
)";
// The media queries in the frame go by the frame's own width: 1100px passes the 1000px limit, so
// /media and /wide are added whatever the width of the top viewport. The height of 300px leaves
// the element with the 5000px margin out of view, so /far is not added.
const QByteArray kLayoutFramed = R"(<!DOCTYPE html>
<html><head><title>layout framed</title></head>
<body><a href="/top">top</a><iframe src="layout.html" style="width: 1100px; height: 300px"></iframe></body></html>
)";

// A line that does not parse gives a warning and an empty object, so the caller's comparison of
// `url` fails with the bad line in the log. Valid JSON that is not an object also gives an empty
// object, without the warning.
QJsonObject jsonLine(const QString &line) {
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(line));
    return object;
}

} // namespace

// Qt Test pairs a test with its rows by name, so a slot and its `_data` slot have to be renamed
// together. endlessListEndsAtItsTime has no rows and runs once.
class tst_DumpReach : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void jsonGivesWhatEachLinkSays_data();
    void jsonGivesWhatEachLinkSays();
    void shadowTreesInDocumentOrder_data();
    void shadowTreesInDocumentOrder();
    void shadowLinksAreMarkedInJson_data();
    void shadowLinksAreMarkedInJson();
    void pageCannotHideOrAddShadowLinks_data();
    void pageCannotHideOrAddShadowLinks();
    void closedTreesAddedWhileReadAreWhole_data();
    void closedTreesAddedWhileReadAreWhole();
    void stuckFrameLeavesTheRestRead_data();
    void stuckFrameLeavesTheRestRead();
    void layoutGivesWhatTheViewportShows_data();
    void layoutGivesWhatTheViewportShows();
    void scrollGathersWhatTheListLoads_data();
    void scrollGathersWhatTheListLoads();
    void endlessListEndsAtItsTime();

private:
    // Builds the address on the main server; it is used from the data functions as well as the
    // tests, after the servers have been started.
    QString url(const QString &path) const { return m_server.url(path).toString(); }
    // Paths on the test's server; addresses given whole stay as they are.
    QStringList urls(const QStringList &paths) const {
        // A path starts with a slash, so the "http" prefix is enough to tell a whole address from
        // one. Rows can therefore mix links of the main server with links of another origin in a
        // single ordered list.
        QStringList out;
        for (const QString &path : paths)
            out << (path.startsWith(u"http"_s) ? path : url(path));
        return out;
    }

    // Plays two sites at once: its usual origin, and the same port under the host name localhost.
    TestHttpServer m_server;
    TestHttpServer m_otherOrigin; // on another port: the same site
};

// A failed check here keeps Qt Test from running the tests, so they can rely on both servers
// listening and on the routes below.
void tst_DumpReach::initTestCase() {
    QVERIFY(m_server.listen());
    QVERIFY(m_otherOrigin.listen());
    // The other site is this same server under another host name, so the pages framed from it need
    // no routes of their own on a second server.
    m_server.setVariable(u"OTHER_SITE"_s, m_server.origin(u"localhost"_s));
    // Variables are set on the main server alone. The pages routed on the second one must
    // therefore hold no double-brace placeholders, and the three given to it below hold none.
    m_server.setVariable(u"OTHER_ORIGIN"_s, m_otherOrigin.origin());
    m_server.setHtmlRoute(u"/shadow_cross_site.html"_s, kShadowCrossSite);
    m_server.setHtmlRoute(u"/shadow_cross_origin.html"_s, kShadowCrossOrigin);
    // The same frame is routed on both servers: here for the page that frames it from another
    // origin, and further down for those that frame it from the main server.
    m_otherOrigin.setHtmlRoute(u"/shadow_frame.html"_s, kShadowFrame);
    // 1,200 letters and then a character outside the basic plane, which takes two UTF-16 units in
    // a QString. The text is cut before it, so the expected text is letters alone.
    m_server.setVariable(u"LONG"_s, QString(1200, u'x') + u"\U0001F600"_s);
    m_server.setHtmlRoute(u"/details.html"_s, kDetailsPage);
    m_server.setHtmlRoute(u"/details_frame.html"_s, kDetailsFrame);
    m_server.setHtmlRoute(u"/shadow_top.html"_s, kShadowTop);
    m_server.setHtmlRoute(u"/shadow_frame.html"_s, kShadowFrame);
    m_server.setHtmlRoute(u"/shadow_tamper.html"_s, kShadowTamper);
    m_server.setHtmlRoute(u"/shadow_tamper_framed.html"_s, kShadowTamperFramed);
    m_server.setHtmlRoute(u"/shadow_growing.html"_s, kShadowGrowing);
    m_server.setHtmlRoute(u"/shadow_growing_framed.html"_s, kShadowGrowingFramed);
    m_server.setHtmlRoute(u"/shadow_growing_other_origin.html"_s, kShadowGrowingOtherOrigin);
    m_server.setHtmlRoute(u"/shadow_growing_other_site.html"_s, kShadowGrowingOtherSite);
    m_otherOrigin.setHtmlRoute(u"/shadow_growing.html"_s, kShadowGrowing);
    m_server.setHtmlRoute(u"/light_frames.html"_s, kLightFrames);
    m_otherOrigin.setHtmlRoute(u"/light_frames.html"_s, kLightFrames);
    m_otherOrigin.setHtmlRoute(u"/open_frame.html"_s, kOpenFrame);
    // The two pages differ in the second frame alone: one open shadow tree among the frames, or
    // none at all.
    m_server.setHtmlRoute(u"/beside_open.html"_s, framesBeside("beside open", "open_frame.html"));
    m_server.setHtmlRoute(u"/beside_light.html"_s, framesBeside("beside light", "light_frames.html"));
    m_server.setHtmlRoute(u"/layout.html"_s, kLayoutPage);
    m_server.setHtmlRoute(u"/layout_framed.html"_s, kLayoutFramed);
    m_server.setHtmlRoute(u"/stuck_frame_page.html"_s, kStuckFramePage);
    m_server.setHtmlRoute(u"/stuck_frame.html"_s, kStuckFrame);
    // Fills the placeholders here and not through server variables, because their values differ
    // from route to route while a variable holds for the whole server. `replace` works in place,
    // so it is given a copy of the constant. A limit of 0 means no limit, as the page tests `limit
    // > 0` before it stops.
    const auto listPage = [](int limit, bool fetching) {
        return QByteArray(kGrowingList)
            .replace("{{LIMIT}}", QByteArray::number(limit))
            .replace("{{FETCH}}", fetching ? "true" : "false");
    };
    m_server.setHtmlRoute(u"/list-500.html"_s, listPage(500, false));
    m_server.setHtmlRoute(u"/list-endless.html"_s, listPage(0, false));
    m_server.setHtmlRoute(u"/list-slow.html"_s, listPage(150, true));
    // Answers the slow list's requests with the next 50 item numbers.
    m_server.setHandler(u"/more"_s, [](const QByteArray &requestHead) {
        const QByteArray line = requestHead.left(requestHead.indexOf("\r\n"));
        const int at = line.indexOf("from=");
        // Takes the digits between "from=" and the next space. In "GET /more?from=50 HTTP/1.1" the
        // match is at 10 and the space at 17, so the length is 17 - 10 - 5 = 2 and the value 50. A
        // request without the parameter starts from 0.
        const int from = at < 0 ? 0 : line.mid(at + 5, line.indexOf(' ', at) - at - 5).toInt();
        QJsonArray items;
        // Gives a plain array such as [50, 51, ... 99]. The page turns each number into /item-N
        // and adds the array's length to its count, which is the `from` of its next request.
        for (int i = 0; i < 50; ++i)
            items.append(from + i);
        TestHttpServer::Response response;
        response.contentType = "application/json";
        response.body = QJsonDocument(items).toJson(QJsonDocument::Compact);
        // While an answer is under way the page's `loading` flag turns further scrolls into
        // nothing. A reader that took 700 ms without new links for the end of the list would stop
        // short.
        response.delayMs = 700;
        return response;
    });
}

// The expected fields are the same in each row; a mode adds the frame's link, and the shadow
// option must change nothing on this page.
void tst_DumpReach::jsonGivesWhatEachLinkSays_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("shadow");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: top document", qPrintable(engine)) << engine << QString() << false;
        QTest::addRow("%s: frames", qPrintable(engine)) << engine << u"--frames"_s << false;
        QTest::addRow("%s: all frames", qPrintable(engine)) << engine << u"--all-frames"_s << false;
        // A page without shadow trees: the same fields with the option.
        QTest::addRow("%s: top document, shadow", qPrintable(engine)) << engine << QString() << true;
        QTest::addRow("%s: frames, shadow", qPrintable(engine)) << engine << u"--frames"_s << true;
    }
}

void tst_DumpReach::jsonGivesWhatEachLinkSays() {
    QFETCH(QString, engine);
    QFETCH(QString, mode);
    QFETCH(bool, shadow);
    QStringList arguments{u"--json"_s};
    if (!mode.isEmpty())
        arguments << mode;
    if (shadow)
        arguments << u"--shadow"_s;
    const auto result = runDump(onEngine(engine, arguments << url(u"/details.html"_s)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // `download` has three states: nullopt means the field must be absent, an empty string that
    // the attribute stands without a value, and otherwise it holds the suggested name.
    struct Expected {
        QString path;
        QString text;
        QString tag;
        QString rel;
        QString title;
        std::optional<QString> download;
    };
    // Runs of white space, line breaks and tabs count as one space and the ends are trimmed: "
    // Hello <b>bold</b>", a line break and an indented "world" give "Hello bold world". An image's
    // `alt` adds nothing to a link's text, so /named reads "named file", with the spaces on either
    // side of the image joined. An area has no content, so its text comes from its own `alt`,
    // cleaned in the same way.
    QList<Expected> expected = {
        {u"/nested"_s, u"Hello bold world"_s, u"a"_s, u"nofollow noopener"_s, u"The title"_s, std::nullopt},
        {u"/empty"_s, QString(), u"a"_s, QString(), QString(), std::nullopt},
        {u"/download"_s, u"file"_s, u"a"_s, QString(), QString(), QString()},
        {u"/named"_s, u"named file"_s, u"a"_s, QString(), QString(), u"name.txt"_s},
        {u"/area"_s, u"An area"_s, u"area"_s, QString(), QString(), std::nullopt},
        // Cut after 1,000 characters.
        {u"/long"_s, QString(1000, u'x'), u"a"_s, QString(), QString(), std::nullopt}};
    // Both frame modes reach this frame, as it is of the page's own origin, and its link follows
    // those of the top document.
    if (!mode.isEmpty())
        expected << Expected{u"/in-frame"_s, u"in frame"_s, u"a"_s, u"next"_s, QString(), std::nullopt};
    // Also keeps the loop within bounds: a failed comparison returns from the test before a line
    // is taken by index.
    QCOMPARE(result.outputLines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // The raw line is needed again at the end of the loop, because QJsonObject sorts its keys
        // and so cannot tell in what order they were written.
        const QJsonObject line = jsonLine(result.outputLines[i]);
        QCOMPARE(line.value(u"url"_s).toString(), url(expected[i].path));
        QCOMPARE(line.value(u"text"_s).toString(), expected[i].text);
        QCOMPARE(line.value(u"tag"_s).toString(), expected[i].tag);
        QCOMPARE(line.value(u"rel"_s).toString(), expected[i].rel);
        // `toString` gives an empty string for a missing field too, which would equal the expected
        // empty one. This check is what makes the field's presence certain.
        QVERIFY(line.value(u"rel"_s).isString());
        QCOMPARE(line.value(u"title"_s).toString(), expected[i].title);
        QVERIFY(line.value(u"title"_s).isString());
        // An empty `download` and a missing one would look the same through `toString`, so
        // presence is compared first: true for /download and /named, false for the others.
        QCOMPARE(line.contains(u"download"_s), expected[i].download.has_value());
        if (expected[i].download)
            QCOMPARE(line.value(u"download"_s).toString(), *expected[i].download);
        // Compared as a JSON value and not with `toBool`, which would turn a missing field into
        // false and let it pass.
        QCOMPARE(line.value(u"shadow"_s), QJsonValue(false));
        // The fields the JSON had before come first, as they did.
        QVERIFY2(result.outputLines[i].startsWith(u"{\"url\":"_s), qPrintable(result.outputLines[i]));
    }
    QCOMPARE(result.errorLines, QStringList{});
}

// Each row gives the arguments and the full list of links in order. Rows that name no page are run
// on the shadow page with a frame of its own origin.
void tst_DumpReach::shadowTreesInDocumentOrder_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    // Without the shadow option the slotted link still counts, because it is a light child of its
    // host.
    const QStringList frameLight{u"/f-before"_s, u"/f-slotted"_s, u"/f-after"_s};
    // Closed shadow trees only through the DevTools protocol.
    const QStringList frameOpen{u"/f-before"_s, u"/f-open"_s, u"/f-open-after"_s, u"/f-slotted"_s,
                                u"/f-after"_s};
    // A host's shadow tree comes before the host's light children. For x-outer that gives open,
    // closed from the nested x-inner, and open after; the slotted link follows at its place in the
    // light tree, not at the slot. x-vault then gives /f-deep-open, two trees down.
    const QStringList frameAll{u"/f-before"_s,  u"/f-open"_s,      u"/f-closed"_s, u"/f-open-after"_s,
                               u"/f-slotted"_s, u"/f-deep-open"_s, u"/f-after"_s};
    // The top document's links go out together ahead of the frame's, although the frame stands
    // between them in the markup.
    const QStringList top{u"/top-first"_s, u"/top-last"_s};
    // Makes whole addresses, which `urls` later leaves alone; bare paths would be taken for links
    // of the main server.
    const auto onOrigin = [](const QString &origin, const QStringList &paths) {
        QStringList out;
        for (const QString &path : paths)
            out << origin + path;
        return out;
    };
    for (const QString &engine : dumptests::dumpEngines()) {
        // The other engines miss /f-closed and /f-deep-open, the two links that have a closed tree
        // above them.
        const QStringList frameShadow = engine == u"chromium"_s ? frameAll : frameOpen;
        // The frame reads itself, where the top frame may not enter it.
        QTest::addRow("%s: all frames, shadow, a frame of another site", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s, u"--shadow"_s, url(u"/shadow_cross_site.html"_s)}
            << top + onOrigin(m_server.origin(u"localhost"_s), frameShadow);
        QTest::addRow("%s: all frames, shadow, a frame of another origin", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s, u"--shadow"_s, url(u"/shadow_cross_origin.html"_s)}
            << top + onOrigin(m_otherOrigin.origin(), frameShadow);
        QTest::addRow("%s: frames", qPrintable(engine))
            << engine << QStringList{u"--frames"_s} << top + frameLight;
        QTest::addRow("%s: frames, shadow", qPrintable(engine))
            << engine << QStringList{u"--frames"_s, u"--shadow"_s} << top + frameShadow;
        QTest::addRow("%s: all frames, shadow", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s, u"--shadow"_s} << top + frameShadow;
        QTest::addRow("%s: the frame alone, shadow", qPrintable(engine))
            << engine << QStringList{u"--shadow"_s, url(u"/shadow_frame.html"_s)} << frameShadow;
        // A page without shadow trees reads the same with the option.
        QTest::addRow("%s: no shadow trees, shadow", qPrintable(engine))
            << engine << QStringList{u"--shadow"_s, url(u"/shadow_top.html"_s)} << top;
        // Expected once for each origin: 1 link of the top document, then 3 and 3, so 7 lines in
        // all. Counting a document twice or skipping one would show here.
        const QStringList light{u"/light-1"_s, u"/light-2"_s, u"/light-3"_s};
        QTest::addRow("%s: all frames, shadow, no shadow trees in any frame", qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s, u"--shadow"_s, url(u"/beside_light.html"_s)}
            << QStringList{u"/beside-top"_s} + light + onOrigin(m_otherOrigin.origin(), light);
        // A single shadow link in the last document read: 1 + 3 + 2 = 6 lines. It would be lost if
        // the answer for the earlier frames, which have no shadow trees, were taken for the whole
        // page.
        QTest::addRow("%s: all frames, shadow, one open tree in a frame of another origin",
                      qPrintable(engine))
            << engine << QStringList{u"--all-frames"_s, u"--shadow"_s, url(u"/beside_open.html"_s)}
            << QStringList{u"/beside-top"_s} + light +
                   onOrigin(m_otherOrigin.origin(), {u"/open-shadow"_s, u"/open-light"_s});
    }
}

void tst_DumpReach::shadowTreesInDocumentOrder() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    // `last` needs a list that is not empty, which holds because each row gives at least one
    // option. A row that names its own page has it as the last argument.
    if (!arguments.last().startsWith(u"http"_s))
        arguments << url(u"/shadow_top.html"_s);
    const auto result = runDump(onEngine(engine, arguments));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // Compares whole lists, so order and number are checked along with the addresses.
    QCOMPARE(result.outputLines, urls(paths));
    QCOMPARE(result.errorLines, QStringList{});
}

void tst_DumpReach::shadowLinksAreMarkedInJson_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("mode");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: frames", qPrintable(engine)) << engine << u"--frames"_s;
        QTest::addRow("%s: all frames", qPrintable(engine)) << engine << u"--all-frames"_s;
    }
}

// Splits the lines by their `shadow` flag and compares both halves, so a link with the wrong mark
// is missing from one list and extra in the other.
void tst_DumpReach::shadowLinksAreMarkedInJson() {
    QFETCH(QString, engine);
    QFETCH(QString, mode);
    const auto result =
        runDump(onEngine(engine, {u"--json"_s, u"--shadow"_s, mode, url(u"/shadow_top.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QStringList inShadow;
    QStringList inLight;
    for (const QString &text : result.outputLines) {
        const QJsonObject line = jsonLine(text);
        (line.value(u"shadow"_s).toBool() ? inShadow : inLight) << line.value(u"url"_s).toString();
        // Entered on chromium alone, as the link lies below a closed tree. The comparison of
        // `inShadow` further down makes sure that the link was there to be checked.
        if (line.value(u"url"_s).toString() == url(u"/f-deep-open"_s)) {
            QCOMPARE(line.value(u"text"_s).toString(), u"deep open"_s);
            // The frame is given as a path of indexes counted from 0, so [0] is the first frame of
            // the top document.
            QCOMPARE(line.value(u"frame"_s).toArray(), QJsonArray{0});
            QCOMPARE(line.value(u"frameUrl"_s).toString(), url(u"/shadow_frame.html"_s));
        }
    }
    // /f-slotted belongs here: it is shown through a slot, but its place in the tree is under the
    // host and not in the shadow root.
    QCOMPARE(inLight,
             urls({u"/top-first"_s, u"/top-last"_s, u"/f-before"_s, u"/f-slotted"_s, u"/f-after"_s}));
    // Both lists keep the order of the output, so the order inside the shadow trees is checked
    // again here.
    if (engine == u"chromium"_s)
        QCOMPARE(inShadow, urls({u"/f-open"_s, u"/f-closed"_s, u"/f-open-after"_s, u"/f-deep-open"_s}));
    else
        QCOMPARE(inShadow, urls({u"/f-open"_s, u"/f-open-after"_s}));
}

// The second row has no frame in its page and checks that the all-frames mode gives the same
// single link. In the third, the page is read from inside a frame of another site, so its link
// carries that origin.
void tst_DumpReach::pageCannotHideOrAddShadowLinks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("origin"); // the tamper page's
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: top document", qPrintable(engine))
            << engine << QString() << u"/shadow_tamper.html"_s << m_server.origin();
        QTest::addRow("%s: all frames", qPrintable(engine))
            << engine << u"--all-frames"_s << u"/shadow_tamper.html"_s << m_server.origin();
        QTest::addRow("%s: all frames, in a frame of another site", qPrintable(engine))
            << engine << u"--all-frames"_s << u"/shadow_tamper_framed.html"_s
            << m_server.origin(u"localhost"_s);
    }
}

void tst_DumpReach::pageCannotHideOrAddShadowLinks() {
    QFETCH(QString, engine);
    QFETCH(QString, mode);
    QFETCH(QString, page);
    QFETCH(QString, origin);
    QStringList arguments{u"--json"_s, u"--shadow"_s};
    if (!mode.isEmpty())
        arguments << mode;
    const auto result = runDump(onEngine(engine, arguments << url(page)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // Exactly one line: the link inside the template and the one under the detached element must
    // both be left out, and the real one must still be found although the page makes `shadowRoot`
    // give null.
    QCOMPARE(result.outputLines.size(), 1);
    const QJsonObject line = jsonLine(result.outputLines[0]);
    // Had the page's own `getAttribute` been used, the address would end in /fake-attribute.
    QCOMPARE(line.value(u"url"_s).toString(), origin + u"/real-shadow"_s);
    // In the same way the page's replacement for `String.prototype.replace` would turn this into
    // "fake text".
    QCOMPARE(line.value(u"text"_s).toString(), u"real"_s);
    QCOMPARE(line.value(u"shadow"_s), QJsonValue(true));
}

// The rows place the growing page where it can be read in different ways: as the top document, in
// a frame open to the top frame, and in frames closed to it. The last two rows load the same page
// and differ in `isolated` alone.
void tst_DumpReach::closedTreesAddedWhileReadAreWhole_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("origin"); // the growing page's
    QTest::addColumn<bool>("isolated");  // every site in a renderer process of its own
    QTest::newRow("top document") << QStringList{url(u"/shadow_growing.html"_s)} << m_server.origin()
                                  << false;
    QTest::newRow("all frames, in a frame the top frame enters")
        << QStringList{u"--all-frames"_s, url(u"/shadow_growing_framed.html"_s)} << m_server.origin()
        << false;
    QTest::newRow("all frames, in a frame of another origin")
        << QStringList{u"--all-frames"_s, url(u"/shadow_growing_other_origin.html"_s)}
        << m_otherOrigin.origin() << false;
    QTest::newRow("all frames, in a frame of another site")
        << QStringList{u"--all-frames"_s, url(u"/shadow_growing_other_site.html"_s)}
        << m_server.origin(u"localhost"_s) << false;
    QTest::newRow("all frames, in a frame of another site, in its own process")
        << QStringList{u"--all-frames"_s, url(u"/shadow_growing_other_site.html"_s)}
        << m_server.origin(u"localhost"_s) << true;
}

// The number of pairs depends on how long the page grew before it was read, so the test checks the
// pairing and the numbering instead of a fixed list.
void tst_DumpReach::closedTreesAddedWhileReadAreWhole() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, origin);
    QFETCH(bool, isolated);
    const dumptests::SiteIsolatingShell shell;
    QVERIFY(shell.isValid());
    dumptests::DumpChild::Setup setup;
    // The engine is fixed to chromium, since closed trees are read there alone.
    setup.arguments = onEngine(u"chromium"_s, QStringList{u"--shadow"_s} + arguments);
    if (isolated)
        setup.environment = {shell.environment()};
    // The page is held still from the closed roots' search to the last frame's read: a host added in
    // between would give its light link without its closed one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The same set-up is run three times, because the read falls at a different point of the
        // page's growth in each run.
        const auto result = runDump(setup);
        QVERIFY2(result.exitCode == 0, qPrintable(result.description));
        // At least one pair, and no half pair. A host caught without its light link, or a light
        // link without its closed one, makes the number odd.
        QVERIFY2(result.outputLines.size() >= 2 && result.outputLines.size() % 2 == 0,
                 qPrintable(result.outputLines.join(u'\n')));
        for (int i = 0; i < result.outputLines.size(); i += 2) {
            QCOMPARE(result.outputLines[i], origin + u"/c-%1"_s.arg(i / 2));
            QCOMPARE(result.outputLines[i + 1], origin + u"/l-%1"_s.arg(i / 2));
        }
    }
}

void tst_DumpReach::stuckFrameLeavesTheRestRead_data() {
    QTest::addColumn<bool>("shadow");
    QTest::newRow("shadow") << true;
    QTest::newRow("without shadow") << false;
}

void tst_DumpReach::stuckFrameLeavesTheRestRead() {
    QFETCH(bool, shadow);
    // The stuck frame answers nothing, not even to be held still: the page goes out at its time with
    // what the other frames gave, and the run goes on to the next page.
    // The frame needs a renderer of its own, so as not to hold the top frame's; it is stuck from
    // before the read (which the settle time puts off) on.
    const dumptests::SiteIsolatingShell shell;
    QVERIFY(shell.isValid());
    // The settle time has to outlast the 300 ms after which the frame gets stuck; with a shorter
    // one the frame could still answer and its link would appear.
    QStringList arguments{u"--all-frames"_s, u"--settle"_s, u"1000"_s, u"--timeout"_s, u"3"_s};
    if (shadow)
        arguments << u"--shadow"_s;
    const QString page = url(u"/stuck_frame_page.html"_s);
    dumptests::DumpChild::Setup setup;
    // Two pages in one run: the second gives /in-frame after the first has run into its time
    // limit.
    setup.arguments = onEngine(u"chromium"_s, arguments << page << url(u"/details_frame.html"_s));
    setup.environment = {shell.environment()};
    const auto result = runDump(setup);
    // A frame that does not answer leaves the exit code at 0; it is reported on the error output
    // instead.
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // The answering frame must be read in full, closed trees included, when the shadow option is
    // given, although its neighbour never replies.
    const QStringList frameLinks =
        shadow ? QStringList{u"/f-before"_s,  u"/f-open"_s,      u"/f-closed"_s, u"/f-open-after"_s,
                             u"/f-slotted"_s, u"/f-deep-open"_s, u"/f-after"_s}
               : QStringList{u"/f-before"_s, u"/f-slotted"_s, u"/f-after"_s};
    // The order is the top document's two links, then the first frame's on the second server, then
    // nothing for the stuck frame, and last the link of the second page.
    QStringList expected = urls({u"/stuck-top-first"_s, u"/stuck-top-last"_s});
    for (const QString &path : frameLinks)
        expected << m_otherOrigin.origin() + path;
    expected << url(u"/in-frame"_s);
    QCOMPARE(result.outputLines, expected);
    // Exactly one message, naming the page and the frame. [1] is the second frame, as the indexes
    // start at 0.
    QCOMPARE(result.errorLines, QStringList{u"anchortrawler-dump: "_s + page +
                                            u": frame [1] did not answer; its links are missing"_s});
}

// Paths are written bare here, and the test turns them into addresses.
void tst_DumpReach::layoutGivesWhatTheViewportShows_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    const QStringList framed{u"--all-frames"_s, u"/layout_framed.html"_s};
    for (const QString &engine : dumptests::dumpEngines()) {
        // /static is in the markup. /box follows because the 50px box has a width, /media and
        // /wide because the default viewport passes the 1000px queries, and /seen comes last
        // because an observer reports after the script has ended. /far stays out, 5000px down the
        // page.
        QTest::addRow("%s: laid out", qPrintable(engine))
            << engine << QStringList{u"/layout.html"_s}
            << QStringList{u"/static"_s, u"/box"_s, u"/media"_s, u"/wide"_s, u"/seen"_s};
        // 800px fails both width queries, so /media and /wide drop out, while /box and /seen do
        // not depend on the width.
        QTest::addRow("%s: a narrow viewport", qPrintable(engine))
            << engine << QStringList{u"--viewport"_s, u"800x600"_s, u"/layout.html"_s}
            << QStringList{u"/static"_s, u"/box"_s, u"/seen"_s};
        QTest::addRow("%s: a frame laid out", qPrintable(engine))
            << engine << framed
            << QStringList{u"/top"_s, u"/static"_s, u"/box"_s, u"/media"_s, u"/wide"_s, u"/seen"_s};
        // The page's script still adds links by condition, but without a layout none of its
        // conditions is met, so the link in the markup is the one that remains.
        QTest::addRow("%s: no layout", qPrintable(engine))
            << engine << QStringList{u"--no-layout"_s, u"/layout.html"_s} << QStringList{u"/static"_s};
        QTest::addRow("%s: a frame without layout", qPrintable(engine))
            << engine << (QStringList{u"--no-layout"_s} + framed) << QStringList{u"/top"_s, u"/static"_s};
    }
    // Only a scroll brings the end of the page into view.
    QTest::addRow("chromium: scrolled")
        << u"chromium"_s << QStringList{u"--scroll=1"_s, u"/layout.html"_s}
        << QStringList{u"/static"_s, u"/box"_s, u"/media"_s, u"/wide"_s, u"/seen"_s, u"/far"_s};
}

void tst_DumpReach::layoutGivesWhatTheViewportShows() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    // Options start with a dash and their values with a digit, so a leading slash marks the page
    // alone.
    for (QString &argument : arguments)
        if (argument.startsWith(u'/'))
            argument = url(argument);
    const auto result = runDump(onEngine(engine, arguments));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.outputLines, urls(paths));
    QCOMPARE(result.errorLines, QStringList{});
}

// The page adds 50 links of 40px by itself, about 2000px, and each scroll to the end brings 50
// more. Every batch moves the end another 2000px away, so one round gives one batch.
void tst_DumpReach::scrollGathersWhatTheListLoads_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("links");
    // The first batch alone, which the page adds without a scroll.
    QTest::newRow("unscrolled") << QStringList{url(u"/list-500.html"_s)} << 50;
    // The limit is reached after nine further batches: 50 + 9 * 50 = 500. The page then stops
    // growing and the scrolling has to end by itself.
    QTest::newRow("to its end") << QStringList{u"--scroll"_s, url(u"/list-500.html"_s)} << 500;
    // 50 + 3 * 50 = 200, short of the list's 500.
    QTest::newRow("rounds run out") << QStringList{u"--scroll=3"_s, url(u"/list-500.html"_s)} << 200;
    QTest::newRow("a small viewport")
        << QStringList{u"--scroll"_s, u"--viewport"_s, u"320x200"_s, url(u"/list-500.html"_s)} << 500;
    // With no limit in the page, the rounds are what ends it: 50 + 4 * 50 = 250.
    QTest::newRow("an endless list") << QStringList{u"--scroll=4"_s, url(u"/list-endless.html"_s)} << 250;
    // Three answers of 50, the first requested by the page itself, each 700 ms after its request.
    QTest::newRow("a slow network") << QStringList{u"--scroll"_s, url(u"/list-slow.html"_s)} << 150;
}

void tst_DumpReach::scrollGathersWhatTheListLoads() {
    QFETCH(QStringList, arguments);
    QFETCH(int, links);
    const auto result = runDump(onEngine(u"chromium"_s, arguments));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QStringList expected;
    // The items are numbered from 0 without gaps, so a batch that was loaded twice or left out
    // shows as a wrong address and not just as a wrong count.
    for (int i = 0; i < links; ++i)
        expected << url(u"/item-%1"_s.arg(i));
    QCOMPARE(result.outputLines, expected);
    QCOMPARE(result.errorLines, QStringList{});
}

void tst_DumpReach::endlessListEndsAtItsTime() {
    // Far more rounds than the time allows: the list is read with what it holds then, and no failure.
    const auto result = runDump(onEngine(
        u"chromium"_s, {u"--scroll=100000"_s, u"--timeout"_s, u"4"_s, url(u"/list-endless.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // More than 50 shows that at least one scroll took effect. The page appends each batch within
    // one run of its script, so a read cannot fall inside a batch and the total stays a multiple
    // of 50. The exact number depends on the machine's speed.
    QVERIFY2(result.outputLines.size() > 50 && result.outputLines.size() % 50 == 0,
             qPrintable(result.description));
    QCOMPARE(result.outputLines.first(), url(u"/item-0"_s));
    QCOMPARE(result.errorLines, QStringList{});
}

// Supplies the program's `main`. The class with Q_OBJECT is declared in a source file and not in a
// header, so the generated moc code has to be included after it, as below.
ANCHORTRAWLER_QTEST_MAIN(tst_DumpReach)
#include "tst_DumpReach.moc"
