/*
 * Runs the dump program with --crawl against a small HTTP server inside the test process and
 * checks printed lines, exit codes and the requests the server saw. The routes are set up once, in
 * initTestCase(), and form one little site that most tests share; two tests add routes of their
 * own later. Each test takes its rows from its _data twin, one or more per engine, starts the
 * program through crawl(), runDump() or DumpChild, and often folds the JSON lines to a page order
 * with pagesOf(). The server lives through the whole run, so its request counts keep growing, and
 * tests that need them mostly compare a count before with one after.
 */
#include "DumpChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::DumpChild;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::TestHttpServer;

namespace {

// Targets go into the href as they are, without escaping, so they must not hold a double quote.
// Relative paths and fragments reach the browser unresolved, which lets the pages below test how
// addresses are resolved.
QByteArray pageLinking(const QStringList &targets) {
    QByteArray html = "<!DOCTYPE html><html><body>";
    for (const QString &target : targets)
        html += "<a href=\"" + target.toUtf8() + "\">x</a>";
    return html + "</body></html>";
}

// The pages of a run's JSON lines, each once, in the order their lines came.
QStringList pagesOf(const QStringList &jsonLines) {
    QStringList pages;
    for (const QString &line : jsonLines) {
        const QString page = QJsonDocument::fromJson(line.toUtf8()).object().value(u"page"_s).toString();
        // Only neighbouring lines are folded: lines of pages A, A, B, A give A, B, A. The tests
        // count on this, since a page printed in two places then shows up twice instead of
        // vanishing.
        if (pages.isEmpty() || pages.last() != page)
            pages << page;
    }
    return pages;
}

// The request's query, from the request line of its head.
QString queryOf(const QByteArray &requestHead) {
    // "GET /cal?month=3 HTTP/1.1" gives the target "/cal?month=3" and from it "month=3". Without a
    // question mark indexOf() is -1, so the whole target comes back.
    const QByteArray target = requestHead.left(requestHead.indexOf("\r\n")).split(' ').value(1);
    return QString::fromUtf8(target.mid(target.indexOf('?') + 1));
}

} // namespace

class tst_DumpCrawl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pagesForDepthAndScope_data();
    void pagesForDepthAndScope();
    void robotsForbiddenFolderNeverAsked_data();
    void robotsForbiddenFolderNeverAsked();
    void perHostLimitHolds_data();
    void perHostLimitHolds();
    void sameOrderWhateverTheJobs_data();
    void sameOrderWhateverTheJobs();
    void waitsWhenAskedToAndTriesAgain_data();
    void waitsWhenAskedToAndTriesAgain();
    void sitemapSeedsTheCrawl_data();
    void sitemapSeedsTheCrawl();
    void resumesAfterSigterm_data();
    void resumesAfterSigterm();
    void foreignOrDamagedStateRefused_data();
    void foreignOrDamagedStateRefused();
    void filtersShapeTheLinesNotTheCrawl_data();
    void filtersShapeTheLinesNotTheCrawl();

private:
    QString url(const QString &path, const QString &host = u"127.0.0.1"_s) const {
        return m_server.url(path, host).toString();
    }
    QStringList crawl(const QString &engine, const QStringList &arguments, int expectedExit = 0);

    TestHttpServer m_server;
    // Slow pages asked for whose delay is still running, and below it the highest value that count
    // has had since init().
    int m_open = 0;
    int m_mostOpen = 0;
    int m_tooMany = 0;
};

