/*
 * Runs the anchortrawler-dump program as a child process and checks its exit code, output and
 * error lines against pages from servers inside the test. One server answers at once, one speaks
 * TLS with a certificate of its own making, and one holds its requests until a test releases them.
 * Tests that must act in the middle of a run wait until the held server has counted a request,
 * then signal, kill or release, and compare the final output after the child has exited. Many
 * tests take their rows from dumpEngines(), so the same checks run once per engine.
 */
#include "DumpChild.h"
#include "SelfSignedTlsServer.h"
#include "profile/ProfileClaim.h"
#include "support/ClosedPort.h"
#include "support/EngineProcesses.h"
#include "support/HeldServer.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;
#include <csignal>
#include <memory>

using namespace anchortrawler;
using dumptests::DumpChild;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::HeldServer;
using testsupport::TestHttpServer;

namespace {

// Links that are parsed at once, and an image whose answer is held, so the load never ends.
QByteArray pageWithHeldImage(const QUrl &image) {
    // Both links stand before the image, so they are already parsed when the image is asked for.
    // Tests rely on this: a request at the held server means a page with two links and an
    // unfinished load.
    return "<!DOCTYPE html><html><body><a href=\"/early-1.html\">1</a><a href=\"/early-2.html\">2</a>"
           "<img src=\"" +
           image.toEncoded() + "\"></body></html>";
}

} // namespace

// Qt Test calls initTestCase() once, and init() before each test function and again before each
// row of its table. A slot named like a test with _data added fills that test's table and runs
// before init() does.
class tst_DumpRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void addressesFromStdin_data();
    void addressesFromStdin();
    void addressesInTheLocalesCharacterSet_data();
    void addressesInTheLocalesCharacterSet();
    void pagesOfDifferentSpeedsKeepTheirOrder_data();
    void pagesOfDifferentSpeedsKeepTheirOrder();
    void failedPages_data();
    void failedPages();
    void everyPageOnceWhateverTheJobs_data();
    void everyPageOnceWhateverTheJobs();
    void rendererKilledMidPage_data();
    void rendererKilledMidPage();
    void spareRendererKilledWhileItWaits_data();
    void spareRendererKilledWhileItWaits();
    void closedOutputEndsAtOnce_data();
    void closedOutputEndsAtOnce();
    void signalWhileAPageLoads_data();
    void signalWhileAPageLoads();
    void quietWithoutDisplayAndWritesNoFile_data();
    void quietWithoutDisplayAndWritesNoFile();
    void engineChoice_data();
    void engineChoice();
    void withoutTheQtEngineModule();
    void engineUnreachableByPort();
    void engineKilledMidRun();
    void killedProgramLeavesNoEngine();
    void profileRefusedWhileTheWindowHoldsIt();
    void profileRefusedWhenItsFolderCannotBeMade();

private:
    // Gives arguments and expected lines in the same string form, so the program's output can be
    // compared with them directly.
    QString url(const QString &path) const { return m_server.url(path).toString(); }

    // Kept for the whole run, with routes added in initTestCase() and init().
    TestHttpServer m_server;
    // Its certificate is self-signed, so an engine has no ground to trust it.
    dumptests::SelfSignedTlsServer m_tls;
    // Replaced by init() for each case. A _data function runs before init(), when this is still
    // null or belongs to an earlier case, so a table row must not take an address from it; such
    // addresses are built in the test itself.
    std::unique_ptr<HeldServer> m_held;
};

// A failed check here stops the whole test program, as Qt Test then runs none of the test
// functions.
void tst_DumpRun::initTestCase() {
    QVERIFY(m_server.listen());
    TestHttpServer::Response missing;
    missing.status = 404;
    // The error page carries a link on purpose: if the program read pages with an error status,
    // /not-this.html would show up in the output of failedPages().
    missing.body = "<html><body><a href=\"/not-this.html\">x</a></body></html>";
    m_server.setRoute(QStringLiteral("/missing.html"), missing);
    // Ten pages are the most that everyPageOnceWhateverTheJobs() asks for. Each link carries its
    // page's number, so page-3.html gives page-3-link.html and the order of the output lines shows
    // the order of the pages.
    for (int i = 1; i <= 10; ++i)
        m_server.setHtmlRoute(u"/page-%1.html"_s.arg(i), "<!DOCTYPE html><html><body><a href=\"/page-" +
                                                             QByteArray::number(i) +
                                                             "-link.html\">p</a></body></html>");
    QVERIFY2(m_tls.start(), qPrintable(m_tls.error()));
}

void tst_DumpRun::init() {
    // A fresh holder for every case: held requests stay held until the case ends.
    m_held = std::make_unique<HeldServer>();
    QVERIFY(m_held->listen());
    // The route is set again for each case because the page holds the address of the image on this
    // case's held server, which is a new one.
    m_server.setHtmlRoute(QStringLiteral("/held-image.html"),
                          pageWithHeldImage(m_held->url(u"/image.png"_s)));
}

