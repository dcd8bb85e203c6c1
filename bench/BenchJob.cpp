#include "BenchJob.h"

#include "BenchClock.h"
#include "ExpectedPages.h"
#include "GatherProfile.h"
#include "ProcStat.h"
#include "ProcessTreeMemory.h"
#include "WindowDriver.h"
#include "shell/browser/TWebBrowser.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/startup/Anchortrawler.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace anchortrawler::bench {

namespace {

long minorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Minor page faults of the renderer of the page shown (field 10 of its stat), 0 without one.
long rendererMinorFaults(shell::TForm1 &form) {
    const qint64 pid = form.WebBrowser1->view()->page()->renderProcessPid();
    auto fields = pid > 0 ? procStatFields(static_cast<pid_t>(pid)) : std::nullopt;
    if (!fields)
        return 0;
    std::string field;
    for (int i = 3; i <= 10; ++i)
        *fields >> field;
    return std::stol(field);
}

// A run the saved list must hold: the links of an expected list, or the save job's generated links.
// The lines are made only when the saved file is checked, after the window has closed.
struct ExpectedRun {
    QString file;
    int generatedLinks = 0;
};

QString generatedLink(int i) {
    return QStringLiteral("http://example.test/p%1?q=%1").arg(i);
}

QList<QStringList> expectedLines(const QList<ExpectedRun> &runs) {
    QHash<QString, QStringList> read;
    QList<QStringList> lines;
    for (const ExpectedRun &run : runs) {
        if (run.file.isEmpty()) {
            QStringList generated;
            generated.reserve(run.generatedLinks);
            for (int i = 0; i < run.generatedLinks; ++i)
                generated << generatedLink(i);
            lines << generated;
            continue;
        }
        if (!read.contains(run.file))
            read.insert(run.file, readExpectedLinks(run.file));
        lines << read.value(run.file);
    }
    return lines;
}

constexpr int kNavigationTimeoutMs = 60000;
constexpr int kGatherTimeoutMs = 60000;

// Where the memory sits now, by process, in MiB; `total`, when given, receives the sum.
void notePss(QJsonObject &result, const QString &prefix, const QString &total = QString()) {
    double sum = 0;
    for (const auto &[role, kib] : treePssByRole(getpid())) {
        result[prefix + QString::fromStdString(role)] = static_cast<double>(kib) / 1024.0;
        sum += static_cast<double>(kib) / 1024.0;
    }
    if (!total.isEmpty())
        result[total] = sum;
}

// Drives the window through one job and returns its figures; the window is closed at the end,
// which saves the list. `runs` receives the runs the saved list must hold.
QJsonObject driveWindow(shell::TForm1 &form, const JobSettings &job, QList<ExpectedRun> &runs,
                        bool &noHeader) {
    QJsonObject result;
    WindowDriver driver(form);
    auto navigate = [&](const PageInfo &page, const QString &prefix, const QString &under = QString()) {
        const NavigationTimes times = driver.navigate(job.base + under + page.path, page.pageLinkCount,
                                                      page.frames, kNavigationTimeoutMs);
        result[prefix + QStringLiteral("Enter")] = times.toCaptions;
        result[prefix + QStringLiteral("Load")] = times.toLoadFinished;
        result[prefix + QStringLiteral("EnterCpu")] = times.cpuUsed;
    };
    // A settled click waits, before it, until the page's renderer answers and has been idle a moment;
    // the wait is kept apart from the click's figures.
    auto settle = [&](const QString &prefix) {
        result[prefix + QStringLiteral("SettleWait")] = driver.settle(kNavigationTimeoutMs);
    };
    auto gather = [&](WindowDriver::Button button, int links, const QString &file, const QString &prefix) {
        const long faultsBefore = minorFaults();
        const long rendererFaultsBefore = rendererMinorFaults(form);
        const GatherTimes times =
            driver.gather(button, static_cast<std::size_t>(links) + 1, kGatherTimeoutMs);
        // The program's own page faults in the click: fresh pages of its heap or of new mappings.
        result[prefix + QStringLiteral("Faults")] = static_cast<double>(minorFaults() - faultsBefore);
        result[prefix + QStringLiteral("RendererFaults")] =
            static_cast<double>(rendererMinorFaults(form) - rendererFaultsBefore);
        runs << ExpectedRun{file};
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
        else
            notePss(result, QStringLiteral("pssFirstLoaded."), links + QStringLiteral("LoadedPssMB"));
        if (job.settle)
            settle(links);
        gather(WindowDriver::Button::GetLinks, page.pageLinkCount, page.pageLinksFile, links);
        result[links + QStringLiteral("ToLoadEvent")] = driver.enterToLoadEvent(kNavigationTimeoutMs);
        if (job.kind == QStringLiteral("whole"))
            notePss(result, QStringLiteral("pssGathered."));
        if (job.kind == QStringLiteral("page")) {
            // A fresh document, so that this read too is the first in its document.
            navigate(page, frames);
            // The first page's memory is given back once the second has loaded.
            notePss(result, QStringLiteral("pssSecondLoaded."), frames + QStringLiteral("LoadedPssMB"));
            result[frames + QStringLiteral("LoadedListMB")] = driver.listMB();
            if (job.settle)
                settle(frames);
            gather(WindowDriver::Button::GetFrameLinks, page.allLinkCount, page.allLinksFile, frames);
            result[frames + QStringLiteral("ToLoadEvent")] = driver.enterToLoadEvent(kNavigationTimeoutMs);
        }
    } else if (job.kind == QStringLiteral("cached")) {
        const PageInfo page = findPage(job.expectedDir, job.page);
        navigate(page, QStringLiteral("cached"), QStringLiteral("/cached"));
        gather(WindowDriver::Button::GetLinks, page.pageLinkCount, page.pageLinksFile,
               QStringLiteral("cached"));
    } else if (job.kind == QStringLiteral("growth")) {
        const PageInfo page = findPage(job.expectedDir, job.page);
        QJsonArray gathers;
        QJsonArray loads;
        for (int i = 0; i < job.repeat; ++i) {
            navigate(page, QStringLiteral("growth"));
            loads.append(result.value(QStringLiteral("growthEnter")));
            gathers.append(gather(WindowDriver::Button::GetLinks, page.pageLinkCount, page.pageLinksFile,
                                  QStringLiteral("growth"))
                               .toPainted);
        }
        result[QStringLiteral("gathers")] = gathers;
        result[QStringLiteral("loads")] = loads;
        result[QStringLiteral("growthFirst")] = gathers.first();
        result[QStringLiteral("growthLast")] = gathers.last();
        result[QStringLiteral("growthRatio")] = gathers.last().toDouble() / gathers.first().toDouble();
    } else if (job.kind == QStringLiteral("profile")) {
        const PageInfo page = findPage(job.expectedDir, job.page);
        const QJsonObject figures =
            profileGathering(form, driver, job.base + page.path, page.pageLinkCount, page.frames);
        for (auto it = figures.begin(); it != figures.end(); ++it)
            result[it.key()] = it.value();
        // Two clicks: right after the load and once the page has settled.
        runs << ExpectedRun{page.pageLinksFile} << ExpectedRun{page.pageLinksFile};
    } else if (job.kind == QStringLiteral("save")) {
        // A list of that many links, handed to the list the way a gathering run hands over its batch.
        std::vector<std::u16string> lines;
        lines.reserve(static_cast<std::size_t>(job.saveLines));
        for (int i = 0; i < job.saveLines; ++i)
            lines.push_back(generatedLink(i).toStdU16String());
        form.findChild<shell::LinkMemo *>(QStringLiteral("txtLinks"))->appendLines(std::move(lines));
        runs << ExpectedRun{QString(), job.saveLines};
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

} // namespace

int runJob(const char *programName, const JobSettings &job, double mainAt) {
    const char *spawnedAtText = std::getenv(kSpawnedAtVariable);
    const double spawnedAt = spawnedAtText ? static_cast<double>(std::atoll(spawnedAtText)) / 1e6 : mainAt;

    // A message box would wait for a user who is not there; any box means the run went wrong.
    QStringList boxes;
    shell::setMessageBoxInterceptor(
        [&boxes](const shell::MessageBoxRequest &request) { boxes << request.text; });

    QJsonObject result;
    QList<ExpectedRun> runs;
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
                // The figures are the program's only with the program's own profile: the persistent
                // one that start-up claims in the user's folders.
                if (form->WebBrowser1->view()->page()->profile()->isOffTheRecord())
                    throw std::runtime_error("the window runs off the record, not on the persistent profile");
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
    const int exitCode = shell::runStartup(programName, startup);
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
    verifySavedRuns(saved, expectedLines(runs));

    QFile out(job.resultPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(result).toJson()) < 0)
        throw std::runtime_error("cannot write the result");
    return 0;
}

} // namespace anchortrawler::bench