// Listening comes first because the absolute addresses put into pages and redirects are taken from
// the server.
void tst_DumpCrawl::initTestCase() {
    QVERIFY(m_server.listen());
    const QString other = url(u"/elsewhere.html"_s, u"localhost"_s);
    // The start page holds one link for each case: plain pages, a fragment, a folder robots.txt
    // forbids, a file that is no page, a redirect within the host and one off it, a 404, an
    // endless calendar, another host and a scheme that is no page. The order matters, as the
    // expected page lists follow it.
    m_server.setHtmlRoute(u"/"_s,
                          pageLinking({u"/docs/a.html"_s, u"/docs/b.html#part"_s, u"/private/p.html"_s,
                                       u"/files/archive.zip"_s, u"/in.html"_s, u"/out.html"_s,
                                       u"/missing.html"_s, u"/cal?month=0"_s, other, u"mailto:x@y"_s}));
    // Links back to the start page and to itself must not bring either page up a second time.
    m_server.setHtmlRoute(u"/docs/a.html"_s, pageLinking({u"/docs/deep/c.html"_s, u"/"_s, u"./a.html"_s}));
    // "../docs/deep/c.html" seen from /docs/ is /docs/deep/c.html, which a.html links too. The
    // page is thus found twice under two spellings and has to be printed once.
    m_server.setHtmlRoute(u"/docs/b.html"_s, pageLinking({u"/docs/a.html"_s, u"../docs/deep/c.html"_s}));
    m_server.setHtmlRoute(u"/docs/deep/c.html"_s, pageLinking({u"/docs/deep/d.html"_s}));
    // A page shows in the output by its links: this one links itself.
    m_server.setHtmlRoute(u"/docs/deep/d.html"_s, pageLinking({u"#top"_s}));
    m_server.setHtmlRoute(u"/private/p.html"_s, pageLinking({u"/private/q.html"_s}));
    m_server.setHtmlRoute(u"/media.html"_s, "<!DOCTYPE html><html><body><img src=\"/docs/deep/d.html\">"
                                            "<a href=\"/docs/deep/c.html\">c</a></body></html>");
    m_server.setHtmlRoute(u"/landed.html"_s, pageLinking({u"/docs/a.html"_s}));
    TestHttpServer::Response in;
    in.status = 302;
    in.headers = {{"Location", "/landed.html"}};
    // A redirected page is expected under the address it lands on, so the lists below name
    // /landed.html and never /in.html.
    m_server.setRoute(u"/in.html"_s, in);
    // Copied from the first redirect to keep its 302; only the Location differs and leaves the
    // host, so no expected list of a crawl from the start page has the target.
    TestHttpServer::Response out = in;
    out.headers = {{"Location", other.toUtf8()}};
    m_server.setRoute(u"/out.html"_s, out);
    // No route is set for /elsewhere-2.html, so a crawl seeded at /elsewhere.html with depth 1
    // meets a page that fails and ends with exit code 1.
    m_server.setHtmlRoute(u"/elsewhere.html"_s, pageLinking({u"/elsewhere-2.html"_s}));
    TestHttpServer::Response missing;
    missing.status = 404;
    // The error page carries a link on purpose: were its body read like a normal page,
    // /missing.html would turn up among the printed pages.
    missing.body = pageLinking({u"/from-missing.html"_s});
    m_server.setRoute(u"/missing.html"_s, missing);
    // A calendar trap: every month links the next, without end.
    m_server.setHandler(u"/cal"_s, [](const QByteArray &head) {
        // "month=4" gives 4 and a link to month=5. A query without a number counts as 0, since
        // toInt() returns 0 when it fails.
        const int month = queryOf(head).section(u'=', 1).toInt();
        TestHttpServer::Response response;
        response.body = pageLinking({u"/cal?month=%1"_s.arg(month + 1)});
        return response;
    });
    TestHttpServer::Response robots;
    robots.contentType = "text/plain";
    // The second group forbids everything, but to another robot only. A crawl that mixed the
    // groups up would find the whole site closed.
    robots.body = "User-agent: *\nDisallow: /private/\n\nUser-agent: otherbot\nDisallow: /\n";
    m_server.setRoute(u"/robots.txt"_s, robots);
    // Slow pages whose concurrency the server counts.
    QStringList slow;
    for (int i = 0; i < 8; ++i)
        slow << u"/slow/%1.html"_s.arg(i);
    m_server.setHtmlRoute(u"/slow/"_s, pageLinking(slow));
    for (const QString &path : slow) {
        m_server.setHandler(path, [this](const QByteArray &) {
            // Counted when the request arrives and released by a timer as long as the response's
            // own delay, so the count covers the wait for the answer and not the rendering after
            // it. With one page at a time the eight pages take at least 8 × 1.5 = 12 seconds,
            // which the time limits of tests must allow for.
            m_mostOpen = std::max(m_mostOpen, ++m_open);
            TestHttpServer::Response response;
            response.body = pageLinking({u"/docs/deep/d.html"_s});
            // Long enough for the pages to overlap on a slow machine, whose renderers start late.
            response.delayMs = 1500;
            QTimer::singleShot(response.delayMs, this, [this] { --m_open; });
            return response;
        });
    }
}

