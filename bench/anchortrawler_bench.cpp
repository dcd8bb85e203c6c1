// The benchmark driver. Without --job it is the orchestrator: it starts one job process per
// measured run (each in a fresh working directory), samples the summed PSS of the job and all its
// engine processes from outside, and writes every figure as JSON. With --job it is one run of the
// real window on the offscreen platform: the program's own start-up steps, then typing, Enter,
// clicks and closing through the window's own controls and handlers.

#include "BenchClock.h"
#include "GatherProfile.h"
#include "ProcessTreeMemory.h"
#include "WindowDriver.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/startup/Anchortrawler.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace anchortrawler::bench {

namespace {

constexpr int kNavigationTimeoutMs = 60000;
constexpr int kGatherTimeoutMs = 60000;

using Options = std::map<std::string, std::string>;

Options parseOptions(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0)
            throw std::runtime_error("unexpected argument " + key);
        key = key.substr(2);
        if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
            options[key] = argv[++i];
        else
            options[key] = "1";
    }
    return options;
}

std::string option(const Options &options, const std::string &key, const std::string &fallback = {}) {
    const auto found = options.find(key);
    if (found != options.end())
        return found->second;
    if (fallback.empty())
        throw std::runtime_error("--" + key + " is required");
    return fallback;
}

int intOption(const Options &options, const std::string &key, int fallback) {
    return std::stoi(option(options, key, std::to_string(fallback)));
}

struct PageInfo {
    QString name;
    QString path;
    int frames = 0;
    QStringList pageLinks; // what cmdGetLinks must append
    QStringList allLinks;  // what cmdGetFrameLinks must append
};

QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

std::vector<PageInfo> readPages(const QString &expectedDir) {
    std::vector<PageInfo> pages;
    for (const QString &row : readLines(expectedDir + QStringLiteral("/pages.tsv"))) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        if (fields.size() != 3)
            throw std::runtime_error("pages.tsv: bad row " + row.toStdString());
        PageInfo page;
        page.name = fields[0];
        page.path = fields[1];
        page.frames = fields[2].toInt();
        page.pageLinks = readLines(expectedDir + QLatin1Char('/') + page.name + QStringLiteral(".links.txt"));
        page.allLinks = readLines(expectedDir + QLatin1Char('/') + page.name + QStringLiteral(".frames.txt"));
        pages.push_back(std::move(page));
    }
    return pages;
}

PageInfo findPage(const QString &expectedDir, const QString &name) {
    for (PageInfo &page : readPages(expectedDir)) {
        if (page.name == name)
            return std::move(page);
    }
    throw std::runtime_error("unknown page " + name.toStdString());
}

// ---- One job: the real window in this process ----

struct JobSettings {
    QString kind;
    QString expectedDir;
    QString base;
    QString page;
    int repeat = 1;
    int saveLines = 0;
    bool settle = false;
    // A file that a trace recorder attached to the engine creates once it records and removes once
    // it has the trace: the job starts after the first and closes the window after the second.
    QString holdUntil;
};

// Where the memory sits now, by process, in MiB.
void notePss(QJsonObject &result, const QString &prefix) {
    for (const auto &[role, kib] : treePssByRole(getpid()))
        result[prefix + QString::fromStdString(role)] = static_cast<double>(kib) / 1024.0;
}

