/*
 * Loads pages full of media elements and compares what the dump program prints with --media or
 * --media-only, as plain lines and as JSON, with a list built by hand. One TestHttpServer, filled
 * in initTestCase, serves the pages to every test. The data functions give the rows per engine and
 * option set, and expectedMedia turns a row's flags into the records it should yield, in output
 * order. Addresses are compared first and JSON fields after them. Two more tests fix the viewport
 * to steer a picture's choice, and load a page that replaces the DOM functions a reader might
 * call.
 */
#include "DumpChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// One expected record: an address and the fields its JSON line should carry. It is filled by
// position in expectedMedia, so a new field belongs at the end, with a default.
struct Media {
    QString path; // on the test's server, or whole
    QString tag;
    QString attribute; // empty: a link
    // Width or density written after a srcset address, such as "320w" or "2x". Without a value,
    // the JSON line must not have the key at all.
    std::optional<QString> descriptor = std::nullopt;
    // An empty string stands for an alt attribute written as empty, as on pic.png, while nullopt
    // stands for no alt attribute. The JSON check tells the two apart.
    std::optional<QString> alt = std::nullopt;
    bool shadow = false;
};

} // namespace

// Declared before the fixtures, whose markup moc cannot read past.
class tst_DumpMedia : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void mediaInDocumentOrder_data();
    void mediaInDocumentOrder();
    void chosenSourceFollowsTheViewport_data();
    void chosenSourceFollowsTheViewport();
    void pageCannotChangeItsMedia_data();
    void pageCannotChangeItsMedia();

private:
    QString url(const QString &path) const {
        return path.startsWith(u"http"_s) || path.startsWith(u"data:"_s) ? path
                                                                         : m_server.url(path).toString();
    }
    QList<Media> expectedMedia(const QString &engine, bool links, bool shadow, const QString &viewport,
                               const QString &frameOrigin, bool frames) const;

    TestHttpServer m_server;
};

namespace {

// Every element that holds media addresses, under a <base>, with responsive images of width and
// density descriptors, a picture whose chosen source depends on the viewport (the link after it
// tells which the page's own media query chose), a video with its children around a link, hosts of
// an open and a closed shadow tree, a frame (from `{{FRAME_ORIGIN}}`), and an image added by script.
const QByteArray kMediaPage = R"(<!DOCTYPE html>
<html><head><title>media</title><base href="/base/">
<link rel="icon" href="/favicon.ico"><link rel="apple-touch-icon" href="touch.png">
<link rel="preload" as="image" href="pre.png"><link rel="preload" as="script" href="no.js">
<link rel="stylesheet" href="no.css">
</head><body>
<a href="/first">first</a>
<div id="open"></div>
<img src="rel.png" srcset="a.png 1x, b.png 2x" alt="An image">
<img srcset="w320.png 320w,w640.png  640w, data:image/gif;base64,R0lGODlhAQABAAAAACw= 1x" sizes="50vw" src="fallback.png">
<picture><source media="(min-width: 600px) " srcset="wide.webp"><source srcset="narrow.webp"><img src="pic.png" alt=""></picture>
<script>document.currentScript.insertAdjacentHTML('afterend', '<img src="/viewport-' +
    (matchMedia('(min-width: 600px)').matches ? 'wide' : 'narrow') + '.png">');</script>
<video src="v.mp4" poster="poster.jpg"><source src="s.webm"><track src="t.vtt"><a href="/inside-video">in</a></video>
<audio><source src="http://example.test/a.ogg"></audio>
<div id="closed"></div>
<embed src="e.swf"><object data="o.svg"></object><input type="image" src="go.png" alt="Go"><input src="no.png">
<img src="">
<img src="same.png#one"><img src="same.png#two">
<iframe src="{{FRAME_ORIGIN}}/media_frame.html"></iframe>
<a href="/last">last</a>
<script>
document.getElementById('open').attachShadow({ mode: 'open' }).innerHTML = '<img src="/open.png" srcset="/open2.png 2x">';
document.getElementById('closed').attachShadow({ mode: 'closed' }).innerHTML = '<video poster="/closed.jpg"></video>';
var added = document.createElement('img');
added.src = '/scripted.png';
document.body.appendChild(added);
</script>
</body></html>
)";

