#include "companion/run/DumpCommandLine.h"

#include "companion/core/CookieFile.h"
#include "companion/core/JsonFields.h"
#include "companion/crawl/PublicSuffixList.h"
#include "companion/run/AddressShape.h"
#include "companion/run/CountArgument.h"
#include "companion/run/CrawlCommandLine.h"
#include "companion/run/RequestHeader.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace anchortrawler::companion {

namespace {

constexpr int kMostJobs = 64;
constexpr int kMostMegabytes = 1024 * 1024;
constexpr int kDefaultScrollRounds = 50;
constexpr int kMostScrollRounds = 100000;
constexpr int kLargestViewportSide = 16384;
const QLatin1String kScrollWithRounds("--scroll=");
const QLatin1String kUniqueWithScope("--unique=");

// "url, page, ...": the fields the writer gives a link, from its own table.
QString jsonFieldNames() {
    QStringList names;
    for (const JsonField &field : jsonLinkFields())
        names << QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
    return names.join(QStringLiteral(", "));
}

// Every option, with the line --help gives it.
class CompanionOptions {
public:
    QCommandLineOption frames{
        QStringLiteral("frames"),
        QStringLiteral("the links of every frame the window's frame-aware button reads")};
    QCommandLineOption allFrames{
        QStringLiteral("all-frames"),
        QStringLiteral("the links of every document of the frame tree, other origins included")};
    QCommandLineOption header{QStringLiteral("header"),
                              QStringLiteral("start each page's lines with the run header line")};
    QCommandLineOption null{QStringList{QStringLiteral("0"), QStringLiteral("null")},
                            QStringLiteral("end each link with NUL instead of a line feed")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("one JSON object per link and line (%1)").arg(jsonFieldNames())};
    QCommandLineOption settle{QStringLiteral("settle"),
                              QStringLiteral("wait MS milliseconds more after the page has loaded"),
                              QStringLiteral("MS")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("give each page at most S seconds (default 30)"),
                               QStringLiteral("S")};
    QCommandLineOption jobs{QStringList{QStringLiteral("j"), QStringLiteral("jobs")},
                            QStringLiteral("load up to N pages at once (default 1)"), QStringLiteral("N")};
    QCommandLineOption maxMemory{
        QStringLiteral("max-memory"),
        QStringLiteral("end a page whose renderer uses more than MB megabytes (default 2048)"),
        QStringLiteral("MB")};
    QCommandLineOption engine{
        QStringLiteral("engine"),
        QStringLiteral("chromium (Debian's chromium-headless-shell, the default when it is "
                       "installed) or qt (Qt WebEngine, the window's engine)"),
        QStringLiteral("NAME")};
    QCommandLineOption shadow{
        QStringLiteral("shadow"),
        QStringLiteral("the links of every shadow tree too, in document order (closed ones on the chromium "
                       "engine only)")};
    // Its value is optional ("--scroll" or "--scroll=N"), which the parser cannot take: it sees a
    // flag (scrollFlag) and the rounds are taken off the argument beforehand.
    QCommandLineOption media{
        QStringLiteral("media"),
        QStringLiteral("the media addresses too (images and every srcset candidate, video, audio, their "
                       "sources and tracks, embeds, objects, icons), in one document order with the links")};
    QCommandLineOption mediaOnly{QStringLiteral("media-only"),
                                 QStringLiteral("the media addresses without the links")};
    // Its value is optional, as --scroll's is.
    QCommandLineOption unique{QStringLiteral("unique"),
                              QStringLiteral("each address once per page, where it first appears; "
                                             "=run: once in the whole run"),
                              QStringLiteral("[=run]")};
    QCommandLineOption uniqueFlag{QStringLiteral("unique"), unique.description()};
    QCommandLineOption noFragment{QStringLiteral("no-fragment"),
                                  QStringLiteral("drop the #fragment of each address (before --unique)")};
    QCommandLineOption sameHost{QStringLiteral("same-host"),
                                QStringLiteral("only addresses on the host of the page's own address")};
    QCommandLineOption sameSite{
        QStringLiteral("same-site"),
        QStringLiteral("only addresses on the page's site (its registrable domain, www.a.org and a.org)")};
    QCommandLineOption match{QStringLiteral("match"),
                             QStringLiteral("only addresses that REGEX (PCRE) matches; repeatable, any one "
                                            "may match"),
                             QStringLiteral("REGEX")};
    QCommandLineOption exclude{QStringLiteral("exclude"),
                               QStringLiteral("drop addresses that REGEX matches; repeatable"),
                               QStringLiteral("REGEX")};
    QCommandLineOption ext{QStringLiteral("ext"),
                           QStringLiteral("only addresses whose path ends in one of these extensions "
                                          "(jpg,png; any case, the query ignored)"),
                           QStringLiteral("LIST")};
    QCommandLineOption scroll{QStringLiteral("scroll"),
                              QStringLiteral("scroll the page to its end until its links stop growing, at "
                                             "most N rounds (default 50); chromium engine only"),
                              QStringLiteral("[=N]")};
    QCommandLineOption scrollFlag{QStringLiteral("scroll"), scroll.description()};
    QCommandLineOption viewport{QStringLiteral("viewport"),
                                QStringLiteral("the viewport the page is laid out in (default 1280x800)"),
                                QStringLiteral("WxH")};
    QCommandLineOption noLayout{
        QStringLiteral("no-layout"),
        QStringLiteral("read the document without laying it out: faster on very large pages, but links "
                       "that a script adds once an element has a box, comes into view or a media query "
                       "matches are missing")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral("read with the window's login: the cookies of its persistent profile (the profile "
                       "itself with --engine qt)")};
    QCommandLineOption requestHeader{
        QStringList{QStringLiteral("H"), QStringLiteral("request-header")},
        QStringLiteral("send the header 'NAME: VALUE' with every request of the pages; again for more; a "
                       "Cookie or User-Agent given so wins over the others"),
        QStringLiteral("HEADER")};
    QCommandLineOption userAgent{
        QStringLiteral("user-agent"),
        QStringLiteral("the User-Agent the pages are read as (default: the engine's own without its "
                       "headless mark, with an Accept-Language from the locale)"),
        QStringLiteral("TEXT")};
    QCommandLineOption cookies{
        QStringLiteral("cookies"),
        QStringLiteral("give each page the cookies of FILE, a Netscape cookies.txt, before it loads"),
        QStringLiteral("FILE")};
    QCommandLineOption cookieJar{
        QStringLiteral("cookie-jar"),
        QStringLiteral("write the pages' cookies to FILE as a cookies.txt (mode 0600), replaced whole at "
                       "the end of the run"),
        QStringLiteral("FILE")};
    QCommandLineOption proxy{
        QStringLiteral("proxy"),
        QStringLiteral(
            "send every request through the proxy at URL (http://, https:// or socks5://HOST:PORT) "
            "instead of the environment's http_proxy, https_proxy and no_proxy"),
        QStringLiteral("URL")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this help and exit")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("show the program file's version and each engine's, and exit")};

    // In the order --help lists them.
    QList<QCommandLineOption> all() const { return withOptionalValues(scroll, unique); }
    // What the parser is given: the same, with --scroll and --unique as flags.
    QList<QCommandLineOption> parsed() const { return withOptionalValues(scrollFlag, uniqueFlag); }

private:
    QList<QCommandLineOption> withOptionalValues(const QCommandLineOption &scrolling,
                                                 const QCommandLineOption &uniqueness) const {
        return QList<QCommandLineOption>{frames,        allFrames, header,     null,       json,     shadow,
                                         media,         mediaOnly, uniqueness, noFragment, sameHost, sameSite,
                                         match,         exclude,   ext,        scrolling,  viewport, noLayout,
                                         settle,        timeout,   jobs,       maxMemory,  engine,   profile,
                                         requestHeader, userAgent, cookies,    cookieJar,  proxy} +
               crawlCommandLineOptions() + QList<QCommandLineOption>{help, version};
    }
};

bool parseCountOf(const QString &side, int &out) {
    return parseCount(side, 1, kLargestViewportSide, out);
}

// "WxH", each side a whole number from 1 up.
bool parseViewport(const QString &text, int &width, int &height) {
    const QStringList sides = text.split(QLatin1Char('x'));
    return sides.size() == 2 && !sides[0].startsWith(QLatin1Char('+')) &&
           !sides[1].startsWith(QLatin1Char('+')) && parseCountOf(sides[0], width) &&
           parseCountOf(sides[1], height);
}

// The cookies of a cookies.txt file, or why they cannot be had: the file and the line that is not
// one, never a cookie's value.
std::optional<QString> readCookieFile(const QString &path, std::vector<Cookie> &cookies) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("--cookies: %1: %2").arg(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("--cookies: %1: %2").arg(path, file.errorString());
    const CookieFileRead read =
        readCookieText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (read.badLine > 0)
        return QStringLiteral("%1:%2: %3")
            .arg(path)
            .arg(read.badLine)
            .arg(QString::fromStdString(read.problem));
    cookies.insert(cookies.end(), read.cookies.begin(), read.cookies.end());
    return std::nullopt;
}

// One option's patterns, each checked: an invalid one is named with what is wrong with it.
QString parsePatterns(const QStringList &texts, const QString &optionName, QList<QRegularExpression> &out) {
    for (const QString &text : texts) {
        QRegularExpression pattern(text);
        if (!pattern.isValid())
            return QStringLiteral("--%1: the pattern \"%2\" is invalid: %3 at offset %4")
                .arg(optionName, text, pattern.errorString())
                .arg(pattern.patternErrorOffset());
        out << pattern;
    }
    return {};
}

QString parseFilters(const QCommandLineParser &parser, const CompanionOptions &known,
                     const QString &uniqueScope, LinkFilterOptions &filters) {
    if (parser.isSet(known.uniqueFlag)) {
        if (uniqueScope.isNull() || uniqueScope == QLatin1String("page"))
            filters.unique = LinkFilterOptions::Uniqueness::Page;
        else if (uniqueScope == QLatin1String("run"))
            filters.unique = LinkFilterOptions::Uniqueness::Run;
        else
            return QStringLiteral("--unique takes no value, page or run");
    }
    filters.noFragment = parser.isSet(known.noFragment);
    filters.sameHost = parser.isSet(known.sameHost);
    filters.sameSite = parser.isSet(known.sameSite);
    if (filters.sameSite) {
        QString error;
        std::optional<crawl::PublicSuffixList> list =
            crawl::PublicSuffixList::load(QString::fromLatin1(crawl::PublicSuffixList::kDebianPath), error);
        if (!list)
            return QStringLiteral("--same-site needs Debian's publicsuffix package: %1").arg(error);
        filters.suffixList = std::make_shared<const crawl::PublicSuffixList>(std::move(*list));
    }
    if (QString error = parsePatterns(parser.values(known.match), QStringLiteral("match"), filters.match);
        !error.isEmpty())
        return error;
    if (QString error =
            parsePatterns(parser.values(known.exclude), QStringLiteral("exclude"), filters.exclude);
        !error.isEmpty())
        return error;
    for (const QString &list : parser.values(known.ext)) {
        for (QString extension : list.split(QLatin1Char(','))) {
            extension = extension.trimmed();
            if (extension.startsWith(QLatin1Char('.')))
                extension.remove(0, 1);
            if (extension.isEmpty() || extension.contains(QLatin1Char('.')) ||
                extension.contains(QLatin1Char('/')))
                return QStringLiteral("--ext takes extensions separated by commas, such as jpg,png");
            filters.extensions << extension.toLower();
        }
    }
    return {};
}

} // namespace

QString usageText() {
    return QStringLiteral(
               "Usage: %1 [OPTIONS] ADDRESS... (- reads addresses from stdin); %1 --help lists the options\n")
        .arg(QLatin1String(kProgramName));
}

QList<QCommandLineOption> commandLineOptions() {
    return CompanionOptions().all();
}

QString optionSynopsis(const QCommandLineOption &option) {
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString synopsis = names.join(QStringLiteral(", "));
    // An optional value ("[=N]") is written onto the name.
    if (option.valueName().startsWith(QLatin1Char('[')))
        synopsis += option.valueName();
    else if (!option.valueName().isEmpty())
        synopsis += QLatin1Char(' ') + option.valueName();
    return synopsis;
}

QString helpText() {
    const QList<QCommandLineOption> options = commandLineOptions();
    qsizetype widest = 0;
    for (const QCommandLineOption &option : options)
        widest = std::max(widest, optionSynopsis(option).size());
    QString text =
        QStringLiteral("Usage: %1 [OPTIONS] ADDRESS...\n"
                       "Prints the links of each page, one per line, in the order of the addresses; - "
                       "reads addresses from stdin.\n"
                       "\n")
            .arg(QLatin1String(kProgramName));
    for (const QCommandLineOption &option : options)
        text += QStringLiteral("  ") + optionSynopsis(option).leftJustified(widest + 3) +
                option.description() + QLatin1Char('\n');
    text += QStringLiteral(
        "\n"
        "Environment: http_proxy, https_proxy and no_proxy choose the proxy of each request, as "
        "for other programs, unless --proxy is given.\n");
    return text;
}

CommandLine parseCommandLine(const QStringList &arguments, const std::function<QStringList()> &readStdin) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const CompanionOptions known;
    parser.addOptions(known.parsed());

