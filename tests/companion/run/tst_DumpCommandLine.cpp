#include "companion/core/JsonFields.h"
#include "companion/run/AddressShape.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ProxyAddress.h"
#include "companion/run/RequestHeader.h"
#include "support/QtTestMain.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSize>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using companion::commandLineOptions;
using companion::optionSynopsis;

namespace {

// The arguments of one line of a manual page's macro, quotes taken off.
QStringList macroArguments(const QString &line) {
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Kept apart from current, so that a pair of quotes with nothing between them still counts as
    // an empty argument.
    bool inArgument = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == u' ' && !quoted) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

// A tag line of the manual page as the reader sees it: ".BR \-j ", " \-\-jobs " \fIN\fR"" gives
// "-j, --jobs N". A macro of two fonts runs its arguments together; one of one font spaces them.
QString renderedTag(const QString &line) {
    // The line must hold at least the macro's name, since takeFirst needs a list that isn't empty.
    QStringList arguments = macroArguments(line);
    const QString macro = arguments.takeFirst();
    // The name includes its dot, so .BR has three characters and joins without a space, while .B
    // has two and joins with one.
    QString text = arguments.join(macro.size() == 3 ? QString() : u" "_s);
    text.remove(QRegularExpression(u"\\\\f[BIRP]"_s));
    text.replace(u"\\-"_s, u"-"_s);
    return text;
}

// The OPTIONS section's tags (the line after each .TP), and the tags of the list inside each
// option's entry (between .RS and .RE), by the option's tag.
struct ManualOptions {
    QStringList tags;
    QHash<QString, QStringList> listedUnder;
};

ManualOptions manualOptions() {
    QFile file(QStringLiteral(ANCHORTRAWLER_DUMP_MANUAL_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ManualOptions options;
    bool inOptions = false;
    bool inList = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u".SH"_s)) {
            inOptions = lines[i] == u".SH OPTIONS"_s;
        } else if (lines[i] == u".RS"_s) {
            inList = true;
        } else if (lines[i] == u".RE"_s) {
            inList = false;
        } else if (inOptions && lines[i] == u".TP"_s && i + 1 < lines.size()) {
            if (!inList)
                options.tags << renderedTag(lines[i + 1]);
            else if (!options.tags.isEmpty())
                options.listedUnder[options.tags.last()] << renderedTag(lines[i + 1]);
        }
    }
    return options;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

class tst_DumpCommandLine : public QObject {
    Q_OBJECT

private slots:
    void helpGivesEveryOptionItsDescription();
    void manualNamesEveryOptionAndNoOther();
    void helpAndManualListTheJsonFieldsTheWriterWrites();
    void parserTakesEveryNameOfEveryOption();
    void reachingOptions_data();
    void reachingOptions();
    void addressShapes_data();
    void addressShapes();
    void crawlOptions_data();
    void crawlOptions();
    void crawlUsageErrors_data();
    void crawlUsageErrors();
    void proxyAddresses_data();
    void proxyAddresses();
    void requestIdentityOptions_data();
    void requestIdentityOptions();
    void cookiesOfAHeader_data();
    void cookiesOfAHeader();
};

void tst_DumpCommandLine::helpGivesEveryOptionItsDescription() {
    const QStringList lines = companion::helpText().split(u'\n');
    QVERIFY(lines.first().startsWith(u"Usage: anchortrawler-dump [OPTIONS] ADDRESS..."_s));
    for (const QCommandLineOption &option : commandLineOptions()) {
        QVERIFY2(!option.description().isEmpty(), qPrintable(optionSynopsis(option)));
        // The synopsis and description are escaped because they may hold characters with a meaning
        // in a pattern. Two spaces must stand before the synopsis and at least two after it, and
        // the description must end the same line.
        const QRegularExpression line(u"^  "_s + QRegularExpression::escape(optionSynopsis(option)) +
                                      u"  +"_s + QRegularExpression::escape(option.description()) + u"$"_s);
        const auto matches = std::count_if(
            lines.begin(), lines.end(), [&line](const QString &text) { return line.match(text).hasMatch(); });
        // Exactly one match, so an option listed twice fails as well as one left out.
        QVERIFY2(matches == 1, qPrintable(optionSynopsis(option)));
    }
}

void tst_DumpCommandLine::manualNamesEveryOptionAndNoOther() {
    QStringList synopses;
    for (const QCommandLineOption &option : commandLineOptions())
        synopses << optionSynopsis(option);
    const QStringList tags = manualOptions().tags;
    QVERIFY2(!tags.isEmpty(), ANCHORTRAWLER_DUMP_MANUAL_PATH);
    QCOMPARE(sorted(tags), sorted(synopses));
}

void tst_DumpCommandLine::helpAndManualListTheJsonFieldsTheWriterWrites() {
    QStringList fields;
    for (const companion::JsonField &field : companion::jsonLinkFields())
        fields << QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
    QVERIFY(fields.contains(u"url"_s));

    const QRegularExpression jsonLine(u"^  --json +one JSON object per link and line \\((.*)\\)$"_s,
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch help = jsonLine.match(companion::helpText());
    QVERIFY2(help.hasMatch(), qPrintable(companion::helpText()));
    QCOMPARE(help.captured(1).split(u", "_s), fields);

    QCOMPARE(manualOptions().listedUnder.value(u"--json"_s), fields);
}

void tst_DumpCommandLine::parserTakesEveryNameOfEveryOption() {
    const auto noStdin = [] { return QStringList(); };
    // A value each option takes; a number for the others.
    const QHash<QString, QString> valueFor{{u"engine"_s, u"qt"_s},
                                           {u"viewport"_s, u"800x600"_s},
                                           {u"scope"_s, u"prefix"_s},
                                           {u"request-header"_s, u"X-Test: 1"_s},
                                           {u"cookies"_s, u"/dev/null"_s}};
    // What an option needs beside it.
    QHash<QString, QString> companionOf;
    for (const QString &crawlOption :
         {u"depth"_s, u"max-pages"_s, u"scope"_s, u"scope-match"_s, u"scope-exclude"_s, u"ignore-robots"_s,
          u"per-host"_s, u"delay"_s, u"sitemap"_s, u"progress"_s, u"state"_s})
        companionOf.insert(crawlOption, u"--crawl"_s);
    for (const QCommandLineOption &option : commandLineOptions()) {
        for (const QString &name : option.names()) {
            QStringList arguments{u"anchortrawler-dump"_s, (name.size() == 1 ? u"-"_s : u"--"_s) + name};
            if (!option.valueName().isEmpty())
                arguments << valueFor.value(option.names().last(), u"1"_s);
            if (companionOf.contains(option.names().last()))
                arguments << companionOf.value(option.names().last());
            arguments << u"http://127.0.0.1/"_s;
            const companion::CommandLine parsed = companion::parseCommandLine(arguments, noStdin);
            QVERIFY2(parsed.outcome != companion::CommandLine::Outcome::UsageError,
                     qPrintable(arguments.join(u' ') + u": "_s + parsed.error));
        }
    }
}

void tst_DumpCommandLine::reachingOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shadow");
    QTest::addColumn<bool>("layout");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QStringList>("addresses");
    const QSize standard(1280, 800);
    const QStringList one{u"http://127.0.0.1/"_s};
    QTest::newRow("none") << one << false << true << 0 << standard << one;
    QTest::newRow("shadow") << (QStringList{u"--shadow"_s} + one) << true << true << 0 << standard << one;
    QTest::newRow("scroll") << (QStringList{u"--scroll"_s} + one) << false << true << 50 << standard << one;
    QTest::newRow("scroll with rounds")
        << (QStringList{u"--scroll=7"_s} + one) << false << true << 7 << standard << one;
    QTest::newRow("scroll then an address that is a number")
        << QStringList{u"--scroll"_s, u"7"_s} << false << true << 50 << standard << QStringList{u"7"_s};
    QTest::newRow("viewport") << (QStringList{u"--viewport"_s, u"640x480"_s, u"--scroll=2"_s} + one) << false
                              << true << 2 << QSize(640, 480) << one;
    QTest::newRow("viewport unscrolled")
        << (QStringList{u"--viewport"_s, u"320x200"_s} + one) << false << true << 0 << QSize(320, 200) << one;
    QTest::newRow("no layout") << (QStringList{u"--no-layout"_s} + one) << false << false << 0 << standard
                               << one;
    QTest::newRow("after the options' end") << QStringList{u"--"_s, u"--scroll=5"_s} << false << true << 0
                                            << standard << QStringList{u"--scroll=5"_s};
}

void tst_DumpCommandLine::reachingOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, shadow);
    QFETCH(bool, layout);
    QFETCH(int, rounds);
    QFETCH(QSize, viewport);
    QFETCH(QStringList, addresses);
    const companion::CommandLine parsed = companion::parseCommandLine(
        QStringList{u"anchortrawler-dump"_s} + arguments, [] { return QStringList(); });
    QCOMPARE(parsed.outcome, companion::CommandLine::Outcome::Run);
    QCOMPARE(parsed.options.shadowTrees, shadow);
    QCOMPARE(parsed.options.layout, layout);
    QCOMPARE(parsed.options.scrollRounds, rounds);
    QCOMPARE(QSize(parsed.options.viewportWidth, parsed.options.viewportHeight), viewport);
    QCOMPARE(parsed.options.addresses, addresses);
}