// Each row gives a command line and a piece of text that the first error line must contain. Where
// the fault lies in an option, a bare x fills the place of the address.
void tst_DumpRun::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // An option alone does not count as something to read.
    QTest::newRow("no address") << QStringList{u"--frames"_s} << u"no address given"_s;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s, u"http://127.0.0.1/"_s} << u"bogus"_s;
    QTest::newRow("both frame modes")
        << QStringList{u"--frames"_s, u"--all-frames"_s, u"x"_s} << u"exclude each other"_s;
    QTest::newRow("null and json") << QStringList{u"-0"_s, u"--json"_s, u"x"_s} << u"exclude each other"_s;
    QTest::newRow("no jobs") << QStringList{u"-j"_s, u"0"_s, u"x"_s} << u"--jobs"_s;
    QTest::newRow("no memory") << QStringList{u"--max-memory"_s, u"0"_s, u"x"_s} << u"--max-memory"_s;
    // A number followed by a unit is refused as a whole: 2G is not read as 2.
    QTest::newRow("memory no number") << QStringList{u"--max-memory"_s, u"2G"_s, u"x"_s} << u"--max-memory"_s;
    QTest::newRow("timeout no number") << QStringList{u"--timeout"_s, u"soon"_s, u"x"_s} << u"--timeout"_s;
    QTest::newRow("settle below zero") << QStringList{u"--settle"_s, u"-5"_s, u"x"_s} << u"--settle"_s;
    // The option comes last here, so no argument is left to be its value.
    QTest::newRow("option without value") << QStringList{u"x"_s, u"--timeout"_s} << u"timeout"_s;
    QTest::newRow("unknown engine") << QStringList{u"--engine"_s, u"gecko"_s, u"x"_s} << u"--engine"_s;
    // A bare --scroll does not take the next argument as its value, so x is still the address. A
    // number of rounds has to be joined with an equals sign, as in the two rows below.
    QTest::newRow("scroll on qt") << QStringList{u"--engine"_s, u"qt"_s, u"--scroll"_s, u"x"_s}
                                  << u"--scroll needs the chromium engine"_s;
    QTest::newRow("scroll rounds no number") << QStringList{u"--scroll=many"_s, u"x"_s} << u"--scroll"_s;
    QTest::newRow("scroll no rounds") << QStringList{u"--scroll=0"_s, u"x"_s} << u"--scroll"_s;
    QTest::newRow("viewport without layout")
        << QStringList{u"--viewport"_s, u"800x600"_s, u"--no-layout"_s, u"x"_s} << u"exclude each other"_s;
    QTest::newRow("scroll without layout")
        << QStringList{u"--scroll"_s, u"--no-layout"_s, u"x"_s} << u"cannot go with --no-layout"_s;
    // A single number lacks the height: the form is WxH, as in 800x600.
    QTest::newRow("viewport no size")
        << QStringList{u"--scroll"_s, u"--viewport"_s, u"800"_s, u"x"_s} << u"--viewport"_s;
    QTest::newRow("viewport of no width")
        << QStringList{u"--scroll"_s, u"--viewport"_s, u"0x600"_s, u"x"_s} << u"--viewport"_s;
    // The way other programs take a request header: it is not loaded as an address, and its value
    // (which may be a secret) is not repeated.
    QTest::newRow("request header after --header")
        << QStringList{u"--header"_s, u"User-Agent: Mozilla/5.0 s3cret"_s, u"http://127.0.0.1/"_s}
        << u"address number 1 is not an address: it is a request header (User-Agent: ...)"_s;
    // Addresses are counted from 1 in the order given, so the good one is number 1 and the header
    // is number 2.
    QTest::newRow("secret header as an address")
        << QStringList{u"http://127.0.0.1/"_s, u"Authorization: Bearer s3cret"_s}
        << u"address number 2 is not an address"_s;
    QTest::newRow("address with a blank") << QStringList{u"http://127.0.0.1/a b"_s} << u"no blank inside"_s;
    // This text has no blank in it, and X-Token: reads as the scheme of an address, so the row
    // reaches the check for a missing host and not the one for a blank.
    QTest::newRow("address without a host") << QStringList{u"--header"_s, u"X-Token:s3cret"_s}
                                            << u"names no host; -H 'Name: value' sends a request header"_s;
}

void tst_DumpRun::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const auto result = runDump(arguments);
    // Across these tests 2 is the exit code of a run that was refused before it read a page, and 1
    // that of a run in which a page failed.
    QCOMPARE(result.exitCode, 2);
    // The error goes to the error stream alone, so a program reading the output never takes it for
    // a link.
    QCOMPARE(result.output, QByteArray());
    // Exactly two lines are expected: the error first, then the usage.
    QCOMPARE(result.errorLines.size(), 2);
    QVERIFY2(result.errorLines[0].startsWith(u"anchortrawler-dump: "_s) &&
                 result.errorLines[0].contains(error),
             qPrintable(result.errorLines[0]));
    QVERIFY(result.errorLines[1].startsWith(u"Usage: anchortrawler-dump"_s));
    // The rows with a header put s3cret into its value. Both error lines are searched, since the
    // usage line must not repeat it either.
    QVERIFY2(!result.errorLines.join(u'\n').contains(u"s3cret"_s), qPrintable(result.errorLines[0]));
}