// Runs before every row. Without it a peak of 3 from one engine's second row would fail the next
// engine's row with a limit of 1.
void tst_DumpCrawl::init() {
    m_open = 0;
    m_mostOpen = 0;
    m_tooMany = 0;
}

// Runs one crawl to its end and returns its output lines. A run that ends otherwise than expected
// has its description logged first, as the bare exit codes would tell little about the cause.
QStringList tst_DumpCrawl::crawl(const QString &engine, const QStringList &arguments, int expectedExit) {
    const dumptests::DumpResult result = runDump({onEngine(engine, QStringList{u"--crawl"_s} + arguments)});
    if (result.exitCode != expectedExit || result.crashed)
        qWarning("%s", qPrintable(result.description));
    // QCOMPARE leaves the enclosing function with a plain return, which a function with a result
    // can't do, hence the lambda. A mismatch marks the test as failed but does not stop it: the
    // caller still gets the lines and goes on.
    [&] { QCOMPARE(result.exitCode, expectedExit); }();
    return result.outputLines;
}

void tst_DumpCrawl::pagesForDepthAndScope_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("exitCode");
    for (const QString &engine : dumptests::dumpEngines()) {
        auto row = [&](const char *name, const QStringList &arguments, const QStringList &paths,
                       int exitCode) {
            QStringList pages;
            for (const QString &path : paths)
                pages << (path.startsWith(u"http"_s) ? path : url(path));
            QTest::addRow("%s, %s", qPrintable(engine), name) << engine << arguments << pages << exitCode;
        };
        // The 404 fails the run: a page failed.
        row("depth 0", {u"--depth"_s, u"0"_s, url(u"/"_s)}, {u"/"_s}, 0);
        // Depth 1 is the start page and what it links. The forbidden page, the archive, the
        // off-host redirect and the mail address leave no page in the list, and /missing.html
        // makes the exit code 1.
        row("depth 1, host", {u"--depth"_s, u"1"_s, url(u"/"_s)},
            {u"/"_s, u"/docs/a.html"_s, u"/docs/b.html"_s, u"/landed.html"_s, u"/cal?month=0"_s}, 1);
        // No --depth is given, so this row also pins the default of 2: c.html and month=1 are two
        // links away and listed, while d.html and month=2, three away, are not.
        row("depth 2, host", {url(u"/"_s)},
            {u"/"_s, u"/docs/a.html"_s, u"/docs/b.html"_s, u"/landed.html"_s, u"/cal?month=0"_s,
             u"/docs/deep/c.html"_s, u"/cal?month=1"_s},
            1);
        // The prefix is the seed's folder, /docs/. The link from a.html to the start page falls
        // outside it, so the 404 is never met and the run ends with 0.
        row("prefix", {u"--scope"_s, u"prefix"_s, url(u"/docs/a.html"_s)},
            {u"/docs/a.html"_s, u"/docs/deep/c.html"_s, u"/docs/deep/d.html"_s}, 0);
        row("exclude the calendar", {u"--depth"_s, u"1"_s, u"--scope-exclude"_s, u"month="_s, url(u"/"_s)},
            {u"/"_s, u"/docs/a.html"_s, u"/docs/b.html"_s, u"/landed.html"_s}, 1);
        // The seed doesn't match the pattern and is printed all the same: the scope decides about
        // links found, not about the address the user gave. /missing.html is out of scope, hence
        // exit code 0.
        row("match the docs", {u"--scope-match"_s, u"/docs/"_s, url(u"/"_s)},
            {u"/"_s, u"/docs/a.html"_s, u"/docs/b.html"_s, u"/docs/deep/c.html"_s}, 0);
        // The cap is used up by the start page and its first two links, before the crawl gets to
        // /missing.html, so nothing fails.
        row("page cap", {u"--max-pages"_s, u"3"_s, url(u"/"_s)},
            {u"/"_s, u"/docs/a.html"_s, u"/docs/b.html"_s}, 0);
        // The trap ends at the depth bound.
        row("calendar trap", {u"--depth"_s, u"5"_s, url(u"/cal?month=0"_s)},
            {u"/cal?month=0"_s, u"/cal?month=1"_s, u"/cal?month=2"_s, u"/cal?month=3"_s, u"/cal?month=4"_s,
             u"/cal?month=5"_s},
            0);
        // The other host is reached only as a seed, and then its scope is its own.
        row("another host's seed", {u"--depth"_s, u"1"_s, url(u"/elsewhere.html"_s, u"localhost"_s)},
            {url(u"/elsewhere.html"_s, u"localhost"_s)}, 1);
    }
}