void tst_DumpCommandLine::addressShapes_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("problem"); // empty: taken as an address
    const QString header = u"it is a request header (%1: ...)"_s;
    QTest::newRow("address") << u"https://example.org/files/"_s << QString();
    QTest::newRow("host alone") << u"example.org"_s << QString();
    QTest::newRow("host and port") << u"localhost:8080"_s << QString();
    QTest::newRow("IPv6 and port") << u"[::1]:8080/x"_s << QString();
    QTest::newRow("a number") << u"7"_s << QString();
    QTest::newRow("blanks around") << u" http://127.0.0.1/ "_s << QString();
    QTest::newRow("escaped blank") << u"http://127.0.0.1/a%20b"_s << QString();
    QTest::newRow("about") << u"about:blank"_s << QString();
    QTest::newRow("data") << u"data:text/html,<a href=x>x</a>"_s << QString();
    QTest::newRow("file") << u"file:///tmp/a page.html"_s << QString();
    QTest::newRow("script, refused by the run") << u" JavaScript:location='x y'"_s << QString();
    QTest::newRow("user agent") << u"User-Agent: Mozilla/5.0"_s << header.arg(u"User-Agent"_s);
    QTest::newRow("empty header") << u"Accept:"_s << header.arg(u"Accept"_s);
    QTest::newRow("tab after the colon") << u"Cookie:\ta=1"_s << header.arg(u"Cookie"_s);
    QTest::newRow("blank inside") << u"http://127.0.0.1/a b"_s << u"an address has no blank inside"_s;
    QTest::newRow("words") << u"links of the page"_s << u"an address has no blank inside"_s;
    QTest::newRow("header without blank") << u"X-Token:abc"_s << u"the address names no host"_s;
    QTest::newRow("http without host") << u"http:///path"_s << u"the address names no host"_s;
    QTest::newRow("mail") << u"mailto:someone@example.org"_s << u"the address names no host"_s;
}

