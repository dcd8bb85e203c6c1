#include "companion/run/DumpCommandLine.h"

#include <QCommandLineParser>
#include <algorithm>
#include <cmath>

namespace anchortrawler::companion {

namespace {

constexpr int kMostJobs = 64;
constexpr int kMostMegabytes = 1024 * 1024;

// Every option, with the line --help gives it.
struct CompanionOptions {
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
                            QStringLiteral("one JSON object per link and line (url, page, frame, frameUrl)")};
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
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral("use the window's persistent profile instead of an off-the-record "
                       "one; it needs the window's engine, so Qt WebEngine reads")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this help and exit")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("show the program file's version and each engine's, and exit")};

    // In the order --help lists them.
    QList<QCommandLineOption> all() const {
        return {frames, allFrames, header, null,    json, settle, timeout,
                jobs,   maxMemory, engine, profile, help, version};
    }
};

bool parseCount(const QString &text, int lowest, int highest, int &out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return false;
    out = value;
    return true;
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
    if (!option.valueName().isEmpty())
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
    return text;
}

CommandLine parseCommandLine(const QStringList &arguments, const std::function<QStringList()> &readStdin) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const CompanionOptions known;
    parser.addOptions(known.all());

    CommandLine result;
    auto usageError = [&result](const QString &error) {
        result.outcome = CommandLine::Outcome::UsageError;
        result.error = error;
        return result;
    };
    if (!parser.parse(arguments))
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
    if (options.engine == EngineChoice::Chromium && options.persistentProfile)
        return usageError(
            QStringLiteral("--profile needs the window's engine; it cannot go with --engine chromium"));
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

    bool stdinRead = false;
    for (const QString &argument : parser.positionalArguments()) {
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
