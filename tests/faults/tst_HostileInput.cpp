/*
 * Drives the real main window with awkward typed addresses and with pages built to strain it, and
 * checks that it keeps answering, shows no box or extra window, and saves the list it displays.
 * Two data tables feed two test methods; each row builds its own TForm1, loads a page from the
 * local server, presses a button and compares the list with URLs made from paths. The server and
 * its routes are made once for the whole run, while the held server, the temporary working folder
 * and the box recorder are renewed for each row. The form must be closed while that folder is
 * current, because links.txt is read back from there.
 */
#include "shell/browser/TWebBrowser.h"
#include "shell/window/Unit1.h"
#include "support/EventWait.h"
#include "support/HeldServer.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

using namespace anchortrawler;
using namespace anchortrawler::faults;
using shell::TForm1;
using testsupport::HeldServer;

namespace {

enum class Button { GetLinks, GetFrameLinks };

// What happens between loading the page and pressing the button.
enum class Scenario {
    Plain,
    DownloadOffered, // a download is asked for after the page is shown
    NavigatesAway,   // the page is navigating to a held page when the run starts
};

void click(TForm1 &form, Button button) {
    if (button == Button::GetLinks)
        clickGetLinks(form);
    else
        clickGetFrameLinks(form);
}

// The links run from /p0 to /p(count - 1) in page order, the same sequence that numbered("/p",
// count) gives for the expected list, so the two must change together.
QByteArray manyLinks(int count) {
    QByteArray html = "<!DOCTYPE html><html><body>\n";
    for (int i = 0; i < count; ++i)
        html += "<a href=\"/p" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</a>\n";
    return html + "</body></html>\n";
}

// Each frame's document is written inline in srcdoc, so a thousand frames cost no further
// requests. The inner href uses single quotes because a double quote would end the srcdoc
// attribute, and its path resolves against the address of the page around it.
QByteArray manyFrames(int count) {
    QByteArray html = "<!DOCTYPE html><html><body>\n";
    for (int i = 0; i < count; ++i)
        html +=
            "<iframe width=2 height=2 srcdoc=\"<a href='/f" + QByteArray::number(i) + "'>f</a>\"></iframe>\n";
    return html + "</body></html>\n";
}

// Order matters, since the tests compare lists position by position: numbered("/p", 3) gives /p0,
// /p1, /p2.
QStringList numbered(const QString &prefix, int count) {
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths << prefix + QString::number(i);
    return paths;
}

constexpr int kManyLinks = 100000;
constexpr int kManyFrames = 1000;
// The number of the deepest level, not a count of pages: levels 0 to 30 make 31 documents.
constexpr int kNesting = 30;
// A slash and 1,048,576 letters, so 1,048,577 characters before the server's origin is put in
// front.
const QString kLongPath = QStringLiteral("/") + QString(1 << 20, QLatin1Char('x'));

const QStringList kThreeLinks{QStringLiteral("/one.html"), QStringLiteral("/two.html"),
                              QStringLiteral("/three.html")};

} // namespace

// Lets the enums travel through the QVariant-based test columns. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Button)
Q_DECLARE_METATYPE(Scenario)

class tst_HostileInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badAddresses_data();
    void badAddresses();
    void hostilePages_data();
    void hostilePages();

private:
    QStringList expand(const QStringList &paths) const;
    void closeAndCheckSaved(TForm1 &form);

    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<HeldServer> m_held;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The directory to go back to in cleanup(), so that no row starts from another row's deleted
    // folder.
    QString m_previousDir;
    std::unique_ptr<BoxRecorder> m_boxes;
    quint16 m_closedPort = 0;
};