void tst_DumpCommandLine::addressShapes() {
    QFETCH(QString, argument);
    QFETCH(QString, problem);
    QCOMPARE(companion::addressShapeProblem(argument), problem);
    const companion::CommandLine parsed =
        companion::parseCommandLine({u"anchortrawler-dump"_s, argument}, [] { return QStringList(); });
    QCOMPARE(parsed.outcome, problem.isEmpty() ? companion::CommandLine::Outcome::Run
                                               : companion::CommandLine::Outcome::UsageError);
    // Addresses read from stdin are the reader's list: each page fails or loads on its own.
    const companion::CommandLine fromStdin = companion::parseCommandLine(
        {u"anchortrawler-dump"_s, u"-"_s}, [&argument] { return QStringList{argument}; });
    QCOMPARE(fromStdin.outcome, companion::CommandLine::Outcome::Run);
}

void tst_DumpCommandLine::crawlOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // depth maxPages scope perHost delay robots sitemap state
    QTest::newRow("defaults") << QStringList{u"--crawl"_s} << u"2 1000 host 2 0 robots - -"_s;
    QTest::newRow("all given") << QStringList{u"--crawl"_s,     u"--depth"_s,    u"0"_s,
                                              u"--max-pages"_s, u"5"_s,          u"--scope"_s,
                                              u"site"_s,        u"--per-host"_s, u"4"_s,
                                              u"--delay"_s,     u"250"_s,        u"--ignore-robots"_s,
                                              u"--sitemap"_s,   u"--state"_s,    u"crawl.state"_s}
                               << u"0 5 site 4 250 - sitemap crawl.state"_s;
    QTest::newRow("prefix") << QStringList{u"--crawl"_s, u"--scope"_s, u"prefix"_s}
                            << u"2 1000 prefix 2 0 robots - -"_s;
}

