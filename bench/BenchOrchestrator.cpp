#include "BenchOrchestrator.h"

#include "BenchClock.h"
#include "ExpectedPages.h"
#include "ProcessTreeMemory.h"
#include "profile/ProfilePlace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace anchortrawler::bench {

namespace {

struct JobOutcome {
    QJsonObject result;
    double wallMs = 0; // exec to exit
    double peakPssMB = 0;
};

// The user's folders a job runs with: HOME and the XDG base folders, each this far below the job's
// home, so that the program's start-up claims its persistent profile there and nothing of the
// user's own is used.
struct UserFolder {
    const char *variable;
    const char *belowHome;
};
constexpr UserFolder kUserFolders[] = {{"HOME", ""},
                                       {"XDG_DATA_HOME", "/.local/share"},
                                       {"XDG_CACHE_HOME", "/.cache"},
                                       {"XDG_STATE_HOME", "/.local/state"},
                                       {"XDG_CONFIG_HOME", "/.config"}};

std::string userFolder(const std::string &home, const char *variable) {
    for (const UserFolder &folder : kUserFolders) {
        if (std::string_view(folder.variable) == variable)
            return home + folder.belowHome;
    }
    throw std::logic_error(std::string("not a user's folder: ") + variable);
}

void addUserFolders(std::vector<std::string> &env, const std::string &home) {
    for (const UserFolder &folder : kUserFolders)
        env.push_back(std::string(folder.variable) + "=" + home + folder.belowHome);
}

bool isUserFolderVariable(const std::string &entry) {
    for (const UserFolder &folder : kUserFolders) {
        if (entry.rfind(std::string(folder.variable) + "=", 0) == 0)
            return true;
    }
    return false;
}

// The disk cache folder of the program's persistent profile for a job with that home.
QString profileCacheFolder(const QString &home) {
    const std::string root = home.toStdString();
    const std::string data = userFolder(root, "XDG_DATA_HOME");
    const std::string cache = userFolder(root, "XDG_CACHE_HOME");
    return QString::fromStdString(
        profile::ProfilePlace::from(data.c_str(), cache.c_str(), root.c_str()).cacheFolder);
}

// Runs one job in a fresh working directory. Its user's folders are `home` when given (kept by the
// caller between jobs), else fresh ones of its own: an empty profile and no disk cache.
JobOutcome spawnJob(const std::vector<std::string> &jobArgs, const QString &workRoot,
                    const QString &home = QString()) {
    QTemporaryDir workDir(workRoot + QStringLiteral("/job-XXXXXX"));
    if (!workDir.isValid())
        throw std::runtime_error("cannot make a working directory");
    const std::string userHome =
        (home.isEmpty() ? workDir.path() + QStringLiteral("/home") : home).toStdString();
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
        const std::string entry(*e);
        if (entry.rfind(std::string(kSpawnedAtVariable) + "=", 0) != 0 && !isUserFolderVariable(entry))
            env.push_back(entry);
    }
    addUserFolders(env, userHome);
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

// A job that fails is run once more, and said so on stderr: on a machine loaded by other work the
// first read of a big page can outwait its timeout, which leaves the captions as they were and the
// job waiting in vain. A second failure ends the benchmark.
JobOutcome spawnJobRetryingOnce(const std::vector<std::string> &jobArgs, const QString &workRoot,
                                const QString &home = QString()) {
    try {
        return spawnJob(jobArgs, workRoot, home);
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "ours: %s; running it once more\n", error.what());
        return spawnJob(jobArgs, workRoot, home);
    }
}

// What a folder and everything below it hold, in bytes.
std::uintmax_t folderBytes(const QString &folder) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.toStdString(), error)) {
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);
    }
    return bytes;
}

// The big page is some megabytes; a disk cache that holds it holds at least this much.
constexpr std::uintmax_t kPageBytesAtLeast = 1000000;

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

} // namespace

int runOrchestrator(const OrchestratorSettings &settings) {
    const std::string base = settings.base.toStdString();
    const std::string expected = settings.expectedDir.toStdString();
    const QString &workRoot = settings.workRoot;
    const int runs = settings.runs;
    const int warmup = settings.warmup;
    const std::string bigPage = settings.bigPage.toStdString();
    const std::vector<std::string> common{"--base", base, "--expected", expected};

    auto repeatJob = [&](const std::vector<std::string> &args, int count, const char *label) {
        QJsonObject series;
        for (int i = 0; i < warmup + count; ++i) {
            std::vector<std::string> all = args;
            all.insert(all.end(), common.begin(), common.end());
            const JobOutcome outcome = spawnJobRetryingOnce(all, workRoot);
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

    // The same page twice, each in a process of its own on the same user's folders: the first starts
    // from an empty profile and fills the disk cache, the second loads from it.
    {
        QJsonObject first;
        QJsonObject again;
        std::vector<std::string> args{"--job", "cached", "--page", bigPage};
        args.insert(args.end(), common.begin(), common.end());
        for (int i = 0; i < warmup + runs; ++i) {
            QTemporaryDir home(workRoot + QStringLiteral("/home-XXXXXX"));
            if (!home.isValid())
                throw std::runtime_error("cannot make a home folder");
            const JobOutcome empty = spawnJobRetryingOnce(args, workRoot, home.path());
            if (folderBytes(profileCacheFolder(home.path())) < kPageBytesAtLeast)
                throw std::runtime_error("the first process left no page in the disk cache");
            const JobOutcome kept = spawnJobRetryingOnce(args, workRoot, home.path());
            std::fprintf(stderr, "ours: from the disk cache %s: %.0f ms, then %.0f ms\n",
                         i < warmup ? "warm-up" : ("run " + std::to_string(i - warmup + 1)).c_str(),
                         empty.wallMs, kept.wallMs);
            if (i >= warmup) {
                collect(first, empty);
                collect(again, kept);
            }
        }
        report[QStringLiteral("cacheFirst")] = first;
        report[QStringLiteral("cacheAgain")] = again;
    }
    report[QStringLiteral("growth")] = repeatJob({"--job", "growth", "--page", bigPage, "--repeat", "10"},
                                                 settings.growthRuns, "ten runs in one list");
    // Without save runs the table takes the figure from closing after the ten runs (1,000,010 lines).
    if (settings.saveRuns > 0)
        report[QStringLiteral("save")] =
            repeatJob({"--job", "save", "--lines", "1000000"}, settings.saveRuns, "save 1,000,000 lines");

    if (settings.profile) {
        QJsonObject profiles;
        for (const std::string &page : {std::string("links-10000"), bigPage}) {
            profiles[QString::fromStdString(page)] = repeatJob(
                {"--job", "profile", "--page", page}, std::max(1, runs / 2), ("breakdown " + page).c_str());
        }
        report[QStringLiteral("profile")] = profiles;
    }

    QFile out(settings.outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(report).toJson()) < 0)
        throw std::runtime_error("cannot write " + settings.outPath.toStdString());
    return 0;
}

} // namespace anchortrawler::bench