void tst_HostileInput::initTestCase() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    serveFaultPages(*m_server);
    m_server->setHtmlRoute(QStringLiteral("/many_links"), manyLinks(kManyLinks));
    m_server->setHtmlRoute(QStringLiteral("/many_frames"), manyFrames(kManyFrames));
    // Builds a chain: /deep/0 frames /deep/1, and so on to /deep/30, which has a link but no frame
    // and so ends it. Every level has one link of its own, /level-0 to /level-30.
    for (int level = 0; level <= kNesting; ++level) {
        QByteArray html = "<body><a href='/level-" + QByteArray::number(level) + "'>l</a>";
        if (level < kNesting)
            html += "<iframe src='/deep/" + QByteArray::number(level + 1) + "'></iframe>";
        m_server->setHtmlRoute(QStringLiteral("/deep/%1").arg(level), html + "</body>");
    }
    m_server->setHtmlRoute(QStringLiteral("/long_link"),
                           "<body><a href='" + kLongPath.toLatin1() + "'>long</a></body>");

    // The refusal carries a body with one link, and its row expects that link in the list, so the
    // body has to be shown as a page although no login is given.
    testsupport::TestHttpServer::Response login;
    login.status = 401;
    login.headers << std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"closed\"");
    login.body = "<body><a href='/login-link.html'>denied</a></body>";
    m_server->setRoute(QStringLiteral("/login"), login);

    // The attachment disposition makes the engine treat the answer as a download and not as a
    // page, so the page already shown stays in place.
    testsupport::TestHttpServer::Response download;
    download.contentType = "application/octet-stream";
    download.headers << std::pair<QByteArray, QByteArray>("Content-Disposition",
                                                          "attachment; filename=\"x.bin\"");
    download.body = QByteArray(4096, 'x');
    m_server->setRoute(QStringLiteral("/download"), download);

    // A port that refuses: one that was just free and is closed again.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    // Read while the probe still listens: serverPort() returns 0 once it is closed.
    m_closedPort = probe.serverPort();
    probe.close();
}

void tst_HostileInput::init() {
    m_held = std::make_unique<HeldServer>();
    QVERIFY(m_held->listen());
    // Set again for each row, because each has its own held server whose address may differ from
    // the last one's.
    m_server->setVariable(QStringLiteral("HELD"), m_held->url(QString()).toString());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to be read before the switch to the temporary folder, or cleanup() would return to a
    // folder it is about to delete.
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_boxes = std::make_unique<BoxRecorder>();
    // This flag belongs to the namespace and not to a form, so a value left by an earlier row
    // would still stand when the next form is made.
    shell::PageLoaded = false;
}

void tst_HostileInput::cleanup() {
    m_boxes.reset();
    // Leaves the temporary folder before it is removed, so that the process is not sitting in a
    // directory being deleted.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
    m_held.reset();
}

// The tables hold bare paths because the server's address is known only at run time; the order and
// any duplicates are kept.
QStringList tst_HostileInput::expand(const QStringList &paths) const {
    QStringList urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls << m_server->url(path).toString();
    return urls;
}

// Takes the displayed lines before closing, then expects links.txt to hold the same lines in the
// same order. A failed check returns only from this helper, not from the test that called it, so
// call it last.
void tst_HostileInput::closeAndCheckSaved(TForm1 &form) {
    const QStringList all = listLines(form);
    QVERIFY(form.close());
    const SavedList saved = readSavedList(m_dir->filePath(QStringLiteral("links.txt")));
    QVERIFY(saved.whole);
    QCOMPARE(saved.lines.size(), all.size());
    QVERIFY(saved.lines == all);
}

void tst_HostileInput::badAddresses_data() {
    QTest::addColumn<QString>("address");
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("    ");
    QTest::newRow("1 MB long") << origin + QLatin1Char('/') + QString(1 << 20, QLatin1Char('a'));
    QTest::newRow("NUL characters") << origin + QStringLiteral("/a") + QChar(0) + QStringLiteral("b") +
                                           QChar(0);
    // The letter between the two halves keeps them apart: side by side, 0xD800 and 0xDC00 would
    // form one valid character.
    QTest::newRow("lone surrogates") << origin + QStringLiteral("/a") + QChar(0xD800) + QStringLiteral("b") +
                                            QChar(0xDC00);
    QTest::newRow("javascript:") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("data:") << QStringLiteral(
        "data:text/html,<script>alert(1)</script><a href='http://x.test/'>x</a>");
    QTest::newRow("file: of a directory") << QStringLiteral("file://") + QDir::tempPath();
    // The .invalid top-level domain is reserved and never resolves.
    QTest::newRow("a host that does not resolve") << QStringLiteral("http://nonexistent.invalid/");
    QTest::newRow("a port that refuses") << QStringLiteral("http://127.0.0.1:%1/").arg(m_closedPort);
}