void tst_DumpCommandLine::crawlOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const companion::CommandLine parsed = companion::parseCommandLine(
        QStringList{u"anchortrawler-dump"_s} + arguments + QStringList{u"http://127.0.0.1/"_s},
        [] { return QStringList(); });
    QCOMPARE(parsed.outcome, companion::CommandLine::Outcome::Run);
    const companion::CrawlOptions &crawl = parsed.options.crawl;
    QVERIFY(crawl.enabled);
    const QString scope = crawl.scope == companion::crawl::ScopeKind::Host   ? u"host"_s
                          : crawl.scope == companion::crawl::ScopeKind::Site ? u"site"_s
                                                                             : u"prefix"_s;
    const QString got = u"%1 %2 %3 %4 %5 %6 %7 %8"_s.arg(crawl.depth)
                            .arg(crawl.maxPages)
                            .arg(scope)
                            .arg(crawl.perHost)
                            .arg(crawl.delayMilliseconds)
                            .arg(crawl.obeyRobots ? u"robots"_s : u"-"_s)
                            .arg(crawl.sitemap ? u"sitemap"_s : u"-"_s)
                            .arg(crawl.stateFile.isEmpty() ? u"-"_s : crawl.stateFile);
    QCOMPARE(got, expected);
}

void tst_DumpCommandLine::crawlUsageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("depth without crawl")
        << QStringList{u"--depth"_s, u"1"_s} << u"--depth goes with --crawl"_s;
    QTest::newRow("state without crawl")
        << QStringList{u"--state"_s, u"f"_s} << u"--state goes with --crawl"_s;
    QTest::newRow("negative depth") << QStringList{u"--crawl"_s, u"--depth"_s, u"-1"_s} << u"--depth takes"_s;
    QTest::newRow("no pages") << QStringList{u"--crawl"_s, u"--max-pages"_s, u"0"_s}
                              << u"--max-pages takes"_s;
    QTest::newRow("unknown scope") << QStringList{u"--crawl"_s, u"--scope"_s, u"domain"_s}
                                   << u"--scope takes host, site or prefix"_s;
    QTest::newRow("broken regex") << QStringList{u"--crawl"_s, u"--scope-match"_s, u"a("_s}
                                  << u"--scope-match is no regular expression"_s;
    QTest::newRow("broken exclude") << QStringList{u"--crawl"_s, u"--scope-exclude"_s, u"[z-a]"_s}
                                    << u"--scope-exclude is no regular expression"_s;
    QTest::newRow("no per-host") << QStringList{u"--crawl"_s, u"--per-host"_s, u"0"_s}
                                 << u"--per-host takes"_s;
    QTest::newRow("negative delay") << QStringList{u"--crawl"_s, u"--delay"_s, u"-5"_s} << u"--delay takes"_s;
    QTest::newRow("empty state") << QStringList{u"--crawl"_s, u"--state"_s, QString()} << u"--state takes"_s;
}

void tst_DumpCommandLine::crawlUsageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const companion::CommandLine parsed = companion::parseCommandLine(
        QStringList{u"anchortrawler-dump"_s} + arguments + QStringList{u"http://127.0.0.1/"_s},
        [] { return QStringList(); });
    QCOMPARE(parsed.outcome, companion::CommandLine::Outcome::UsageError);
    QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
}