// Drives the window through one job and returns its figures; the window is closed at the end,
// which saves the list. `runs` receives the runs the saved list must hold.
QJsonObject driveWindow(shell::TForm1 &form, const JobSettings &job, QList<QStringList> &runs,
                        bool &noHeader) {
    QJsonObject result;
    WindowDriver driver(form);
    auto navigate = [&](const PageInfo &page, const QString &prefix) {
        const NavigationTimes times = driver.navigate(
            job.base + page.path, static_cast<int>(page.pageLinks.size()), page.frames, kNavigationTimeoutMs);
        result[prefix + QStringLiteral("Enter")] = times.toCaptions;
        result[prefix + QStringLiteral("Load")] = times.toLoadFinished;
    };
    // A settled click waits, before it, until the page's renderer answers and has been idle a moment;
    // the wait is kept apart from the click's figures.
    auto settle = [&](const QString &prefix) {
        result[prefix + QStringLiteral("SettleWait")] = driver.settle(kNavigationTimeoutMs);
    };
    auto gather = [&](WindowDriver::Button button, const QStringList &lines, const QString &prefix) {
        const GatherTimes times =
            driver.gather(button, static_cast<std::size_t>(lines.size()) + 1, kGatherTimeoutMs);
        runs << lines;
        result[prefix + QStringLiteral("Handler")] = times.toHandlerReturn;
        result[prefix + QStringLiteral("LastLine")] = times.toLastLine;
        result[prefix + QStringLiteral("Painted")] = times.toPainted;
        return times;
    };

    if (job.kind == QStringLiteral("page") || job.kind == QStringLiteral("whole")) {
        // With --settle every click waits for the page to settle first, and its figures are named
        // "...Settled...". A process of its own for those keeps the first click of each kind the
        // first read in a fresh engine, so neither kind profits from the other having gone before.
        const QString settled = job.settle ? QStringLiteral("Settled") : QString();
        const QString links = QStringLiteral("links") + settled;
        const QString frames = QStringLiteral("frames") + settled;
        const PageInfo page = findPage(job.expectedDir, job.page);
        navigate(page, links);
        if (job.kind == QStringLiteral("whole"))
            notePss(result, QStringLiteral("pssLoaded."));
        if (job.settle)
            settle(links);
        gather(WindowDriver::Button::GetLinks, page.pageLinks, links);
        if (job.kind == QStringLiteral("whole"))
            notePss(result, QStringLiteral("pssGathered."));
        if (job.kind == QStringLiteral("page")) {
            // A fresh document, so that this read too is the first in its document.
            navigate(page, frames);
            if (job.settle)
                settle(frames);
            gather(WindowDriver::Button::GetFrameLinks, page.allLinks, frames);
        }
    } else if (job.kind == QStringLiteral("growth")) {
        const PageInfo page = findPage(job.expectedDir, job.page);
        QJsonArray gathers;
        QJsonArray loads;
        for (int i = 0; i < job.repeat; ++i) {
            navigate(page, QStringLiteral("growth"));
            loads.append(result.value(QStringLiteral("growthEnter")));
            gathers.append(
                gather(WindowDriver::Button::GetLinks, page.pageLinks, QStringLiteral("growth")).toPainted);
        }
        result[QStringLiteral("gathers")] = gathers;
        result[QStringLiteral("loads")] = loads;
        result[QStringLiteral("growthFirst")] = gathers.first();
        result[QStringLiteral("growthLast")] = gathers.last();
        result[QStringLiteral("growthRatio")] = gathers.last().toDouble() / gathers.first().toDouble();
    } else if (job.kind == QStringLiteral("profile")) {
        const PageInfo page = findPage(job.expectedDir, job.page);
        const QJsonObject figures = profileGathering(form, driver, job.base + page.path,
                                                     static_cast<int>(page.pageLinks.size()), page.frames);
        for (auto it = figures.begin(); it != figures.end(); ++it)
            result[it.key()] = it.value();
        // Two clicks: right after the load and once the page has settled.
        runs << page.pageLinks << page.pageLinks;
    } else if (job.kind == QStringLiteral("save")) {
        // A list of that many links, handed to the list the way a gathering run hands over its batch.
        std::vector<std::u16string> lines;
        QStringList expected;
        lines.reserve(static_cast<std::size_t>(job.saveLines));
        for (int i = 0; i < job.saveLines; ++i) {
            const QString link = QStringLiteral("http://example.test/p%1?q=%1").arg(i);
            lines.push_back(link.toStdU16String());
            expected << link;
        }
        form.findChild<shell::LinkMemo *>(QStringLiteral("txtLinks"))->appendLines(std::move(lines));
        runs << expected;
        noHeader = true;
    } else {
        throw std::runtime_error("unknown job " + job.kind.toStdString());
    }

    notePss(result, QStringLiteral("pss."));
    result[QStringLiteral("lines")] = static_cast<double>(driver.lineCount());
    // The engine goes with the window: a trace recorder gets its trace first, then removes the file.
    if (!job.holdUntil.isEmpty() &&
        !waitUntil([&] { return !QFile::exists(job.holdUntil); }, kNavigationTimeoutMs))
        throw std::runtime_error("--hold-until: the file was never removed");
    result[QStringLiteral("close")] = driver.close();
    return result;
}