void tst_HostileInput::badAddresses() {
    QFETCH(QString, address);

    TForm1 form;
    form.show();
    QVERIFY(loadPage(form, m_server->url(QStringLiteral("/three_links.html")).toString(), 3, 0));
    clickGetLinks(form);
    const QStringList before = listLines(form);
    // One run header and three links.
    QCOMPARE(before.size(), 4);

    typeAddressAndEnter(form, address);
    QTest::qWait(1500); // whatever the engine makes of it has had time to show

    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(!otherWindowsVisible(&form));
    QVERIFY(form.isVisible());
    QVERIFY(eventLoopAnswers());
    // The typed address must neither add a line to the list nor take one away.
    QCOMPARE(listLines(form), before);

    // The window goes on working: the next page loads and is gathered.
    QVERIFY(loadPage(form, m_server->url(QStringLiteral("/three_links.html")).toString(), 3, 0));
    clickGetLinks(form);
    // Skips the four lines of the first run, which leaves the second run's header and its three
    // links.
    QCOMPARE(withHeadersMarked(listLines(form).mid(before.size())),
             QStringList{QStringLiteral("<header>")} + expand(kThreeLinks));
    QCOMPARE(m_boxes->texts(), QStringList());
    closeAndCheckSaved(form);
}

void tst_HostileInput::hostilePages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("links"); // the counts the captions show once the page is loaded
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("documents"); // completed navigations before the page is whole
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<Button>("button");
    QTest::addColumn<QStringList>("expected"); // paths on the server

    QTest::newRow("100,000 links") << "/many_links" << kManyLinks << 0 << 1 << Scenario::Plain
                                   << Button::GetLinks << numbered(QStringLiteral("/p"), kManyLinks);
    // No links are counted, as they all sit inside the frames. The page itself and its 1,000
    // frames make 1,001 completed navigations.
    QTest::newRow("1,000 frames") << "/many_frames" << 0 << kManyFrames << kManyFrames + 1 << Scenario::Plain
                                  << Button::GetFrameLinks << numbered(QStringLiteral("/f"), kManyFrames);
    // The captions count the top page alone, one link and one frame, while the frame run is
    // expected to reach all 31 levels.
    QTest::newRow("frames nested 30 deep")
        << "/deep/0" << 1 << 1 << kNesting + 1 << Scenario::Plain << Button::GetFrameLinks
        << numbered(QStringLiteral("/level-"), kNesting + 1);
    QTest::newRow("a link of 1 MB") << "/long_link" << 1 << 0 << 1 << Scenario::Plain << Button::GetLinks
                                    << QStringList{kLongPath};
    const QStringList real{QStringLiteral("/real-1.html"), QStringLiteral("/real-2.html")};
    QTest::newRow("redefined String, JSON, Array.prototype, links")
        << "/redefined_builtins.html" << 2 << 0 << 1 << Scenario::Plain << Button::GetLinks << real;
    QTest::newRow("redefined built-ins, frame run")
        << "/redefined_builtins.html" << 2 << 0 << 1 << Scenario::Plain << Button::GetFrameLinks << real;
    // The windows its script asks for are refused: the page stays.
    QTest::newRow("opens windows") << "/opens_windows.html" << 1 << 0 << 1 << Scenario::Plain
                                   << Button::GetLinks << QStringList{QStringLiteral("/opener.html")};
    QTest::newRow("alerts, confirms and prompts in a loop")
        << "/alerts_in_a_loop.html" << 2 << 0 << 1 << Scenario::Plain << Button::GetLinks
        << QStringList{QStringLiteral("/after-1.html"), QStringLiteral("/after-2.html")};
    QTest::newRow("asks for a login (401)") << "/login" << 1 << 0 << 1 << Scenario::Plain << Button::GetLinks
                                            << QStringList{QStringLiteral("/login-link.html")};
    QTest::newRow("offers a download")
        << "/three_links.html" << 3 << 0 << 1 << Scenario::DownloadOffered << Button::GetLinks << kThreeLinks;
    QTest::newRow("navigates away during a run")
        << "/navigates_away.html" << 2 << 0 << 1 << Scenario::NavigatesAway << Button::GetLinks
        << QStringList{QStringLiteral("/away-1.html"), QStringLiteral("/away-2.html")};
}