void tst_DumpRun::helpAndVersion() {
    const auto help = runDump({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    const QStringList lines = QString::fromUtf8(help.output).split(QLatin1Char('\n'));
    for (const QString &option :
         {u"--frames"_s, u"--all-frames"_s, u"--header"_s, u"-0, --null"_s, u"--json"_s, u"--settle MS"_s,
          u"--timeout S"_s, u"-j, --jobs N"_s, u"--max-memory MB"_s, u"--engine NAME"_s, u"--profile"_s,
          u"-h, --help"_s, u"--version"_s, u"--shadow"_s, u"--scroll[=N]"_s, u"--viewport WxH"_s}) {
        // An option counts where it begins a line, after the indent, and is followed by the two
        // blanks that part it from its description. The blanks keep a longer option with the same
        // beginning from matching.
        const auto starts = [&option](const QString &line) {
            return line.trimmed().startsWith(option + u"  "_s);
        };
        // A count of exactly one fails both for an option the help leaves out and for one it lists
        // twice.
        QVERIFY2(std::count_if(lines.begin(), lines.end(), starts) == 1, qPrintable(option));
    }

    const auto version = runDump({u"--version"_s});
    QCOMPARE(version.exitCode, 0);
    // The program's version, then each engine's: the shell's own, and Qt WebEngine's Chromium with
    // the last Chromium release whose security fixes it carries.
    const QStringList versionLines = QString::fromUtf8(version.output).split(u'\n');
    // Three lines, each ended by a newline, split into four parts. The last part is empty, which
    // is checked below and shows that the output ends with its newline.
    QCOMPARE(versionLines.size(), 4);
    QCOMPARE(versionLines[0], u"anchortrawler-dump 1.0.6933.38902"_s);
    QVERIFY2(QRegularExpression(u"^chromium engine: Chromium \\d+\\.\\d+\\.\\d+\\.\\d+$"_s)
                 .match(versionLines[1])
                 .hasMatch(),
             qPrintable(versionLines[1]));
    // Qt must be of major version 6. The two Chromium versions may have any number of parts after
    // the first number.
    QVERIFY2(
        QRegularExpression(u"^qt engine: Qt WebEngine 6\\.\\d+\\.\\d+, Chromium \\d+[.\\d]* with security "
                           u"fixes up to Chromium \\d+[.\\d]*$"_s)
            .match(versionLines[2])
            .hasMatch(),
        qPrintable(versionLines[2]));
    QCOMPARE(versionLines[3], QString());

    DumpChild::Setup missing;
    missing.arguments = {u"--version"_s};
    // The variable names the headless shell to use. With a path that does not exist, --version
    // must still succeed and name the path it tried.
    missing.environment = {u"ANCHORTRAWLER_HEADLESS_SHELL=/nonexistent/headless-shell"_s};
    const auto withoutShell = runDump(missing);
    QCOMPARE(withoutShell.exitCode, 0);
    QVERIFY2(withoutShell.output.contains("chromium engine: not installed (/nonexistent/headless-shell)\n"),
             withoutShell.output.constData());
}

void tst_DumpRun::addressesFromStdin_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// The address on the command line comes first, and the - stands where the addresses from stdin go
// in.
void tst_DumpRun::addressesFromStdin() {
    QFETCH(QString, engine);
    DumpChild::Setup setup;
    setup.arguments = {url(u"/frame_a.html"_s), u"-"_s};
    setup.arguments = onEngine(engine, setup.arguments);
    // Four lines hold two addresses: the second line is empty and the third has only blanks and a
    // carriage return. Both must be skipped, and the carriage return after the last address must
    // not become part of it.
    setup.input = (url(u"/frame_b.html"_s) + u"\n\n  \r\n"_s + url(u"/nested_b.html"_s) + u"\r\n"_s).toUtf8();
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // frame_a.html gives the a- lines, then frame_b.html gives b-1 and nested_b.html gives b-link.
    QCOMPARE(result.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s),
                                              url(u"/b-link.html"_s)}));
}

void tst_DumpRun::addressesInTheLocalesCharacterSet_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("query"); // "путь" or "été" in the locale's character set
    QTest::addColumn<QString>("encoded");  // as the loaded address carries it
    QTest::addColumn<bool>("fromStdin");
    const QString path = u"%D0%BF%D1%83%D1%82%D1%8C"_s;
    for (const bool fromStdin : {false, true}) {
        const char *where = fromStdin ? "stdin" : "argument";
        // The bytes are in KOI8-R while a loaded address carries UTF-8: the first byte, D0, is the
        // letter п, which is D0 BF in UTF-8 and so appears as %D0%BF.
        QTest::addRow("KOI8-R, %s", where)
            << u"ru_RU.koi8r"_s << QByteArray("\xD0\xD5\xD4\xD8") << path << fromStdin;
        // E9 is é in this character set and C3 A9 in UTF-8, so the three bytes become
        // %C3%A9t%C3%A9.
        QTest::addRow("ISO 8859-15, %s", where)
            << u"en_US.iso885915"_s << QByteArray("\xE9t\xE9") << u"%C3%A9t%C3%A9"_s << fromStdin;
        QTest::addRow("UTF-8, %s", where) << u"ru_RU.UTF-8"_s << QByteArray("путь") << path << fromStdin;
    }
}