void tst_DumpCrawl::pagesForDepthAndScope() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pages);
    QFETCH(int, exitCode);
    // The options go before the row's arguments, whose last one is the seed. JSON is needed
    // because plain lines don't name the page they were found on.
    const QStringList lines = crawl(engine, QStringList{u"--json"_s} + arguments, exitCode);
    QCOMPARE(pagesOf(lines), pages);
    // Every page's lines say its depth and the page that led there.
    for (const QString &line : lines) {
        const QJsonObject link = QJsonDocument::fromJson(line.toUtf8()).object();
        // Presence is checked apart from the values: toInt() of a missing depth is 0, so a line
        // with a null "from" and no depth at all would pass the comparison below.
        QVERIFY2(link.contains(u"depth"_s) && link.contains(u"from"_s), qPrintable(line));
        // A null "from" and depth 0 must go together: a seed was led to by no page, and each
        // deeper page was.
        QCOMPARE(link.value(u"from"_s).isNull(), link.value(u"depth"_s).toInt() == 0);
    }
}

void tst_DumpCrawl::robotsForbiddenFolderNeverAsked_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("ignoreRobots");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s, obeyed", qPrintable(engine)) << engine << false;
        QTest::addRow("%s, ignored", qPrintable(engine)) << engine << true;
    }
}

void tst_DumpCrawl::robotsForbiddenFolderNeverAsked() {
    QFETCH(QString, engine);
    QFETCH(bool, ignoreRobots);
    // Other tests and rows crawl the same site, so only the difference over this one run says
    // anything.
    const int before = m_server.requestCount(u"/private/p.html"_s);
    const int robotsBefore = m_server.requestCount(u"/robots.txt"_s);
    QStringList arguments{u"--depth"_s, u"1"_s, u"--scope-exclude"_s, u"month="_s, url(u"/"_s)};
    if (ignoreRobots)
        arguments.prepend(u"--ignore-robots"_s);
    // Called directly and not through crawl(), which returns the output lines alone; the error
    // lines are needed below.
    const dumptests::DumpResult result = runDump({onEngine(engine, QStringList{u"--crawl"_s} + arguments)});
    QCOMPARE(result.exitCode, 1); // the 404
    QCOMPARE(m_server.requestCount(u"/private/p.html"_s) - before, ignoreRobots ? 1 : 0);
    // Obeying costs one request for robots.txt for the whole run, not one per page; ignoring it
    // means not even asking.
    QCOMPARE(m_server.requestCount(u"/robots.txt"_s) - robotsBefore, ignoreRobots ? 0 : 1);
    // A file that is no page is listed and never asked for.
    QVERIFY(result.outputLines.contains(url(u"/files/archive.zip"_s)));
    // A plain zero and not a difference, as no crawl of this class may ever ask for the archive.
    QCOMPARE(m_server.requestCount(u"/files/archive.zip"_s), 0);
    // Ignoring robots.txt is announced among the error lines, by the option's name, and a run that
    // obeys must not mention it.
    const bool said = std::any_of(result.errorLines.begin(), result.errorLines.end(),
                                  [](const QString &line) { return line.contains(u"--ignore-robots"_s); });
    QCOMPARE(said, ignoreRobots);
}