void tst_HostileInput::hostilePages() {
    QFETCH(QString, path);
    QFETCH(int, links);
    QFETCH(int, frames);
    QFETCH(int, documents);
    QFETCH(Scenario, scenario);
    QFETCH(Button, button);
    QFETCH(QStringList, expected);

    TForm1 form;
    form.show();
    form.WebBrowser1->setReadTimeout(30000);
    // Connected before the page is loaded, so that navigations which finish while loadPage waits
    // are counted too.
    int completed = 0;
    connect(form.WebBrowser1, &browser::TWebBrowser::OnNavigateComplete2, &form,
            [&completed] { ++completed; });
    // Generous: the 1,000-frame page takes some twenty seconds on two loaded cores.
    QVERIFY2(loadPage(form, m_server->url(path).toString(), links, frames, 120000),
             qPrintable(form.cmdGetFrameLinks->text()));

    switch (scenario) {
    case Scenario::Plain:
        // Every frame has loaded, and windows that would report late have done so.
        QVERIFY(testsupport::waitFor([&] { return completed >= documents; }, 60000));
        testsupport::spinFor(300);
        break;
    case Scenario::DownloadOffered:
        typeAddressAndEnter(form, m_server->url(QStringLiteral("/download")).toString());
        // The rows share one server, and this is the only row that asks for /download, so exactly
        // one request is expected.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("/download")), 1, 10000);
        QTest::qWait(500);
        break;
    case Scenario::NavigatesAway:
        // The request has arrived but its answer is held back, so the old page is still the one
        // shown when the button is pressed.
        QTRY_VERIFY_WITH_TIMEOUT(m_held->requestCount() >= 1, 10000);
        break;
    }
    // The list is read straight afterwards with no wait, which relies on the run being over when
    // this returns.
    click(form, button);

    QStringList lines = listLines(form);
    QVERIFY(!lines.isEmpty());
    QVERIFY(isRunHeader(lines.first()));
    lines.removeFirst();
    // Comparing sizes first makes a failure report two numbers; the check of the contents below
    // prints no lists, which can hold 100,000 URLs.
    QCOMPARE(lines.size(), expected.size());
    QVERIFY(lines == expand(expected));
    // A run leaves the flag false, even when another page is still on its way.
    QVERIFY(!shell::PageLoaded);

    if (scenario == Scenario::NavigatesAway) {
        // The page it went to arrives afterwards and is gathered in its turn.
        m_held->release("<body><a href='/arrived.html'>arrived</a></body>");
        QVERIFY2(waitForCounts(form, 1, 0, 10000), qPrintable(form.cmdGetFrameLinks->text()));
        clickGetLinks(form);
        // Skips the first run, a header and two links, so the rest starts at the second header.
        QCOMPARE(withHeadersMarked(listLines(form).mid(expected.size() + 1)),
                 (QStringList{QStringLiteral("<header>"),
                              m_held->url(QStringLiteral("/arrived.html")).toString()}));
    }

    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(!otherWindowsVisible(&form));
    QVERIFY(eventLoopAnswers());
    closeAndCheckSaved(form);
}

ANCHORTRAWLER_QTEST_MAIN(tst_HostileInput)
#include "tst_HostileInput.moc"