// An address is text in the user's character set, from the command line and from stdin alike.
void tst_DumpRun::addressesInTheLocalesCharacterSet() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, query);
    QFETCH(QString, encoded);
    QFETCH(bool, fromStdin);
    // The query is added as raw bytes and does not pass through a QString, which would decode it
    // and lose the encoding under test.
    const QByteArray address = url(u"/frame_a.html?q="_s).toUtf8() + query;
    DumpChild::Setup setup;
    setup.environment = {u"LC_ALL="_s + locale};
    // QProcess would give an argument as UTF-8: the shell reads its bytes from a file.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(u"address"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(address) == address.size());
    file.close();
    setup.program = u"/bin/sh"_s;
    // The arguments after the script become $0, the program, and $1, the file with the address.
    // The quotes around the command substitution keep the address one argument, and exec puts the
    // program in the place of the shell, so the child's exit code is the program's own.
    setup.arguments = {u"-c"_s, u"exec \"$0\" --engine chromium --json \"$(cat \"$1\")\""_s,
                       dumptests::dumpProgramPath(), fromStdin ? u"/dev/null"_s : file.fileName()};
    // From stdin the script takes a - instead and does not use $1, so /dev/null merely fills its
    // place.
    if (fromStdin) {
        setup.arguments[1] = u"exec \"$0\" --engine chromium --json -"_s;
        setup.input = address + '\n';
    }
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // The JSON output names the page by its loaded address, so the percent-encoding shows how the
    // program decoded the bytes.
    QVERIFY2(
        result.output.contains("\"page\":\"" + url(u"/frame_a.html?q="_s).toUtf8() + encoded.toUtf8() + "\""),
        result.output.constData());
}

void tst_DumpRun::pagesOfDifferentSpeedsKeepTheirOrder_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

void tst_DumpRun::pagesOfDifferentSpeedsKeepTheirOrder() {
    QFETCH(QString, engine);
    DumpChild::Setup setup;
    // Three jobs for three pages let the two fast ones load beside the held one. With fewer jobs a
    // right order could come simply from loading the pages one after another.
    setup.arguments = {u"-j"_s,
                       u"3"_s,
                       u"--frames"_s,
                       m_held->url(u"/slow.html"_s).toString(),
                       url(u"/nested_top.html"_s),
                       url(u"/frameset.html"_s)};
    setup.arguments = onEngine(engine, setup.arguments);
    // DumpChild is used where a test must act while the program runs; runDump() serves where the
    // finished result is enough.
    DumpChild child(setup);
    // The two fast pages load and are read while the first is held; nothing may go out before it.
    QVERIFY(QTest::qWaitFor(
        [this] {
            return m_server.requestCount(u"/nested_a2.html"_s) > 0 &&
                   m_server.requestCount(u"/frame_b.html"_s) > 0;
        },
        60000));
    // A page printed out of turn gets half a second to arrive. Without the pause the next check
    // could pass just because the output had not come through yet.
    QTest::qWait(500);
    QCOMPARE(child.output(), QByteArray());
    m_held->release("<html><body><a href=\"/slow-link.html\">s</a></body></html>");
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    QCOMPARE(child.exitCode(), 0);
    // The slow page's link comes first although it was the last to be loaded. Within a page the
    // frames follow depth first: the links of a1 and a2 come straight after the link of a, before
    // that of b.
    QCOMPARE(
        child.outputLines(),
        (QStringList{m_held->url(u"/slow-link.html"_s).toString(), url(u"/top-link.html"_s),
                     url(u"/a-link.html"_s), url(u"/a1-link.html"_s), url(u"/a2-link.html"_s),
                     url(u"/b-link.html"_s), url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s)}));
}

void tst_DumpRun::failedPages_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("lines");
    for (const QString &engine : dumptests::dumpEngines()) {

        // Nothing listens on this port, so the connection is refused at once.
        const QString closed = testsupport::closedPortOrigin() + u'/';
        QTest::addRow("%s: refused connection", qPrintable(engine))
            << engine << QStringList{closed} << closed << u"ERR_CONNECTION_REFUSED"_s << QStringList{};
        // Names under .invalid are reserved and never resolve, whatever name server the machine
        // uses.
        QTest::addRow("%s: unknown host", qPrintable(engine))
            << engine << QStringList{u"http://no-such-host.invalid/"_s} << u"http://no-such-host.invalid/"_s
            << u"ERR_NAME_NOT_RESOLVED"_s << QStringList{};
        // The certificate is refused, as the silent page refuses every one the engine does not trust.
        const QString untrusted = m_tls.url(u"/"_s).toString();
        QTest::addRow("%s: untrusted certificate", qPrintable(engine))
            << engine << QStringList{untrusted} << untrusted << u"TLS error"_s << QStringList{};
        // The page arrives with a link in it, yet no lines are expected: a page with an error
        // status counts as failed and is not read.
        QTest::addRow("%s: HTTP error status", qPrintable(engine))
            << engine << QStringList{url(u"/missing.html"_s)} << url(u"/missing.html"_s)
            << u"HTTP status 404"_s << QStringList{};
        // Past its time the page is read as far as it was parsed.
        QTest::addRow("%s: held past the timeout", qPrintable(engine))
            << engine << QStringList{u"--timeout"_s, u"1"_s, url(u"/held-image.html"_s)}
            << url(u"/held-image.html"_s) << u"timed out after 1 s"_s
            << QStringList{url(u"/early-1.html"_s), url(u"/early-2.html"_s)};
    }
}

