#include "BenchCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace anchortrawler::bench {

namespace {

QString requiredValue(const QCommandLineParser &parser, const QString &name, const char *role) {
    if (!parser.isSet(name))
        throw std::runtime_error("--" + name.toStdString() + " is required " + role);
    return parser.value(name);
}

QString valueOr(const QCommandLineParser &parser, const QString &name, const QString &fallback) {
    return parser.isSet(name) ? parser.value(name) : fallback;
}

int countOr(const QCommandLineParser &parser, const QString &name, int fallback) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int count = parser.value(name).toInt(&ok);
    if (!ok || count < 0)
        throw std::runtime_error("--" + name.toStdString() +
                                 ": not a count: " + parser.value(name).toStdString());
    return count;
}

} // namespace

BenchCommandLine parseBenchCommandLine(int argc, char **argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the real window against generated pages. Without --job it starts one job process per "
        "measured run and writes every figure to --out; bench/run calls it."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addOptions({
        QCommandLineOption(QStringLiteral("base"), QStringLiteral("The page server's address."),
                           QStringLiteral("url")),
        QCommandLineOption(QStringLiteral("expected"),
                           QStringLiteral("The page server's folder of expected lists."),
                           QStringLiteral("dir")),
        // The orchestrator's own.
        QCommandLineOption(QStringLiteral("out"),
                           QStringLiteral("Orchestrator: the JSON file of every figure."),
                           QStringLiteral("file")),
        QCommandLineOption(QStringLiteral("work"),
                           QStringLiteral("Orchestrator: where each job gets a fresh working directory."),
                           QStringLiteral("dir")),
        QCommandLineOption(QStringLiteral("runs"),
                           QStringLiteral("Orchestrator: measured runs of each job (5)."),
                           QStringLiteral("n")),
        QCommandLineOption(QStringLiteral("warmup"),
                           QStringLiteral("Orchestrator: unmeasured runs before them (1)."),
                           QStringLiteral("n")),
        QCommandLineOption(QStringLiteral("growth-runs"),
                           QStringLiteral("Orchestrator: runs of the ten-gathers job (--runs)."),
                           QStringLiteral("n")),
        QCommandLineOption(
            QStringLiteral("save-runs"),
            QStringLiteral("Orchestrator: runs of the 1,000,000-line save job; 0 for none (--runs)."),
            QStringLiteral("n")),
        QCommandLineOption(QStringLiteral("big-page"),
                           QStringLiteral("Orchestrator: the page of the whole, growth and breakdown jobs."),
                           QStringLiteral("name")),
        QCommandLineOption(QStringLiteral("profile"),
                           QStringLiteral("Orchestrator: also break a click down into its steps.")),
        // One job's.
        QCommandLineOption(QStringLiteral("job"),
                           QStringLiteral("Run one job: page, whole, cached, growth, profile or save."),
                           QStringLiteral("kind")),
        QCommandLineOption(QStringLiteral("page"), QStringLiteral("Job: the page to load (links-1000)."),
                           QStringLiteral("name")),
        QCommandLineOption(QStringLiteral("result"), QStringLiteral("Job: the JSON file of its figures."),
                           QStringLiteral("file")),
        QCommandLineOption(QStringLiteral("repeat"),
                           QStringLiteral("Job growth: loads and gathers in one list (1)."),
                           QStringLiteral("n")),
        QCommandLineOption(QStringLiteral("lines"), QStringLiteral("Job save: lines in the list (1000000)."),
                           QStringLiteral("n")),
        QCommandLineOption(QStringLiteral("settle"),
                           QStringLiteral("Job: click only after the page has settled.")),
        QCommandLineOption(
            QStringLiteral("hold-until"),
            QStringLiteral("Job: start once this file exists, close once it is gone (for a trace)."),
            QStringLiteral("file")),
    });

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments))
        throw std::runtime_error(parser.errorText().toStdString());
    if (!parser.positionalArguments().isEmpty())
        throw std::runtime_error("unexpected argument " + parser.positionalArguments().first().toStdString());

    BenchCommandLine commandLine;
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object the parser does not know the program's name.
        commandLine.help = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                     QFileInfo(arguments.first()).fileName());
        return commandLine;
    }
    if (parser.isSet(QStringLiteral("job"))) {
        JobSettings job;
        job.kind = parser.value(QStringLiteral("job"));
        job.expectedDir = valueOr(parser, QStringLiteral("expected"), QStringLiteral("."));
        job.base = valueOr(parser, QStringLiteral("base"), QStringLiteral("http://127.0.0.1"));
        job.page = valueOr(parser, QStringLiteral("page"), QStringLiteral("links-1000"));
        job.resultPath = requiredValue(parser, QStringLiteral("result"), "with --job");
        job.repeat = countOr(parser, QStringLiteral("repeat"), 1);
        job.saveLines = countOr(parser, QStringLiteral("lines"), 1000000);
        job.settle = parser.isSet(QStringLiteral("settle"));
        job.holdUntil = parser.value(QStringLiteral("hold-until"));
        commandLine.job = job;
        return commandLine;
    }
    OrchestratorSettings &settings = commandLine.orchestrator;
    settings.base = requiredValue(parser, QStringLiteral("base"), "without --job");
    settings.expectedDir = requiredValue(parser, QStringLiteral("expected"), "without --job");
    settings.outPath = requiredValue(parser, QStringLiteral("out"), "without --job");
    settings.workRoot = valueOr(parser, QStringLiteral("work"), QDir::tempPath());
    settings.runs = countOr(parser, QStringLiteral("runs"), 5);
    settings.warmup = countOr(parser, QStringLiteral("warmup"), 1);
    settings.growthRuns = countOr(parser, QStringLiteral("growth-runs"), settings.runs);
    settings.saveRuns = countOr(parser, QStringLiteral("save-runs"), settings.runs);
    settings.bigPage = valueOr(parser, QStringLiteral("big-page"), QStringLiteral("links-100000"));
    settings.profile = parser.isSet(QStringLiteral("profile"));
    return commandLine;
}

} // namespace anchortrawler::bench