// One job runs inside the program's own start-up sequence: the readme, the sandbox rule, the
// application object, the style, the window and its event loop, exactly as the program runs them.
int runJob(int argc, char **argv, const Options &options, double mainAt) {
    const char *spawnedAtText = std::getenv(kSpawnedAtVariable);
    const double spawnedAt = spawnedAtText ? static_cast<double>(std::atoll(spawnedAtText)) / 1e6 : mainAt;

    JobSettings job;
    job.kind = QString::fromStdString(option(options, "job"));
    job.expectedDir = QString::fromStdString(option(options, "expected", "."));
    job.base = QString::fromStdString(option(options, "base", "http://127.0.0.1"));
    job.page = QString::fromStdString(option(options, "page", "links-1000"));
    job.repeat = intOption(options, "repeat", 1);
    job.saveLines = intOption(options, "lines", 1000000);
    job.settle = options.count("settle") > 0;
    if (options.count("hold-until"))
        job.holdUntil = QString::fromStdString(options.at("hold-until"));
    const QString resultPath = QString::fromStdString(option(options, "result"));

    // A message box would wait for a user who is not there; any box means the run went wrong.
    QStringList boxes;
    shell::setMessageBoxInterceptor(
        [&boxes](const shell::MessageBoxRequest &request) { boxes << request.text; });

    QJsonObject result;
    QList<QStringList> runs;
    bool noHeader = false;
    std::string failure;
    double shownAt = -1;

    shell::StartupOptions startup;
    startup.windowShown = [&](QWidget &window) {
        shownAt = monotonicMs();
        auto *form = qobject_cast<shell::TForm1 *>(&window);
        if (!form) {
            failure = "the main window is not a TForm1";
            return;
        }
        // The job runs inside the program's event loop, which ends when the window closes.
        QTimer::singleShot(0, form, [&, form] {
            try {
                QWindow *handle = form->windowHandle();
                if (!waitUntil([&] { return handle && handle->isExposed(); }, 10000))
                    throw std::runtime_error("the window was never exposed");
                result[QStringLiteral("startup")] = monotonicMs() - spawnedAt;
                result[QStringLiteral("startupToMain")] = mainAt - spawnedAt;
                result[QStringLiteral("startupToShown")] = shownAt - spawnedAt;
                if (!job.holdUntil.isEmpty() &&
                    !waitUntil([&] { return QFile::exists(job.holdUntil); }, kNavigationTimeoutMs))
                    throw std::runtime_error("--hold-until: the file never appeared");
                const QJsonObject figures = driveWindow(*form, job, runs, noHeader);
                for (auto it = figures.begin(); it != figures.end(); ++it)
                    result[it.key()] = it.value();
            } catch (const std::exception &error) {
                failure = error.what();
            }
            QCoreApplication::quit();
        });
    };
    const int exitCode = shell::runStartup(argc, argv, startup);
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (exitCode != 0)
        throw std::runtime_error("the program ended with " + std::to_string(exitCode));
    if (!boxes.isEmpty())
        throw std::runtime_error("a message box was shown: " +
                                 boxes.join(QStringLiteral(" | ")).toStdString());

    QStringList saved = readSavedList(QStringLiteral("links.txt"));
    if (noHeader)
        saved.prepend(QStringLiteral("-------------- "));
    verifySavedRuns(saved, runs);

    QFile out(resultPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(result).toJson()) < 0)
        throw std::runtime_error("cannot write the result");
    return 0;
}

// ---- The orchestrator ----

struct JobOutcome {
    QJsonObject result;
    double wallMs = 0; // exec to exit
    double peakPssMB = 0;
};

JobOutcome spawnJob(const std::vector<std::string> &jobArgs, const QString &workRoot) {
    QTemporaryDir workDir(workRoot + QStringLiteral("/job-XXXXXX"));
    if (!workDir.isValid())
        throw std::runtime_error("cannot make a working directory");
    const std::string resultPath = (workDir.path() + QStringLiteral("/result.json")).toStdString();

    std::vector<std::string> args{"/proc/self/exe"};
    args.insert(args.end(), jobArgs.begin(), jobArgs.end());
    args.push_back("--result");
    args.push_back(resultPath);
    std::vector<char *> argvOut;
    for (std::string &a : args)
        argvOut.push_back(a.data());
    argvOut.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string dir = workDir.path().toStdString();
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The engine is talkative on stderr; its words are kept and shown only when the job fails.
    const std::string logPath = dir + "/job.log";
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (std::string(*e).rfind(std::string(kSpawnedAtVariable) + "=", 0) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    // The job times its start-up from this moment.
    env.push_back(std::string(kSpawnedAtVariable) + "=" + std::to_string(monotonicNs()));
    std::vector<char *> envOut;
    for (std::string &e : env)
        envOut.push_back(e.data());
    envOut.push_back(nullptr);

    const double startedAt = monotonicMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvOut[0], &actions, nullptr, argvOut.data(), envOut.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start a job");

    PeakTreeSampler sampler(pid, true, 50);
    int status = 0;
    waitpid(pid, &status, 0);
    JobOutcome outcome;
    outcome.wallMs = monotonicMs() - startedAt;
    outcome.peakPssMB = sampler.stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile log(QString::fromStdString(logPath));
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s", log.readAll().constData());
        throw std::runtime_error("a job failed: " + args[1] + " " + args[2] + " " + args[3] + " " + args[4]);
    }

    QFile in(QString::fromStdString(resultPath));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("a job left no result");
    outcome.result = QJsonDocument::fromJson(in.readAll()).object();
    return outcome;
}