void tst_DumpRun::failedPages() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, failed);
    QFETCH(QString, reason);
    QFETCH(QStringList, lines);

    // A good page on either side is still printed, in its place.
    const auto result = runDump(
        onEngine(engine, QStringList{url(u"/frame_a.html"_s)} << arguments << url(u"/frame_b.html"_s)));
    // One failed page makes the exit code 1 even though the pages around it were read.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.outputLines,
             (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)} << lines << url(u"/b-1.html"_s)));
    // A failure is told in a single line: the program's name, the address as it was given, then
    // the reason.
    QCOMPARE(result.errorLines.size(), 1);
    QVERIFY2(result.errorLines[0].startsWith(u"anchortrawler-dump: "_s + failed + u": "_s) &&
                 result.errorLines[0].contains(reason),
             qPrintable(result.errorLines[0]));
}

// The rows cover more jobs than pages, one job for several pages, and more pages than jobs, where
// a page has to wait for a free place.
void tst_DumpRun::everyPageOnceWhateverTheJobs_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("jobs");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: one page", qPrintable(engine)) << engine << 1 << 1;
        QTest::addRow("%s: one page, -j 4", qPrintable(engine)) << engine << 1 << 4;
        QTest::addRow("%s: three pages, -j 8", qPrintable(engine)) << engine << 3 << 8;
        QTest::addRow("%s: five pages, -j 1", qPrintable(engine)) << engine << 5 << 1;
        QTest::addRow("%s: ten pages, -j 3", qPrintable(engine)) << engine << 10 << 3;
    }
}

// However many pages begin at once, and however many stand ready ahead of their turn, each page is
// loaded once and gives its own lines in its place.
void tst_DumpRun::everyPageOnceWhateverTheJobs() {
    QFETCH(QString, engine);
    QFETCH(int, pages);
    QFETCH(int, jobs);
    QStringList arguments{u"-j"_s, QString::number(jobs)};
    QStringList expected;
    // The server counts over the whole run and the rows ask for the same pages again, so the
    // counts before the run are kept and the growth is checked, not the total.
    QList<int> requestsBefore;
    for (int i = 1; i <= pages; ++i) {
        arguments << url(u"/page-%1.html"_s.arg(i));
        expected << url(u"/page-%1-link.html"_s.arg(i));
        requestsBefore << m_server.requestCount(u"/page-%1.html"_s.arg(i));
    }
    const auto result = runDump(onEngine(engine, arguments));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.errorLines, QStringList{});
    QCOMPARE(result.outputLines, expected);
    // Growth by exactly one catches a page loaded twice, which the output alone would not show.
    // Pages are numbered from 1 and the list from 0, hence the i - 1.
    for (int i = 1; i <= pages; ++i)
        QCOMPARE(m_server.requestCount(u"/page-%1.html"_s.arg(i)), requestsBefore[i - 1] + 1);
}

void tst_DumpRun::rendererKilledMidPage_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

void tst_DumpRun::rendererKilledMidPage() {
    QFETCH(QString, engine);
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {url(u"/held-image.html"_s), url(u"/frame_b.html"_s)});
    DumpChild child(setup);
    // The image has been asked for, so the page is in the middle of its load and has a renderer to
    // kill.
    QVERIFY(QTest::qWaitFor([this] { return m_held->requestCount() > 0; }, 60000));
    QList<qint64> renderers;
    // The Qt engine's zygote is the program's child; the headless shell's is the shell's.
    const auto engineProcess = [&] {
        // Looked up again at each poll, because the headless shell is a process of its own below
        // the program, while the Qt engine's processes hang from the program itself.
        return engine == u"chromium"_s ? testsupport::headlessShellProcess(child.pid()) : child.pid();
    };
    // The next page's renderer has been started ahead too, and ends with the page's before that page
    // begins: the page begins in a renderer of its own.
    QVERIFY(QTest::qWaitFor(
        [&] { return (renderers = testsupport::rendererProcesses(engineProcess())).size() >= 2; }, 30000));
    for (qint64 renderer : renderers)
        ::kill(static_cast<pid_t>(renderer), SIGKILL);
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    QCOMPARE(child.exitCode(), 1);
    // The next page gets a renderer of its own.
    QCOMPARE(child.outputLines(), QStringList{url(u"/b-1.html"_s)});
    // The second page adds no error line, though its renderer was killed as well.
    QCOMPARE(child.errorLines().size(), 1);
    QVERIFY2(child.errorLines()[0].contains(url(u"/held-image.html"_s) + u": the page's renderer ended"_s),
             qPrintable(child.errorLines()[0]));
}