void tst_DumpCommandLine::proxyAddresses_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("server"); // empty: refused
    QTest::newRow("http") << u"http://127.0.0.1:3128"_s << u"http://127.0.0.1:3128"_s;
    QTest::newRow("http default port") << u"http://proxy.example"_s << u"http://proxy.example:80"_s;
    QTest::newRow("no scheme") << u"proxy.example:8080"_s << u"http://proxy.example:8080"_s;
    QTest::newRow("https") << u"https://proxy.example"_s << u"https://proxy.example:443"_s;
    QTest::newRow("socks5") << u"socks5://127.0.0.1"_s << u"socks5://127.0.0.1:1080"_s;
    QTest::newRow("socks5h") << u"SOCKS5H://127.0.0.1:9050/"_s << u"socks5://127.0.0.1:9050"_s;
    QTest::newRow("IPv6") << u"http://[::1]:3128"_s << u"http://[::1]:3128"_s;
    QTest::newRow("socks4") << u"socks4://127.0.0.1:1080"_s << QString();
    QTest::newRow("credentials") << u"http://alice:s3cr3t@127.0.0.1:3128"_s << QString();
    QTest::newRow("a path") << u"http://127.0.0.1:3128/path"_s << QString();
    QTest::newRow("no host") << u"http://:3128"_s << QString();
    QTest::newRow("bad port") << u"http://127.0.0.1:99999"_s << QString();
}

void tst_DumpCommandLine::proxyAddresses() {
    QFETCH(QString, given);
    QFETCH(QString, server);
    const companion::ProxyAddressRead read = companion::parseProxyAddress(given);
    QCOMPARE(read.proxy.has_value(), !server.isEmpty());
    if (read.proxy)
        QCOMPARE(companion::proxyServerSwitch(*read.proxy), server);
    else
        QVERIFY(read.problem.startsWith(u"--proxy takes"_s) && !read.problem.contains(u"alice"_s) &&
                !read.problem.contains(u"s3cr3t"_s));
}

void tst_DumpCommandLine::requestIdentityOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<QStringList>("headers"); // "Name=value"
    QTest::newRow("none") << QStringList{} << QString() << QStringList{};
    QTest::newRow("user agent") << QStringList{u"--user-agent"_s, u"  Agent/1  "_s} << u"Agent/1"_s
                                << QStringList{};
    QTest::newRow("header wins over --user-agent")
        << QStringList{u"-H"_s, u"user-agent: Header/2"_s, u"--user-agent"_s, u"Option/1"_s} << u"Header/2"_s
        << QStringList{};
    QTest::newRow("headers in order")
        << QStringList{u"-H"_s, u"X-B: 2"_s,  u"-HX-A:1"_s, u"--request-header"_s, u"Cookie: a=b; c=d"_s,
                       u"-H"_s, u"X-Empty:"_s}
        << QString() << QStringList{u"X-B=2"_s, u"X-A=1"_s, u"Cookie=a=b; c=d"_s, u"X-Empty="_s};
}

void tst_DumpCommandLine::requestIdentityOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, userAgent);
    QFETCH(QStringList, headers);
    const companion::CommandLine parsed = companion::parseCommandLine(
        QStringList{u"anchortrawler-dump"_s} + arguments + QStringList{u"http://127.0.0.1/"_s},
        [] { return QStringList(); });
    QVERIFY2(parsed.outcome == companion::CommandLine::Outcome::Run, qPrintable(parsed.error));
    QCOMPARE(parsed.options.userAgent, userAgent);
    QStringList given;
    for (const companion::RequestHeader &header : parsed.options.requestHeaders)
        given << header.name + u'=' + header.value;
    QCOMPARE(given, headers);
}

void tst_DumpCommandLine::cookiesOfAHeader_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("cookies"); // "name=value"
    QTest::newRow("two") << u"a=1; b=2"_s << QStringList{u"a=1"_s, u"b=2"_s};
    QTest::newRow("blanks and an empty value") << u"  a = x y ;b=;"_s << QStringList{u"a=x y"_s, u"b="_s};
    QTest::newRow("value with =") << u"t=a=b"_s << QStringList{u"t=a=b"_s};
    QTest::newRow("no name") << u"=1; ; c=3; junk"_s << QStringList{u"c=3"_s};
}

void tst_DumpCommandLine::cookiesOfAHeader() {
    QFETCH(QString, value);
    QFETCH(QStringList, cookies);
    QStringList taken;
    for (const auto &[name, cookie] : companion::cookiesOfHeader(value))
        taken << name + u'=' + cookie;
    QCOMPARE(taken, cookies);
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpCommandLine)
#include "tst_DumpCommandLine.moc"