    CommandLine result;
    auto usageError = [&result](const QString &error) {
        result.outcome = CommandLine::Outcome::UsageError;
        result.error = error;
        return result;
    };
    // "--scroll=N" becomes "--scroll", its rounds kept, and "--unique=run" "--unique"; the options
    // end at "--".
    QStringList given = arguments;
    QString scrollRounds;
    QString uniqueScope;
    for (qsizetype i = 1; i < given.size() && given[i] != QLatin1String("--"); ++i) {
        if (given[i].startsWith(kScrollWithRounds)) {
            scrollRounds = given[i].mid(kScrollWithRounds.size());
            given[i] = QStringLiteral("--scroll");
        } else if (given[i].startsWith(kUniqueWithScope)) {
            uniqueScope = given[i].mid(kUniqueWithScope.size());
            given[i] = QStringLiteral("--unique");
        }
    }
    if (!parser.parse(given))
        return usageError(parser.errorText());
    if (parser.isSet(known.help)) {
        result.outcome = CommandLine::Outcome::Help;
        return result;
    }
    if (parser.isSet(known.version)) {
        result.outcome = CommandLine::Outcome::Version;
        return result;
    }

    DumpOptions &options = result.options;
    if (parser.isSet(known.frames) && parser.isSet(known.allFrames))
        return usageError(QStringLiteral("--frames and --all-frames exclude each other"));
    if (parser.isSet(known.null) && parser.isSet(known.json))
        return usageError(QStringLiteral("--null and --json exclude each other"));
    options.frames = parser.isSet(known.allFrames) ? FrameMode::AllFrames
                     : parser.isSet(known.frames)  ? FrameMode::Frames
                                                   : FrameMode::TopDocument;
    options.format = parser.isSet(known.json)   ? OutputFormat::Json
                     : parser.isSet(known.null) ? OutputFormat::Null
                                                : OutputFormat::Lines;
    options.header = parser.isSet(known.header);
    options.persistentProfile = parser.isSet(known.profile);
    if (parser.isSet(known.engine)) {
        const QString name = parser.value(known.engine);
        if (name == QLatin1String("chromium"))
            options.engine = EngineChoice::Chromium;
        else if (name == QLatin1String("qt"))
            options.engine = EngineChoice::Qt;
        else
            return usageError(QStringLiteral("--engine takes chromium or qt"));
    }
    if (parser.isSet(known.settle) &&
        !parseCount(parser.value(known.settle), 0, 24 * 3600 * 1000, options.settleMilliseconds))
        return usageError(QStringLiteral("--settle takes a number of milliseconds, 0 or more"));
    if (parser.isSet(known.timeout)) {
        bool ok = false;
        const double seconds = parser.value(known.timeout).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 24 * 3600)
            return usageError(QStringLiteral("--timeout takes a number of seconds above 0"));
        options.timeoutMilliseconds = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
    }
    if (parser.isSet(known.jobs) && !parseCount(parser.value(known.jobs), 1, kMostJobs, options.jobs))
        return usageError(QStringLiteral("--jobs takes a number from 1 to %1").arg(kMostJobs));
    if (parser.isSet(known.maxMemory) &&
        !parseCount(parser.value(known.maxMemory), 1, kMostMegabytes, options.maxMemoryMegabytes))
        return usageError(
            QStringLiteral("--max-memory takes a number of megabytes from 1 to %1").arg(kMostMegabytes));
    options.shadowTrees = parser.isSet(known.shadow);
    if (parser.isSet(known.scrollFlag)) {
        options.scrollRounds = kDefaultScrollRounds;
        if (!scrollRounds.isNull() && !parseCount(scrollRounds, 1, kMostScrollRounds, options.scrollRounds))
            return usageError(
                QStringLiteral("--scroll takes a number of rounds from 1 to %1").arg(kMostScrollRounds));
    }
    options.layout = !parser.isSet(known.noLayout);
    if (parser.isSet(known.viewport)) {
        if (!parseViewport(parser.value(known.viewport), options.viewportWidth, options.viewportHeight))
            return usageError(QStringLiteral("--viewport takes a width and a height, such as 1280x800"));
        if (!options.layout)
            return usageError(QStringLiteral("--viewport and --no-layout exclude each other"));
    }
    if (options.scrollRounds > 0 && !options.layout)
        return usageError(QStringLiteral("--scroll lays the page out; it cannot go with --no-layout"));
    // The scrolling, which waits for the page's network to be quiet, is the DevTools bridge's.
    if (options.scrollRounds > 0 && options.engine == EngineChoice::Qt)
        return usageError(
            QStringLiteral("--scroll needs the chromium engine; it cannot go with --engine qt"));

    if (const QString crawlError = parseCrawlOptions(parser, options.crawl); !crawlError.isEmpty())
        return usageError(crawlError);
    if (parser.isSet(known.userAgent)) {
        const std::optional<RequestHeader> agent =
            parseRequestHeader(QStringLiteral("User-Agent: ") + parser.value(known.userAgent));
        if (!agent || agent->value.isEmpty())
            return usageError(QStringLiteral("--user-agent takes a text of one line"));
        options.userAgent = agent->value;
    }
    const QStringList headers = parser.values(known.requestHeader);
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const std::optional<RequestHeader> header = parseRequestHeader(headers[i]);
        // The text itself is not repeated: a header's value may be a secret.
        if (!header)
            return usageError(
                QStringLiteral("-H takes a request header as 'Name: value'; -H number %1 is not one")
                    .arg(i + 1));
        // A User-Agent given as a header wins over --user-agent.
        if (header->name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            options.userAgent = header->value;
        else
            options.requestHeaders << *header;
    }
    for (const QString &path : parser.values(known.cookies)) {
        if (const std::optional<QString> problem = readCookieFile(path, options.cookies))
            return usageError(*problem);
    }
    if (parser.isSet(known.cookieJar)) {
        options.cookieJar = parser.value(known.cookieJar);
        if (options.cookieJar.isEmpty())
            return usageError(QStringLiteral("--cookie-jar takes a file's name"));
    }
    if (parser.isSet(known.proxy)) {
        const ProxyAddressRead read = parseProxyAddress(parser.value(known.proxy));
        if (!read.proxy)
            return usageError(read.problem);
        options.proxy = read.proxy;
    }
    if (parser.isSet(known.media) && parser.isSet(known.mediaOnly))
        return usageError(QStringLiteral("--media and --media-only exclude each other"));
    options.media = parser.isSet(known.media) || parser.isSet(known.mediaOnly);
    options.links = !parser.isSet(known.mediaOnly);
    if (const QString error = parseFilters(parser, known, uniqueScope, options.filters); !error.isEmpty())
        return usageError(error);

    bool stdinRead = false;
    const QStringList positional = parser.positionalArguments();
    for (const QString &argument : positional) {
        if (argument == QLatin1String("-"))
            continue;
        const QString problem = addressShapeProblem(argument);
        if (problem.isEmpty())
            continue;
        // The run header line that --header asks for is not a request header.
        const QString hint =
            parser.isSet(known.header) || hasRequestHeaderShape(argument.trimmed())
                ? QStringLiteral("; -H 'Name: value' sends a request header, --header starts "
                                 "each page's lines with the run header line")
                : QString();
        return usageError(QStringLiteral("address number %1 is not an address: %2%3")
                              .arg(positional.indexOf(argument) + 1)
                              .arg(problem, hint));
    }
    for (const QString &argument : positional) {
        if (argument != QLatin1String("-")) {
            options.addresses << argument;
            continue;
        }
        if (stdinRead)
            continue; // stdin gives its lines once
        stdinRead = true;
        for (const QString &line : readStdin()) {
            if (!line.trimmed().isEmpty())
                options.addresses << line;
        }
    }
    if (options.addresses.isEmpty() && !stdinRead)
        return usageError(QStringLiteral("no address given"));
    return result;
}

} // namespace anchortrawler::companion
