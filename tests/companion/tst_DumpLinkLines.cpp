#include "DumpChild.h"
#include "engine/EngineVersion.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// A JavaScript string literal of exactly these UTF-16 units, NUL and lone surrogates included.
QByteArray javascriptString(const QString &text) {
    QByteArray literal = "\"";
    for (const QChar c : text)
        literal += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    return literal + "\"";
}

// Links made by a script, so that their href attributes hold exactly these characters, under a
// base that no relative address resolves against: every href the URL parser rejects is read back
// as written.
QByteArray pageOfLinks(const QStringList &hrefs, const QString &shadowHref, const QByteArray &frameBody) {
    QByteArray list;
    for (const QString &href : hrefs)
        list += javascriptString(href) + ",";
    return "<!DOCTYPE html><html><head><base href=\"mailto:x\"></head><body><div id=\"host\"></div>"
           "<iframe srcdoc=\"<base href='mailto:x'><body>" +
           frameBody +
           "\"></iframe><script>"
           "for (const href of [" +
           list +
           "]) { const a = document.createElement('a'); a.setAttribute('href', href); a.textContent = 'x';"
           " document.body.append(a); }"
           "const root = document.getElementById('host').attachShadow({mode: 'open'});"
           "const inShadow = document.createElement('a'); inShadow.setAttribute('href', " +
           javascriptString(shadowHref) + "); root.append(inShadow);</script></body></html>";
}

const QStringList kHostileHrefs{
    u"http://127.0.0.1/good.html"_s,
    u"http://h:99999/a\nb"_s,
    u"http://h:99999/a\r\n dir=/tmp\n out=planted.txt"_s,
    u"http://[x\vy\fz"_s,
    u"http://h:99999/\u0085\u2028\u2029"_s,
    QString(u"http://h:99999/a\0b"_s),
    u" out=planted.txt"_s,
    u"\u3000\tx"_s,
    u"\u001B]0;title\u0007http://h:99999/"_s,
    QString(u"http://[\xD800\n"_s),
};
const QString kShadowHref = u"http://h:99999/shadow\n out=s.txt"_s;
// In the frame's srcdoc, itself an attribute: "&amp;#10;" is a line feed in the frame's href.
const QByteArray kFrameBody = "<a href=' out=frame.txt'>f</a><a href='http://h:99999/f&amp;#10;g'>g</a>";

// Whether the engine reads an href the URL parser rejected as the page wrote it. The chromium
// engine does, and so does Qt WebEngine on Chromium 122 (Qt 6.8, Debian 13); the older parser of
// Chromium 102 (Qt 6.4, Debian 12) takes line breaks out and gives some such hrefs as the empty
// string. Debian ships no Qt WebEngine between the two.
bool readsRejectedAsWritten(const QString &engine) {
    return engine == u"chromium"_s ||
           engine::runningEngineVersion().chromium.section(u'.', 0, 0).toInt() >= 122;
}

// The lines each engine gives the top document's links.
QStringList topLines(const QString &engine) {
    if (readsRejectedAsWritten(engine))
        return {u"http://127.0.0.1/good.html"_s,
                u"http://h:99999/a%0Ab"_s,
                u"http://h:99999/a%0D%0A dir=/tmp%0A out=planted.txt"_s,
                u"http://[x%0By%0Cz"_s,
                u"http://h:99999/%C2%85%E2%80%A8%E2%80%A9"_s,
                u"http://h:99999/a%00b"_s,
                u"%20out=planted.txt"_s,
                u"%E3%80%80%09x"_s,
                u"%1B]0;title%07http://h:99999/"_s,
                u"http://[\uFFFD%0A"_s};
    return {u"http://127.0.0.1/good.html"_s,
            u"http://h:99999/ab"_s,
            u"http://h:99999/a%20dir=/tmp%20out=planted.txt"_s,
            u"http://[x%0By%0Cz/"_s,
            u"http://h:99999/%C2%85%E2%80%A8%E2%80%A9"_s,
            u"http://h:99999/a%00b"_s,
            QString(),
            QString(),
            QString(),
            u"http://[%EF%BF%BD/"_s};
}