// Both addresses start with a slash, so they resolve against the origin the frame was loaded from.
// The base element of the outer page has no effect on them.
const QByteArray kMediaFrame = R"(<!DOCTYPE html>
<html><head><title>media frame</title></head>
<body><img src="/in-frame.png" alt="framed"><a href="/frame-link">link</a></body></html>
)";

// A page that tries to change what the read sees of its media.
const QByteArray kMediaTamper = R"(<!DOCTYPE html>
<html><head><title>media tamper</title></head>
<body>
<img src="/real.png" srcset="/real2.png 2x">
<script>
Object.defineProperty(HTMLImageElement.prototype, 'currentSrc', { get: function () { return '/fake-current'; } });
Object.defineProperty(HTMLAnchorElement.prototype, 'href', { get: function () { return '/fake-href'; } });
Element.prototype.getAttribute = function () { return '/fake-attribute'; };
Document.prototype.querySelectorAll = function () { return []; };
NamedNodeMap.prototype.item = function () { return null; };
String.prototype.split = function () { return ['fake']; };
</script>
</body></html>
)";

// A line that does not parse gives an empty object and a warning, not a failure here. The caller's
// comparison then fails, because the address it reads is an empty string.
QJsonObject jsonLine(const QString &line) {
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(line));
    return object;
}

} // namespace

void tst_DumpMedia::initTestCase() {
    QVERIFY(m_server.listen());
    // With nothing in place of the marker, the frame's address is "/media_frame.html" on the
    // page's own origin. The copy is needed because replace() changes the array it is called on,
    // and the page is used again below.
    m_server.setHtmlRoute(u"/media.html"_s, QByteArray(kMediaPage).replace("{{FRAME_ORIGIN}}", ""));
    // The same server answers under the name localhost, which makes the frame belong to another
    // site than the page around it.
    m_server.setHtmlRoute(
        u"/media_cross_site.html"_s,
        QByteArray(kMediaPage).replace("{{FRAME_ORIGIN}}", m_server.origin(u"localhost"_s).toUtf8()));
    m_server.setHtmlRoute(u"/media_frame.html"_s, kMediaFrame);
    m_server.setHtmlRoute(u"/media_tamper.html"_s, kMediaTamper);
}