void tst_DumpRun::spareRendererKilledWhileItWaits_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// The renderer started ahead for the next page ends while the page before is held: nothing fails for
// it, and the next page loads in a renderer of its own.
void tst_DumpRun::spareRendererKilledWhileItWaits() {
    QFETCH(QString, engine);
    DumpChild::Setup setup;
    // The timeout of 4 s ends the held page by itself. The run then goes on to the second page
    // without anything being released.
    setup.arguments =
        onEngine(engine, {u"--timeout"_s, u"4"_s, url(u"/held-image.html"_s), url(u"/frame_b.html"_s)});
    DumpChild child(setup);
    QVERIFY(QTest::qWaitFor([this] { return m_held->requestCount() > 0; }, 60000));
    const auto engineProcess = [&] {
        return engine == u"chromium"_s ? testsupport::headlessShellProcess(child.pid()) : child.pid();
    };
    QList<qint64> renderers;
    // Two renderers are needed: the held page's and the spare. Process ids are handed out upwards,
    // so the highest one is taken for the spare, and the page being loaded keeps its own.
    QVERIFY(QTest::qWaitFor(
        [&] { return (renderers = testsupport::rendererProcesses(engineProcess())).size() >= 2; }, 30000));
    // The spare's renderer started after the held page's.
    ::kill(static_cast<pid_t>(*std::max_element(renderers.begin(), renderers.end())), SIGKILL);
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    // The held page still gives its two early links after its timeout, which shows that its
    // renderer was not the one killed.
    QCOMPARE(child.outputLines(),
             (QStringList{url(u"/early-1.html"_s), url(u"/early-2.html"_s), url(u"/b-1.html"_s)}));
    // The whole list is compared, so an extra line about the lost spare would fail the test.
    QCOMPARE(child.errorLines(), QStringList{u"anchortrawler-dump: "_s + url(u"/held-image.html"_s) +
                                             u": timed out after 4 s"_s});
    QCOMPARE(child.exitCode(), 1);
}

void tst_DumpRun::closedOutputEndsAtOnce_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

void tst_DumpRun::closedOutputEndsAtOnce() {
    QFETCH(QString, engine);
    DumpChild::Setup setup;
    // The second page would hold the run for its whole time; the reader's end ends it first.
    setup.arguments = {u"--timeout"_s, u"600"_s, u"--frames"_s, url(u"/nested_top.html"_s),
                       m_held->url(u"/slow.html"_s).toString()};
    setup.arguments = onEngine(engine, setup.arguments);
    // head ends after one line and closes its end of the pipe while the second page is still held.
    setup.shellPipe = u"head -1"_s;
    DumpChild child(setup);
    // The wait of 60 s is a tenth of the page timeout of 600 s, so an exit within it cannot come
    // from the page running out of time.
    QVERIFY2(child.waitForExit(60000), qPrintable(child.describe()));
    QCOMPARE(child.outputLines(), QStringList{url(u"/top-link.html"_s)});
    // A closed reader is a normal way to end, so nothing is said about it.
    QCOMPARE(child.errorLines(), QStringList{});
}

void tst_DumpRun::signalWhileAPageLoads_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    for (const QString &engine : dumptests::dumpEngines()) {
        // The exit codes follow the shell's custom of 128 plus the signal's number: 128 + 15 is
        // 143 for SIGTERM, and 128 + 2 is 130 for SIGINT.
        QTest::addRow("%s: SIGTERM", qPrintable(engine)) << engine << int(SIGTERM) << 143;
        QTest::addRow("%s: SIGINT", qPrintable(engine)) << engine << int(SIGINT) << 130;
    }
}

void tst_DumpRun::signalWhileAPageLoads() {
    QFETCH(QString, engine);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {url(u"/frame_a.html"_s), m_held->url(u"/slow.html"_s).toString()});
    DumpChild child(setup);
    // Both conditions matter: output shows that the first page has been printed, and the held
    // request shows that the second is loading. A signal sent earlier could find either not yet
    // true.
    QVERIFY(QTest::qWaitFor([&] { return m_held->requestCount() > 0 && !child.output().isEmpty(); }, 60000));
    ::kill(static_cast<pid_t>(child.pid()), signalNumber);
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    // The program has to catch the signal and leave by an ordinary exit with that code, not be
    // ended by the signal.
    QVERIFY(!child.crashed());
    QCOMPARE(child.exitCode(), exitCode);
    QCOMPARE(child.outputLines(), (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
}

void tst_DumpRun::quietWithoutDisplayAndWritesNoFile_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

void tst_DumpRun::quietWithoutDisplayAndWritesNoFile() {
    QFETCH(QString, engine);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {u"--all-frames"_s, url(u"/nested_top.html"_s)});
    // Without these the program must manage without a display by itself, and its silence cannot
    // come from logging rules set around the test.
    setup.unsetEnvironment = {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s,
                              u"QT_LOGGING_RULES"_s};
    // The folder starts empty, so anything found in it after the run was written by the program.
    setup.workingDirectory = folder.path();
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    // nested_top.html and the frames below it hold five links, so the run has really read the page
    // and was not quiet because it did nothing.
    QCOMPARE(result.outputLines.size(), 5);
    QCOMPARE(result.errorLines, QStringList{});
    // Hidden entries are listed too, since a stray file may well have a name that begins with a
    // dot.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{});
}

// An empty shell leaves the environment as it is, and an empty notice means that no error line may
// appear.
void tst_DumpRun::engineChoice_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shell");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("notice");
    const QString missing = u"/nonexistent/headless-shell"_s;
    QTest::newRow("default, shell installed") << QStringList{} << QString() << 0 << QString();
    // Said once: the run goes on, on an engine whose Chromium gets no security fixes in Debian 12.
    QTest::newRow("default, shell missing")
        << QStringList{} << missing << 0 << u"anchortrawler-dump: "_s + missing + u" is not installed"_s;
    // A missing headless shell is of no concern when the other engine was asked for, so no notice
    // is expected.
    QTest::newRow("qt chosen, shell missing")
        << QStringList{u"--engine"_s, u"qt"_s} << missing << 0 << QString();
    // An engine named outright is not replaced by the other one: the run is refused with 2, while
    // the default falls back and ends with 0.
    QTest::newRow("chromium chosen, shell missing")
        << QStringList{u"--engine"_s, u"chromium"_s} << missing << 2
        << u"anchortrawler-dump: --engine chromium: "_s + missing + u" is not installed"_s;
}