void tst_DumpCrawl::perHostLimitHolds_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("perHost");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s, 1", qPrintable(engine)) << engine << 1;
        QTest::addRow("%s, 3", qPrintable(engine)) << engine << 3;
    }
}

void tst_DumpCrawl::perHostLimitHolds() {
    QFETCH(QString, engine);
    QFETCH(int, perHost);
    // Eight jobs are enough for all slow pages at once, so the host limit is the only thing that
    // can hold them back. The default depth of 2 reaches d.html, the last of the 17 lines: 8 + 8 +
    // 1.
    const QStringList lines =
        crawl(engine, {u"-j"_s, u"8"_s, u"--per-host"_s, QString::number(perHost), url(u"/slow/"_s)});
    // The index's eight lines, one of each slow page, and the page they all link.
    QCOMPARE(lines.size(), 17);
    QVERIFY2(m_mostOpen <= perHost, qPrintable(QString::number(m_mostOpen)));
    // The limit is reached, not only kept: the pages did load side by side.
    QCOMPARE(m_mostOpen, perHost);
}

void tst_DumpCrawl::sameOrderWhateverTheJobs_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// A run with one job gives the reference order, and runs with six, where pages finish in changing
// order, must print exactly the same. Whole lines are compared, so depth and "from" have to agree
// as well as the pages.
void tst_DumpCrawl::sameOrderWhateverTheJobs() {
    QFETCH(QString, engine);
    // The host limit is raised to 8 because the site is nearly all one host; a lower limit could
    // keep the six jobs from ever overlapping.
    const QStringList base{u"--json"_s, u"--depth"_s, u"3"_s, u"--per-host"_s, u"8"_s, url(u"/"_s)};
    const QStringList one = crawl(engine, QStringList{u"-j"_s, u"1"_s} + base, 1);
    const QStringList pages = pagesOf(one);
    // Each page once.
    QCOMPARE(QSet<QString>(pages.begin(), pages.end()).size(), pages.size());
    for (int run = 0; run < 2; ++run)
        QCOMPARE(crawl(engine, QStringList{u"-j"_s, u"6"_s} + base, 1), one);
}

void tst_DumpCrawl::waitsWhenAskedToAndTriesAgain_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("status");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s, 429", qPrintable(engine)) << engine << 429;
        QTest::addRow("%s, 503", qPrintable(engine)) << engine << 503;
    }
}

void tst_DumpCrawl::waitsWhenAskedToAndTriesAgain() {
    QFETCH(QString, engine);
    QFETCH(int, status);
    // A path for each row, so that a handler left from an earlier row can't answer this one.
    const QString path = u"/busy-%1-%2.html"_s.arg(engine).arg(status);
    // Shared pointers, since the server keeps the handler after this function has returned;
    // references to locals would dangle if the path were asked for later.
    auto asked = std::make_shared<QList<qint64>>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_server.setHandler(path, [asked, status, clock](const QByteArray &) {
        asked->append(clock->elapsed());
        TestHttpServer::Response response;
        response.body = pageLinking({u"/docs/deep/d.html"_s});
        // The request is added before the test, so sizes 1 and 2 get the error and the third
        // request gets the page.
        if (asked->size() < 3) {
            response.status = status;
            response.headers = {{"Retry-After", "1"}};
        }
        return response;
    });
    const QStringList lines = crawl(engine, {u"--depth"_s, u"0"_s, url(path)});
    // The refused tries carry the same link in their bodies, yet only one line may come out, and
    // the exit code stays 0.
    QCOMPARE(lines, QStringList{url(u"/docs/deep/d.html"_s)});
    // Has to come before the times are read: at() must not be called past the end of the list. The
    // bound below is 900 ms and not 1000 to leave room for timers that are a little off.
    QCOMPARE(asked->size(), 3);
    // A second at least between the tries (Retry-After, or the first pause without it).
    QVERIFY2(asked->at(1) - asked->at(0) >= 900, qPrintable(QString::number(asked->at(1) - asked->at(0))));
}