QStringList shadowLines(const QString &engine) {
    return {readsRejectedAsWritten(engine) ? u"http://h:99999/shadow%0A out=s.txt"_s
                                           : u"http://h:99999/shadow%20out=s.txt"_s};
}

QStringList frameLines(const QString &engine) {
    if (readsRejectedAsWritten(engine))
        return {u"%20out=frame.txt"_s, u"http://h:99999/f%0Ag"_s};
    return {QString(), u"http://h:99999/fg"_s};
}

// Split at every LF or NUL, whichever the form ends its records with.
QStringList records(const QByteArray &output, char end) {
    QStringList list;
    qsizetype from = 0;
    for (qsizetype at = output.indexOf(end); at >= 0; at = output.indexOf(end, from)) {
        list << QString::fromUtf8(output.mid(from, at - from));
        from = at + 1;
    }
    if (from < output.size())
        list << u"unended: "_s + QString::fromUtf8(output.mid(from));
    return list;
}

} // namespace

class tst_DumpLinkLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void everyLinkIsOneRecord_data();
    void everyLinkIsOneRecord();
    void jsonKeepsTheLinkAsThePageHadIt_data();
    void jsonKeepsTheLinkAsThePageHadIt();
    void downloadManagerReadsOnlyAddresses();
    void addressInAMessageMovesNoCursor_data();
    void addressInAMessageMovesNoCursor();

private:
    QString url(const QString &path) const { return m_server.url(path).toString(); }

    TestHttpServer m_server;
};

void tst_DumpLinkLines::initTestCase() {
    QVERIFY(m_server.listen());
    m_server.setHtmlRoute(u"/hostile-links.html"_s, pageOfLinks(kHostileHrefs, kShadowHref, kFrameBody));
}

void tst_DumpLinkLines::everyLinkIsOneRecord_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("lines");
    for (const QString &engine : dumptests::dumpEngines()) {
        const QByteArray nameBytes = engine.toUtf8();
        const char *name = nameBytes.constData();
        QTest::addRow("%s: lines", name) << engine << QStringList{} << topLines(engine);
        QTest::addRow("%s: NUL", name) << engine << QStringList{u"-0"_s} << topLines(engine);
        QTest::addRow("%s: frames", name)
            << engine << QStringList{u"--frames"_s} << topLines(engine) + frameLines(engine);
        QTest::addRow("%s: all frames, NUL", name)
            << engine << QStringList{u"--all-frames"_s, u"-0"_s} << topLines(engine) + frameLines(engine);
        QTest::addRow("%s: shadow", name)
            << engine << QStringList{u"--shadow"_s} << shadowLines(engine) + topLines(engine);
    }
}