void tst_DumpRun::engineChoice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, shell);
    QFETCH(int, exitCode);
    QFETCH(QString, notice);
    DumpChild::Setup setup;
    setup.arguments = arguments << url(u"/frame_a.html"_s);
    if (!shell.isEmpty())
        setup.environment = {u"ANCHORTRAWLER_HEADLESS_SHELL="_s + shell};
    const auto result = runDump(setup);
    QCOMPARE(result.exitCode, exitCode);
    // A refused run must print no links; a run that fell back prints the same ones as the default
    // engine.
    QCOMPARE(result.outputLines,
             exitCode == 0 ? (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}) : QStringList{});
    if (notice.isEmpty()) {
        QCOMPARE(result.errorLines, QStringList{});
    } else {
        QCOMPARE(result.errorLines.size(), 1);
        QVERIFY2(result.errorLines[0].startsWith(notice), qPrintable(result.errorLines[0]));
    }
}

// Qt WebEngine comes in a module beside the program (or where the package puts it): a program
// without it still reads with the headless shell, and says why Qt WebEngine cannot be used.
void tst_DumpRun::withoutTheQtEngineModule() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString alone = folder.filePath(u"anchortrawler-dump"_s);
    // The program file is copied alone into an empty folder, so no module lies beside it.
    QVERIFY(QFile::copy(dumptests::dumpProgramPath(), alone));
    DumpChild::Setup setup;
    setup.program = alone;

    setup.arguments = {u"--version"_s};
    const auto version = runDump(setup);
    QCOMPARE(version.exitCode, 0);
    // The leading newline ties the text to the start of a line. The folder of the copy must come
    // first among the places searched, which shows that the search starts beside the running
    // program.
    QVERIFY2(
        version.output.contains("\nqt engine: not available (no anchortrawler-dump-qtengine.so (looked for " +
                                folder.path().toUtf8() + "/anchortrawler-dump-qtengine.so, "),
        version.output.constData());

    setup.arguments = {url(u"/frame_a.html"_s)};
    const auto chromium = runDump(setup);
    QVERIFY2(chromium.exitCode == 0, qPrintable(chromium.description));
    QCOMPARE(chromium.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
    // The missing module is not mentioned when the headless shell does the reading.
    QCOMPARE(chromium.errorLines, QStringList{});

    setup.arguments = {u"--engine"_s, u"qt"_s, url(u"/frame_a.html"_s)};
    const auto qt = runDump(setup);
    // Asking for the Qt engine by name ends the run with 2, with no fallback to the headless
    // shell.
    QCOMPARE(qt.exitCode, 2);
    QCOMPARE(qt.outputLines, QStringList{});
    QCOMPARE(qt.errorLines.size(), 1);
    QVERIFY2(qt.errorLines[0].startsWith(u"anchortrawler-dump: Qt WebEngine cannot be used: no "_s),
             qPrintable(qt.errorLines[0]));
}

// The default engine is the headless shell, and nothing of it listens on a port while it reads:
// only the program holds its pipe.
void tst_DumpRun::engineUnreachableByPort() {
    DumpChild::Setup setup;
    setup.arguments = {url(u"/frame_a.html"_s), url(u"/held-image.html"_s)};
    DumpChild child(setup);
    // One page has been printed and another is loading, so the engine is in full use when its
    // processes are looked at.
    QVERIFY(QTest::qWaitFor([&] { return m_held->requestCount() > 0 && !child.output().isEmpty(); }, 60000));
    const qint64 shell = testsupport::headlessShellProcess(child.pid());
    QVERIFY(shell > 0);
    const QList<qint64> engine = testsupport::descendantProcesses(child.pid());
    // Guards the next check, which would pass on an empty list of processes without having shown
    // anything.
    QVERIFY2(engine.size() >= 3, qPrintable(QString::number(engine.size())));
    const QList<qint64> listening = testsupport::processesListeningOnTcp(engine);
    QCOMPARE(listening, QList<qint64>{});
    ::kill(static_cast<pid_t>(child.pid()), SIGTERM);
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    // 143 is 128 plus 15, the number of SIGTERM.
    QCOMPARE(child.exitCode(), 143);
}