void tst_DumpCrawl::sitemapSeedsTheCrawl_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// The sitemap is an index that names a second file, so both forms are read. The robots.txt above
// names no sitemap, so the crawl has to look at /sitemap.xml by itself.
void tst_DumpCrawl::sitemapSeedsTheCrawl() {
    QFETCH(QString, engine);
    TestHttpServer::Response index;
    index.contentType = "application/xml";
    index.body =
        "<sitemapindex><sitemap><loc>" + url(u"/pages.xml"_s).toUtf8() + "</loc></sitemap></sitemapindex>";
    m_server.setRoute(u"/sitemap.xml"_s, index);
    TestHttpServer::Response pages = index;
    pages.body = "<urlset><url><loc>" + url(u"/docs/deep/d.html"_s).toUtf8() + "</loc></url><url><loc>" +
                 url(u"/elsewhere.html"_s, u"localhost"_s).toUtf8() + "</loc></url></urlset>";
    m_server.setRoute(u"/pages.xml"_s, pages);
    // Depth 0 follows no links, and a.html doesn't link d.html directly, so d.html can only come
    // from the sitemap, whose pages count as seeds. The localhost address listed beside it is out
    // of the seed's scope.
    const QStringList lines =
        crawl(engine, {u"--json"_s, u"--sitemap"_s, u"--depth"_s, u"0"_s, url(u"/docs/a.html"_s)});
    // The seed, then what the sitemap lists within the scope.
    QCOMPARE(pagesOf(lines), (QStringList{url(u"/docs/a.html"_s), url(u"/docs/deep/d.html"_s)}));
}

void tst_DumpCrawl::resumesAfterSigterm_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void tst_DumpCrawl::resumesAfterSigterm() {
    QFETCH(QString, engine);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString state = folder.filePath(u"crawl.state"_s);
    // Both runs get the very same arguments, state file included. One page at a time on the host
    // keeps the first run slow enough to be stopped halfway.
    const QStringList arguments = onEngine(
        engine, {u"--crawl"_s, u"--json"_s, u"--per-host"_s, u"1"_s, u"--state"_s, state, url(u"/slow/"_s)});
    // DumpChild and not runDump(), because the process has to be watched and signalled while it is
    // still running.
    DumpChild::Setup setup;
    setup.arguments = arguments;
    DumpChild first(setup);
    // Stopped once some slow pages are out and others are not.
    QVERIFY(QTest::qWaitFor([&] { return first.outputLines().size() >= 10; }, 60000));
    ::kill(static_cast<pid_t>(first.pid()), SIGTERM);
    QVERIFY2(first.waitForExit(), qPrintable(first.describe()));
    // 128 + 15, the usual exit code for an end by SIGTERM.
    QCOMPARE(first.exitCode(), 143);
    QVERIFY(QFile::exists(state));
    const QStringList firstPages = pagesOf(first.outputLines());
    // The index and eight slow pages make nine, so fewer than nine proves that some slow page was
    // left for the second run.
    QVERIFY2(firstPages.size() < 9, qPrintable(firstPages.join(u' ')));

    const dumptests::DumpResult second = runDump({arguments});
    QCOMPARE(second.exitCode, 0);
    // Every page exactly once over the two runs, in the crawl's order.
    QStringList expected{url(u"/slow/"_s)};
    for (int i = 0; i < 8; ++i)
        expected << url(u"/slow/%1.html"_s.arg(i));
    expected << url(u"/docs/deep/d.html"_s);
    // Joined without folding, so a page printed by both runs would stand twice and fail the
    // comparison.
    QCOMPARE(firstPages + pagesOf(second.outputLines), expected);
    // pagesOf() hides how many lines a page had; the sum of 17 shows that none was lost or doubled
    // at the break.
    QCOMPARE(first.outputLines().size() + second.outputLines.size(), 17);
}