// Lists the records of kMediaPage in document order, adds the optional groups at the places where
// their hosts stand, and drops the links at the end if they are not wanted. It mirrors the markup
// by hand, so an element added, moved or removed there needs the same change here.
QList<Media> tst_DumpMedia::expectedMedia(const QString &engine, bool links, bool shadow,
                                          const QString &viewport, const QString &frameOrigin,
                                          bool frames) const {
    // Only the currentSrc record depends on the viewport. Both <source> addresses are expected
    // whichever of them is shown.
    const QString chosen = viewport == u"wide"_s ? u"/base/wide.webp"_s : u"/base/narrow.webp"_s;
    QList<Media> all = {
        {u"/favicon.ico"_s, u"link"_s, u"href"_s},
        {u"/base/touch.png"_s, u"link"_s, u"href"_s},
        {u"/base/pre.png"_s, u"link"_s, u"href"_s},
        {u"/first"_s, u"a"_s, QString()},
    };
    // The open host stands between the first link and rel.png, so the contents of its tree are
    // expected there and not at the end.
    if (shadow)
        all << Media{u"/open.png"_s, u"img"_s, u"src"_s, std::nullopt, std::nullopt, true}
            << Media{u"/open2.png"_s, u"img"_s, u"srcset"_s, u"2x"_s, std::nullopt, true};
    // Each address of an element is a record of its own and repeats the element's alt, so rel.png,
    // a.png and b.png all carry "An image". The comma inside the data: address must not split it,
    // though the comma straight after "320w" does end a candidate. A currentSrc record is expected
    // only for the picture, whose image shows an address from a <source> and not from its own
    // attributes.
    all << Media{u"/base/rel.png"_s, u"img"_s, u"src"_s, std::nullopt, u"An image"_s}
        << Media{u"/base/a.png"_s, u"img"_s, u"srcset"_s, u"1x"_s, u"An image"_s}
        << Media{u"/base/b.png"_s, u"img"_s, u"srcset"_s, u"2x"_s, u"An image"_s}
        // Attributes in the order they are written; the address shown is among them.
        << Media{u"/base/w320.png"_s, u"img"_s, u"srcset"_s, u"320w"_s}
        << Media{u"/base/w640.png"_s, u"img"_s, u"srcset"_s, u"640w"_s}
        << Media{u"data:image/gif;base64,R0lGODlhAQABAAAAACw="_s, u"img"_s, u"srcset"_s, u"1x"_s}
        << Media{u"/base/fallback.png"_s, u"img"_s, u"src"_s}
        << Media{u"/base/wide.webp"_s, u"source"_s, u"srcset"_s}
        << Media{u"/base/narrow.webp"_s, u"source"_s, u"srcset"_s}
        << Media{u"/base/pic.png"_s, u"img"_s, u"src"_s, std::nullopt, QString()}
        << Media{chosen, u"img"_s, u"currentSrc"_s, std::nullopt, QString()}
        << Media{u"/viewport-"_s + viewport + u".png"_s, u"img"_s, u"src"_s}
        << Media{u"/base/v.mp4"_s, u"video"_s, u"src"_s}
        << Media{u"/base/poster.jpg"_s, u"video"_s, u"poster"_s}
        << Media{u"/base/s.webm"_s, u"source"_s, u"src"_s} << Media{u"/base/t.vtt"_s, u"track"_s, u"src"_s}
        << Media{u"/inside-video"_s, u"a"_s, QString()}
        << Media{u"http://example.test/a.ogg"_s, u"source"_s, u"src"_s};
    // Closed shadow trees only through the DevTools protocol.
    if (shadow && engine == u"chromium"_s)
        all << Media{u"/closed.jpg"_s, u"video"_s, u"poster"_s, std::nullopt, std::nullopt, true};
    // Some elements on the page are left out on purpose: the <input> that is not of type image,
    // the <img> with an empty src, the script preload and the stylesheet. The scripted image comes
    // last because the script appends it to the body after the last link.
    all << Media{u"/base/e.swf"_s, u"embed"_s, u"src"_s} << Media{u"/base/o.svg"_s, u"object"_s, u"data"_s}
        << Media{u"/base/go.png"_s, u"input"_s, u"src"_s, std::nullopt, u"Go"_s}
        // The second shows the image the first fetched, under the first's fragment: the same resource.
        << Media{u"/base/same.png#one"_s, u"img"_s, u"src"_s}
        << Media{u"/base/same.png#two"_s, u"img"_s, u"src"_s} << Media{u"/last"_s, u"a"_s, QString()}
        << Media{u"/scripted.png"_s, u"img"_s, u"src"_s};
    // Frame records follow all those of the top document, although the <iframe> stands before the
    // last link. They are given as whole addresses, since the frame may have another origin than
    // the page.
    if (frames)
        all << Media{frameOrigin + u"/in-frame.png"_s, u"img"_s, u"src"_s, std::nullopt, u"framed"_s}
            << Media{frameOrigin + u"/frame-link"_s, u"a"_s, QString()};
    QList<Media> out;
    for (const Media &media : all) {
        // An empty attribute marks a link. With links off, /first, /inside-video, /last and
        // /frame-link drop out and the order of the rest stays the same.
        if (links || !media.attribute.isEmpty())
            out << media;
    }
    return out;
}