// The pages in flight fail with the reason, a new engine reads the rest, and what was printed
// before stays printed.
void tst_DumpRun::engineKilledMidRun() {
    DumpChild::Setup setup;
    // With two jobs, frame_a.html finishes and slow.html takes its place beside the held image.
    // Both places are then blocked, so frame_b.html is still waiting when the engine dies.
    setup.arguments = {u"-j"_s,
                       u"2"_s,
                       url(u"/frame_a.html"_s),
                       url(u"/held-image.html"_s),
                       m_held->url(u"/slow.html"_s).toString(),
                       url(u"/frame_b.html"_s)};
    DumpChild child(setup);
    // Two held requests, the image and slow.html, show that both failing pages are in flight. The
    // output shows that frame_a.html was printed before the kill.
    QVERIFY(QTest::qWaitFor([&] { return m_held->requestCount() >= 2 && !child.output().isEmpty(); }, 60000));
    const qint64 shell = testsupport::headlessShellProcess(child.pid());
    QVERIFY(shell > 0);
    ::kill(static_cast<pid_t>(shell), SIGKILL);
    QVERIFY2(child.waitForExit(), qPrintable(child.describe()));
    QCOMPARE(child.exitCode(), 1);
    // The early links of held-image.html are missing here: a page past its timeout is still read,
    // but one whose engine ended gives no lines.
    QCOMPARE(child.outputLines(),
             (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s), url(u"/b-1.html"_s)}));
    // Each page in flight says so, in the order they learnt it.
    QStringList failed;
    for (const QString &line : child.errorLines()) {
        QVERIFY2(line.contains(u": the engine ended"_s), qPrintable(line));
        // Keeps the part before the reason, which is the program's name and the page's address, so
        // it can be compared with the expected list.
        failed << line.section(u": the engine ended"_s, 0, 0);
    }
    // Both lists are sorted because the two pages may report the end of the engine in either
    // order.
    failed.sort();
    QStringList expected{u"anchortrawler-dump: "_s + url(u"/held-image.html"_s),
                         u"anchortrawler-dump: "_s + m_held->url(u"/slow.html"_s).toString()};
    expected.sort();
    QCOMPARE(failed, expected);
}

// The engine dies with the program however the program ends, SIGKILL included.
void tst_DumpRun::killedProgramLeavesNoEngine() {
    DumpChild::Setup setup;
    setup.arguments = {url(u"/held-image.html"_s)};
    DumpChild child(setup);
    QVERIFY(QTest::qWaitFor([&] { return m_held->requestCount() > 0; }, 60000));
    // The list is taken while the program still runs. Once it is dead its children pass to another
    // parent and could no longer be found from its process id.
    const QList<qint64> engine = testsupport::descendantProcesses(child.pid());
    QVERIFY(testsupport::headlessShellProcess(child.pid()) > 0);
    ::kill(static_cast<pid_t>(child.pid()), SIGKILL);
    QVERIFY(child.waitForExit());
    // A zombie counts as gone: the process has ended and just waits for its parent to collect it,
    // though its folder in /proc is still there.
    const auto alive = [&engine] {
        QList<qint64> left;
        for (qint64 pid : engine) {
            if (QFileInfo::exists(u"/proc/%1"_s.arg(pid)) && !testsupport::isZombie(pid))
                left << pid;
        }
        return left;
    };
    // The engine's processes end shortly after the program and not in the same instant, so the
    // check repeats for up to 15 s.
    QVERIFY(QTest::qWaitFor([&] { return alive().isEmpty(); }, 15000));
}

void tst_DumpRun::profileRefusedWhileTheWindowHoldsIt() {
    {
        // This process holds the profile as a running window would; its folders are the test's own.
        profile::ProfileClaim window(profile::ProfilePlace::forUser());
        QVERIFY(window.isClaimed());
        const auto refused = runDump({u"--profile"_s, url(u"/frame_a.html"_s)});
        // A busy profile refuses the whole run: nothing is read, and the program does not go on
        // without the profile.
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.output, QByteArray());
        QCOMPARE(refused.errorLines.size(), 1);
        QVERIFY2(refused.errorLines[0].contains(u"in use"_s), qPrintable(refused.errorLines[0]));
    }
    // The same command line succeeds once the claim is gone, so the refusal came from the claim
    // and from nothing else in the setup.
    const auto used = runDump({u"--profile"_s, url(u"/frame_a.html"_s)});
    QVERIFY2(used.exitCode == 0, qPrintable(used.description));
    QCOMPARE(used.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
}

void tst_DumpRun::profileRefusedWhenItsFolderCannotBeMade() {
    // A file where the data folder should be: the profile folder cannot be made under it.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString blocker = scratch.filePath(u"data"_s);
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    DumpChild::Setup setup;
    setup.arguments = {u"--profile"_s, url(u"/frame_a.html"_s)};
    // XDG_DATA_HOME names the folder for a user's data. It applies to this child alone and leaves
    // the test's own folders as they were.
    setup.environment = {u"XDG_DATA_HOME="_s + blocker};
    const auto refused = runDump(setup);
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.output, QByteArray());
    QCOMPARE(refused.errorLines.size(), 1);
    QVERIFY2(
        refused.errorLines[0].startsWith(u"anchortrawler-dump: the persistent profile cannot be used: "_s),
        qPrintable(refused.errorLines[0]));

    // Without --profile the same folders do not matter.
    setup.arguments = {url(u"/frame_a.html"_s)};
    // The blocked data folder is still set here, as the arguments are the one thing changed in the
    // setup.
    const auto used = runDump(setup);
    QVERIFY2(used.exitCode == 0, qPrintable(used.description));
    QCOMPARE(used.outputLines, (QStringList{url(u"/a-1.html"_s), url(u"/a-2.html"_s)}));
}

// The class with Q_OBJECT stands in this source file and not in a header, so its generated moc
// code has to be included after it. Without that code the program would not link.
ANCHORTRAWLER_QTEST_MAIN(tst_DumpRun)
#include "tst_DumpRun.moc"