void tst_DumpCrawl::foreignOrDamagedStateRefused_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s, another seed", qPrintable(engine))
            << engine << u"foreign"_s << u"another crawl's"_s;
        QTest::addRow("%s, damaged", qPrintable(engine)) << engine << u"damaged"_s << u"is damaged"_s;
        QTest::addRow("%s, not a state", qPrintable(engine))
            << engine << u"other"_s << u"not a crawl's state"_s;
    }
}

void tst_DumpCrawl::foreignOrDamagedStateRefused() {
    QFETCH(QString, engine);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString state = folder.filePath(u"crawl.state"_s);
    // A finished crawl of a.html writes a genuine state file first, which each kind then spoils in
    // its own way. For "foreign" the file stays as it is and only the seed changes.
    crawl(engine, {u"--depth"_s, u"0"_s, u"--state"_s, state, url(u"/docs/a.html"_s)});
    QFile file(state);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    if (kind == u"damaged"_s)
        text.replace("printed 1", "printed 0");
    else if (kind == u"other"_s)
        text = "my notes\n";
    // After readAll() the position is at the end. Cutting the file to nothing moves it back to the
    // start and leaves no rest of the old text behind a shorter new one.
    file.resize(0);
    file.write(text);
    // Closed so that the text is on disk before the program opens the file.
    file.close();
    const QString seed = kind == u"foreign"_s ? url(u"/docs/b.html"_s) : url(u"/docs/a.html"_s);
    const int before = m_server.requestCount(u"/docs/b.html"_s);
    const dumptests::DumpResult result =
        runDump({onEngine(engine, {u"--crawl"_s, u"--depth"_s, u"0"_s, u"--state"_s, state, seed})});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.outputLines.isEmpty());
    // Only the foreign row has b.html as its seed; there the unchanged count shows that the state
    // was refused before any page was loaded.
    QCOMPARE(m_server.requestCount(u"/docs/b.html"_s), before);
    QVERIFY2(result.errorLines.join(u'\n').contains(message), qPrintable(result.errorLines.join(u'\n')));
    // The file is left as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
}

void tst_DumpCrawl::filtersShapeTheLinesNotTheCrawl_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void tst_DumpCrawl::filtersShapeTheLinesNotTheCrawl() {
    QFETCH(QString, engine);
    // Only the calendar's lines are printed, but the pages they are on are all read.
    const QStringList lines =
        crawl(engine, {u"--depth"_s, u"1"_s, u"--match"_s, u"month="_s, url(u"/"_s)}, 1);
    // The start page gives the line for month=0 and the calendar page, one link further, the line
    // for month=1. The other pages are read too, as the exit code 1 from /missing.html shows.
    QCOMPARE(lines, (QStringList{url(u"/cal?month=0"_s), url(u"/cal?month=1"_s)}));
    // A media address is printed with --media and never followed: the image is a page that would
    // print its own line, the link beside it is followed.
    const QStringList media =
        crawl(engine, {u"--json"_s, u"--media"_s, u"--depth"_s, u"1"_s, url(u"/media.html"_s)});
    QCOMPARE(pagesOf(media), (QStringList{url(u"/media.html"_s), url(u"/docs/deep/c.html"_s)}));
    QVERIFY2(media.join(u'\n').contains(url(u"/docs/deep/d.html"_s)), qPrintable(media.join(u'\n')));
}

// The class is declared in a source file and not in a header, so moc's output has to be included
// after it; otherwise its meta-object would be missing at link time.
ANCHORTRAWLER_QTEST_MAIN(tst_DumpCrawl)
#include "tst_DumpCrawl.moc"