// However a page writes its addresses, each is one line (or one NUL-ended record), with no control
// character in it and no white space first.
void tst_DumpLinkLines::everyLinkIsOneRecord() {
    QFETCH(QString, engine);
    QFETCH(QStringList, options);
    QFETCH(QStringList, lines);
    const auto result = runDump(onEngine(engine, options + QStringList{url(u"/hostile-links.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    const QStringList got = records(result.output, options.contains(u"-0"_s) ? '\0' : '\n');
    QCOMPARE(got, lines);
    for (const QString &line : got) {
        QVERIFY2(!line.startsWith(u' ') && !line.startsWith(u'\t'), qPrintable(line));
        for (const QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F) && c != u'\u2028' &&
                         c != u'\u2029',
                     qPrintable(line));
    }
}

void tst_DumpLinkLines::jsonKeepsTheLinkAsThePageHadIt_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("urls");
    QStringList asWritten{kShadowHref};
    asWritten += kHostileHrefs;
    asWritten += QStringList{u" out=frame.txt"_s, u"http://h:99999/f\ng"_s};
    QTest::addRow("chromium") << u"chromium"_s << asWritten;
    // Qt WebEngine hands a script's strings over with each lone surrogate replaced.
    QStringList asWrittenThroughQt = asWritten;
    for (QString &href : asWrittenThroughQt)
        href.replace(QChar(0xD800), QChar(0xFFFD));
    QTest::addRow("qt") << u"qt"_s
                        << (readsRejectedAsWritten(u"qt"_s)
                                ? asWrittenThroughQt
                                : shadowLines(u"qt"_s) + topLines(u"qt"_s) + frameLines(u"qt"_s));
}

void tst_DumpLinkLines::jsonKeepsTheLinkAsThePageHadIt() {
    QFETCH(QString, engine);
    QFETCH(QStringList, urls);
    const auto result = runDump(
        onEngine(engine, {u"--json"_s, u"--shadow"_s, u"--all-frames"_s, url(u"/hostile-links.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QStringList got;
    for (const QByteArray &line : result.output.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
        got << document.object().value(u"url"_s).toString();
    }
    QCOMPARE(got, urls);
}

// The README's own pipeline: a download manager fed the lines fetches what they name and nothing
// else. Were a line break or a first space left in, the page's " dir=" and " out=" lines would be
// read as options of the address before them, and its file would land where the page chose.
void tst_DumpLinkLines::downloadManagerReadsOnlyAddresses() {
    if (QStandardPaths::findExecutable(u"aria2c"_s).isEmpty())
        QSKIP("aria2c is not installed (scripts/install-deps test installs it)");
    QTemporaryDir downloads;
    QTemporaryDir elsewhere;
    QVERIFY(downloads.isValid() && elsewhere.isValid());
    TestHttpServer::Response file;
    file.contentType = "text/plain";
    file.body = "a file\n";
    m_server.setRoute(u"/file-1.txt"_s, file);
    m_server.setRoute(u"/file-2.txt"_s, file);
    const QStringList hrefs{url(u"/file-1.txt"_s), u" out=planted.txt"_s, url(u"/file-2.txt"_s),
                            u"\n dir="_s + elsewhere.path() + u"\n out=planted.txt"_s};
    m_server.setHtmlRoute(u"/downloads.html"_s, pageOfLinks(hrefs, url(u"/file-2.txt"_s), QByteArray()));

    dumptests::DumpChild::Setup setup;
    setup.arguments = onEngine(u"chromium"_s, {url(u"/downloads.html"_s)});
    setup.shellPipe = u"aria2c -q --no-conf --allow-overwrite=false --auto-file-renaming=false "
                      "--max-tries=1 --retry-wait=0 -d '"_s +
                      downloads.path() + u"' -i -"_s;
    const auto result = runDump(setup);
    QVERIFY2(!result.crashed, qPrintable(result.description));

    QStringList written;
    for (const QString &root : {downloads.path(), elsewhere.path()}) {
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            written << QDir(downloads.path()).relativeFilePath(files.next());
    }
    written.sort();
    QCOMPARE(written, (QStringList{u"file-1.txt"_s, u"file-2.txt"_s}));
}

void tst_DumpLinkLines::addressInAMessageMovesNoCursor_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// A list of addresses from elsewhere can hold terminal controls; the failure line quotes the
// address with them encoded, on one line.
void tst_DumpLinkLines::addressInAMessageMovesNoCursor() {
    QFETCH(QString, engine);
    const QString address = u"http://127.0.0.1:1/x?\u001B]0;owned\u0007\u001B[2J\rfake: ok\u009B"_s;
    dumptests::DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {u"-"_s});
    setup.input = address.toUtf8() + '\n';
    const auto result = runDump(setup);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.errorLines.size(), 1);
    QVERIFY2(result.errorLines[0].startsWith(
                 u"anchortrawler-dump: http://127.0.0.1:1/x?%1B]0;owned%07%1B[2J%0Dfake: ok%C2%9B: "_s),
             qPrintable(result.errorLines[0]));
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpLinkLines)
#include "tst_DumpLinkLines.moc"
