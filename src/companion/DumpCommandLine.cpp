/*
 * Turns the program's arguments into a CommandLine: an outcome, an error text and the DumpOptions
 * a run reads. parseCommandLine declares the options, lets Qt parse them, answers help and
 * version, then checks the values and last gathers the addresses, so stdin is not read for a
 * command line that already failed. The first error found ends the work and is the one reported.
 * Nothing is printed here and the process is not ended; usageText and helpText only build strings
 * for the caller.
 */
#include "companion/DumpCommandLine.h"

#include <QCommandLineParser>
#include <cmath>

namespace anchortrawler::companion {

namespace {

constexpr int kMostJobs = 64;

// Writes `out` only on success, so a refused value leaves the default in place. Both bounds are
// allowed, and text too large for an int fails in toInt rather than wrapping round.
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

QString helpText() {
    return QStringLiteral(
               "Usage: %1 [OPTIONS] ADDRESS...\n"
               "Prints the links of each page, one per line, in the order of the addresses; - reads "
               "addresses "
               "from stdin.\n"
               "\n"
               "  --frames       the links of every frame the window's frame-aware button reads\n"
               "  --all-frames   the links of every document of the frame tree, other origins included\n"
               "  --header       start each page's lines with the run header line\n"
               "  -0, --null     end each link with NUL instead of a line feed\n"
               "  --json         one JSON object per link and line (url, page, frame, frameUrl)\n"
               "  --settle MS    wait MS milliseconds more after the page has loaded\n"
               "  --timeout S    give each page at most S seconds (default 30)\n"
               "  -j, --jobs N   load up to N pages at once (default 1)\n"
               "  --profile      use the window's persistent profile instead of an off-the-record one\n"
               "  -h, --help     show this help and exit\n"
               "  --version      show the program file's version and exit\n")
        .arg(QLatin1String(kProgramName));
}

CommandLine parseCommandLine(const QStringList &arguments, const std::function<QStringList()> &readStdin) {
    QCommandLineParser parser;
    // Letters after a single dash are read as short options, so -j4 means --jobs 4 and -0h means
    // -0 and -h; long names need two dashes.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption frames(QStringLiteral("frames"));
    const QCommandLineOption allFrames(QStringLiteral("all-frames"));
    const QCommandLineOption header(QStringLiteral("header"));
    const QCommandLineOption null(QStringList{QStringLiteral("0"), QStringLiteral("null")});
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption settle(QStringLiteral("settle"), QString(), QStringLiteral("MS"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("S"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")}, QString(),
                                  QStringLiteral("N"));
    const QCommandLineOption profile(QStringLiteral("profile"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({frames, allFrames, header, null, json, settle, timeout, jobs, profile, help, version});

    CommandLine result;
    // Returns a copy of the result, which also holds the options set up to then; the caller must
    // look at the outcome before using them.
    auto usageError = [&result](const QString &error) {
        result.outcome = CommandLine::Outcome::UsageError;
        result.error = error;
        return result;
    };
    // parse() reports failure by its return value, where process() would print and exit by itself.
    // It takes the first argument as the program's name and skips it.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help is looked at before version and before the checks on values, so `--help --jobs 0` still
    // gives the help. An unknown option has already failed in parse() above.
    if (parser.isSet(help)) {
        result.outcome = CommandLine::Outcome::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = CommandLine::Outcome::Version;
        return result;
    }

    DumpOptions &options = result.options;
    if (parser.isSet(frames) && parser.isSet(allFrames))
        return usageError(QStringLiteral("--frames and --all-frames exclude each other"));
    if (parser.isSet(null) && parser.isSet(json))
        return usageError(QStringLiteral("--null and --json exclude each other"));
    // The checks above have ruled out both options of a pair, so the order of the tests here
    // decides nothing.
    options.frames = parser.isSet(allFrames) ? FrameMode::AllFrames
                     : parser.isSet(frames)  ? FrameMode::Frames
                                             : FrameMode::TopDocument;
    options.format = parser.isSet(json)   ? dump::OutputFormat::Json
                     : parser.isSet(null) ? dump::OutputFormat::Null
                                          : dump::OutputFormat::Lines;
    options.header = parser.isSet(header);
    options.persistentProfile = parser.isSet(profile);
    // The upper bound is one day, 86,400,000 ms, which fits an int. Without the option, the
    // default in DumpOptions stays.
    if (parser.isSet(settle) &&
        !parseCount(parser.value(settle), 0, 24 * 3600 * 1000, options.settleMilliseconds))
        return usageError(QStringLiteral("--settle takes a number of milliseconds, 0 or more"));
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 24 * 3600)
            return usageError(QStringLiteral("--timeout takes a number of seconds above 0"));
        // Fractions are allowed: 1.5 gives 1500 ms. A tiny value such as 0.0004 rounds to 0 ms, so
        // it is raised to 1 to stay above zero.
        options.timeoutMilliseconds = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
    }
    if (parser.isSet(jobs) && !parseCount(parser.value(jobs), 1, kMostJobs, options.jobs))
        return usageError(QStringLiteral("--jobs takes a number from 1 to %1").arg(kMostJobs));

    bool stdinRead = false;
    // Addresses keep the order of the command line, and the lines from stdin go in where the first
    // - stands: `a - b` gives a, the lines, then b.
    for (const QString &argument : parser.positionalArguments()) {
        if (argument != QLatin1String("-")) {
            options.addresses << argument;
            continue;
        }
        if (stdinRead)
            continue; // stdin gives its lines once
        stdinRead = true;
        for (const QString &line : readStdin()) {
            // Trimming serves only the test for a blank line; the address is added with its spaces
            // as read.
            if (!line.trimmed().isEmpty())
                options.addresses << line;
        }
    }
    // Empty stdin is no error: with - given, the run may have no addresses at all, and whoever
    // runs it must cope with an empty list.
    if (options.addresses.isEmpty() && !stdinRead)
        return usageError(QStringLiteral("no address given"));
    return result;
}

} // namespace anchortrawler::companion