// Only the arguments reach the program; the flags after the page go to expectedMedia. The two must
// agree in each row: --media sets links, --media-only clears it, --shadow sets shadow, and
// --frames or --all-frames sets frames.
void tst_DumpMedia::mediaInDocumentOrder_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("shadow");
    QTest::addColumn<bool>("frames");
    QTest::addColumn<bool>("json");
    for (const QString &engine : dumptests::dumpEngines()) {
        // Every option set runs in both formats, so the plain lines and the JSON records are held
        // to the same addresses in the same order.
        for (const bool json : {false, true}) {
            const QString format = json ? u"json"_s : u"lines"_s;
            const QStringList asJson = json ? QStringList{u"--json"_s} : QStringList{};
            QTest::addRow("%s, %s: top document", qPrintable(engine), qPrintable(format))
                << engine << asJson + QStringList{u"--media"_s} << u"/media.html"_s << true << false << false
                << json;
            QTest::addRow("%s, %s: media only", qPrintable(engine), qPrintable(format))
                << engine << asJson + QStringList{u"--media-only"_s} << u"/media.html"_s << false << false
                << false << json;
            QTest::addRow("%s, %s: shadow trees", qPrintable(engine), qPrintable(format))
                << engine << asJson + QStringList{u"--media"_s, u"--shadow"_s} << u"/media.html"_s << true
                << true << false << json;
            QTest::addRow("%s, %s: frames", qPrintable(engine), qPrintable(format))
                << engine << asJson + QStringList{u"--media"_s, u"--frames"_s} << u"/media.html"_s << true
                << false << true << json;
            QTest::addRow("%s, %s: all frames, shadow, media only", qPrintable(engine), qPrintable(format))
                << engine << asJson + QStringList{u"--media-only"_s, u"--all-frames"_s, u"--shadow"_s}
                << u"/media.html"_s << false << true << true << json;
            // The frame reads itself.
            QTest::addRow("%s, %s: all frames, a frame of another site", qPrintable(engine),
                          qPrintable(format))
                << engine << asJson + QStringList{u"--media"_s, u"--all-frames"_s}
                << u"/media_cross_site.html"_s << true << false << true << json;
        }
    }
}

void tst_DumpMedia::mediaInDocumentOrder() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, page);
    QFETCH(bool, links);
    QFETCH(bool, shadow);
    QFETCH(bool, frames);
    QFETCH(bool, json);
    const auto result = runDump(onEngine(engine, arguments << url(page)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.errorLines, QStringList{});
    // Which source the picture shows is the page's own media query's choice, told by its image.
    const QString viewport = result.output.contains("/viewport-wide.png") ? u"wide"_s : u"narrow"_s;
    // This has to match what initTestCase put in place of the frame marker for the page in
    // question.
    const QString frameOrigin =
        page == u"/media_cross_site.html"_s ? m_server.origin(u"localhost"_s) : m_server.origin();
    const QList<Media> expected = expectedMedia(engine, links, shadow, viewport, frameOrigin, frames);
    QStringList expectedLines;
    for (const Media &media : expected)
        expectedLines << url(media.path);
    // JSON lines are cut down to their addresses, so one comparison serves both formats.
    QStringList urls = result.outputLines;
    if (json) {
        for (QString &line : urls)
            line = jsonLine(line).value(u"url"_s).toString();
    }
    // This has to stay ahead of the loop below. QCOMPARE leaves the test on a difference, so past
    // this point both lists have the same length and outputLines[i] is in range for every expected
    // record.
    QCOMPARE(urls, expectedLines);
    if (!json)
        return;
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject line = jsonLine(result.outputLines[i]);
        const Media &media = expected[i];
        QCOMPARE(line.value(u"tag"_s).toString(), media.tag);
        // The value is compared as it stands, without toBool(). A missing key reads as undefined,
        // which is not equal to false, so every record must state the field.
        QCOMPARE(line.value(u"shadow"_s), QJsonValue(media.shadow));
        // A link's record has its text and no attribute field. A media record is the other way
        // round, as the last check of the loop shows.
        if (media.attribute.isEmpty()) {
            QVERIFY2(!line.contains(u"attribute"_s) && line.contains(u"text"_s),
                     qPrintable(result.outputLines[i]));
            continue;
        }
        QCOMPARE(line.value(u"attribute"_s).toString(), media.attribute);
        // Presence and value are checked apart because a missing key and an empty string both read
        // as "". For pic.png the alt key must be there and empty; for fallback.png it must be
        // absent.
        QCOMPARE(line.contains(u"descriptor"_s), media.descriptor.has_value());
        QCOMPARE(line.value(u"descriptor"_s).toString(), media.descriptor.value_or(QString()));
        QCOMPARE(line.contains(u"alt"_s), media.alt.has_value());
        QCOMPARE(line.value(u"alt"_s).toString(), media.alt.value_or(QString()));
        QVERIFY2(!line.contains(u"text"_s), qPrintable(result.outputLines[i]));
    }
}