// Appends every figure of one run to the series of the same name.
void collect(QJsonObject &series, const JobOutcome &outcome) {
    QJsonObject figures = outcome.result;
    figures[QStringLiteral("wall")] = outcome.wallMs;
    figures[QStringLiteral("peakPssMB")] = outcome.peakPssMB;
    for (auto it = figures.begin(); it != figures.end(); ++it) {
        QJsonArray values = series.value(it.key()).toArray();
        values.append(it.value());
        series[it.key()] = values;
    }
}

int runOrchestrator(const Options &options) {
    const std::string base = option(options, "base");
    const std::string expected = option(options, "expected");
    const QString outPath = QString::fromStdString(option(options, "out"));
    const QString workRoot = QString::fromStdString(option(options, "work", QDir::tempPath().toStdString()));
    const int runs = intOption(options, "runs", 5);
    const int warmup = intOption(options, "warmup", 1);
    const int growthRuns = intOption(options, "growth-runs", runs);
    const std::string bigPage = option(options, "big-page", "links-100000");
    const std::vector<std::string> common{"--base", base, "--expected", expected};

    auto repeatJob = [&](const std::vector<std::string> &args, int count, const char *label) {
        QJsonObject series;
        for (int i = 0; i < warmup + count; ++i) {
            std::vector<std::string> all = args;
            all.insert(all.end(), common.begin(), common.end());
            const JobOutcome outcome = spawnJob(all, workRoot);
            std::fprintf(stderr, "ours: %s %s: %.0f ms\n", label,
                         i < warmup ? "warm-up" : ("run " + std::to_string(i - warmup + 1)).c_str(),
                         outcome.wallMs);
            if (i >= warmup)
                collect(series, outcome);
        }
        return series;
    };

    QJsonObject report;
    report[QStringLiteral("runs")] = runs;
    report[QStringLiteral("warmup")] = warmup;

    // One job before all others warms the file cache and the engine's files, whatever --warmup says.
    {
        std::vector<std::string> all{"--job", "page", "--page", "links-1000"};
        all.insert(all.end(), common.begin(), common.end());
        spawnJob(all, workRoot);
    }

    QJsonObject pages;
    for (const PageInfo &page : readPages(QString::fromStdString(expected))) {
        const std::string name = page.name.toStdString();
        QJsonObject series = repeatJob({"--job", "page", "--page", name}, runs, name.c_str());
        // The settled clicks come from jobs of their own; their figures join the page's under their
        // own names, and what both kinds of job measure alike (start-up, memory) is kept apart.
        const QJsonObject settled =
            repeatJob({"--job", "page", "--page", name, "--settle"}, runs, (name + " settled").c_str());
        for (auto it = settled.begin(); it != settled.end(); ++it) {
            const bool own = it.key().startsWith(QStringLiteral("linksSettled")) ||
                             it.key().startsWith(QStringLiteral("framesSettled"));
            series[own ? it.key() : QStringLiteral("settledJob.") + it.key()] = it.value();
        }
        pages[page.name] = series;
    }
    report[QStringLiteral("pages")] = pages;
    report[QStringLiteral("whole")] = repeatJob({"--job", "whole", "--page", bigPage}, runs, "whole job");
    report[QStringLiteral("growth")] = repeatJob({"--job", "growth", "--page", bigPage, "--repeat", "10"},
                                                 growthRuns, "ten runs in one list");
    // Without save runs the table takes the figure from closing after the ten runs (1,000,010 lines).
    const int saveRuns = intOption(options, "save-runs", runs);
    if (saveRuns > 0)
        report[QStringLiteral("save")] =
            repeatJob({"--job", "save", "--lines", "1000000"}, saveRuns, "save 1,000,000 lines");

    if (options.count("profile")) {
        QJsonObject profiles;
        for (const std::string &page : {std::string("links-10000"), bigPage}) {
            profiles[QString::fromStdString(page)] = repeatJob(
                {"--job", "profile", "--page", page}, std::max(1, runs / 2), ("breakdown " + page).c_str());
        }
        report[QStringLiteral("profile")] = profiles;
    }

    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(report).toJson()) < 0)
        throw std::runtime_error("cannot write " + outPath.toStdString());
    return 0;
}

} // namespace

} // namespace anchortrawler::bench

int main(int argc, char **argv) {
    const double mainAt = anchortrawler::bench::monotonicMs();
    try {
        const auto options = anchortrawler::bench::parseOptions(argc, argv);
        if (options.count("job"))
            return anchortrawler::bench::runJob(argc, argv, options, mainAt);
        return anchortrawler::bench::runOrchestrator(options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "anchortrawler_bench: %s\n", error.what());
        return 1;
    }
}