// The widths 1280 and 400 lie on either side of the 600px limit in the picture's media query, so
// each row selects a different <source>.
void tst_DumpMedia::chosenSourceFollowsTheViewport_data() {
    QTest::addColumn<QString>("viewport");
    QTest::addColumn<QString>("chosen");
    QTest::addRow("wide") << u"1280x800"_s << u"/base/wide.webp"_s;
    QTest::addRow("narrow") << u"400x800"_s << u"/base/narrow.webp"_s;
}

// The chromium engine alone lays a page out in a viewport of the user's size.
void tst_DumpMedia::chosenSourceFollowsTheViewport() {
    QFETCH(QString, viewport);
    QFETCH(QString, chosen);
    if (!dumptests::dumpEngines().contains(u"chromium"_s))
        QSKIP("the chromium engine is not installed");
    const auto result = runDump(onEngine(u"chromium"_s, {u"--media-only"_s, u"--json"_s, u"--scroll=1"_s,
                                                         u"--viewport"_s, viewport, url(u"/media.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // Collects just the currentSrc records and passes over those made from attributes, since both
    // <source> addresses are printed at either width and would prove nothing.
    QStringList current;
    for (const QString &line : result.outputLines) {
        const QJsonObject object = jsonLine(line);
        if (object.value(u"attribute"_s).toString() == u"currentSrc"_s)
            current << object.value(u"url"_s).toString();
    }
    // Exactly one entry may remain. A second would mean that an image whose shown address is
    // already among its attributes had been reported twice.
    QCOMPARE(current, QStringList{url(chosen)});
}

void tst_DumpMedia::pageCannotChangeItsMedia_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("mode");
    for (const QString &engine : dumptests::dumpEngines()) {
        // An empty mode adds no option, so this row reads the top document alone.
        QTest::addRow("%s: top document", qPrintable(engine)) << engine << QString();
        QTest::addRow("%s: all frames", qPrintable(engine)) << engine << u"--all-frames"_s;
    }
}

// The page holds one image with two addresses. If the read went through what the page replaced,
// the output would show a /fake- address, a wrongly split srcset or no element at all, so finding
// just the two real addresses in order rules these out.
void tst_DumpMedia::pageCannotChangeItsMedia() {
    QFETCH(QString, engine);
    QFETCH(QString, mode);
    QStringList arguments{u"--media"_s, u"--shadow"_s};
    if (!mode.isEmpty())
        arguments << mode;
    const auto result = runDump(onEngine(engine, arguments << url(u"/media_tamper.html"_s)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.outputLines, (QStringList{url(u"/real.png"_s), url(u"/real2.png"_s)}));
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpMedia)
#include "tst_DumpMedia.moc"
