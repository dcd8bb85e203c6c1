#include "companion/run/DumpMain.h"

#include "companion/chromium/HeadlessShell.h"
#include "companion/core/ExitStatus.h"
#include "companion/qtengine/DumpEnvironment.h"
#include "companion/run/ChromiumDumpRun.h"
#include "companion/run/ClosedOutputWatch.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/DumpRun.h"
#include "companion/run/ErrorOutput.h"
#include "companion/run/ExitSignals.h"
#include "companion/run/StdoutSink.h"
#include "engine/EngineProfile.h"
#include "profile/ProfileClaim.h"
#include "versioninfo/ProgramFileVersion.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace anchortrawler::companion {

namespace {

QStringList readStdinLines() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    QStringList lines;
    for (QString line :
         QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    return lines;
}

int usageError(const QString &error) {
    writeError(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), error) + usageText());
    return kExitUsage;
}

// Qt's and the engine's own messages (platform notes, the engine's set-up report, page consoles)
// are no business of a script reading stderr; only a fatal one is still said.
void dropQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg)
        writeError(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), message));
}

// The shell says its own version ("Chromium 156.0.7500.1") without starting a browser.
QString headlessShellVersion() {
    const QString path = chromium::headlessShellPath();
    if (!chromium::headlessShellInstalled())
        return QStringLiteral("not installed (%1)").arg(path);
    QProcess shell;
    shell.setStandardErrorFile(QProcess::nullDevice());
    shell.start(path, {QStringLiteral("--version")});
    if (!shell.waitForFinished(10000)) {
        shell.kill();
        shell.waitForFinished();
        return QStringLiteral("%1 did not say its version").arg(path);
    }
    const QString text = QString::fromLocal8Bit(shell.readAllStandardOutput()).trimmed();
    return text.isEmpty() ? QStringLiteral("%1 did not say its version").arg(path) : text;
}

std::string versionText() {
    return QStringLiteral("%1 %2\n"
                          "chromium engine: %3\n"
                          "qt engine: Qt WebEngine %4, Chromium %5 with security fixes up to Chromium %6\n")
        .arg(QLatin1String(kProgramName),
             QString::fromStdString(versioninfo::programFileVersion().toString()), headlessShellVersion(),
             QLatin1String(qVersion()), QLatin1String(qWebEngineChromiumVersion()),
             QLatin1String(qWebEngineChromiumSecurityPatchVersion()))
        .toStdString();
}

// The engine the run reads with: the window's for its profile, else the headless shell unless it
// is missing, which is said once because the other engine's Chromium gets no security fixes here.
bool readsWithChromium(const DumpOptions &options) {
    if (options.persistentProfile || options.engine == EngineChoice::Qt)
        return false;
    if (options.engine == EngineChoice::Chromium || chromium::headlessShellInstalled())
        return true;
    writeError(
        QStringLiteral("%1: %2 is not installed (Debian package chromium-headless-shell); reading with Qt "
                       "WebEngine, whose Chromium %3 has security fixes only up to Chromium %4\n")
            .arg(QLatin1String(kProgramName), chromium::headlessShellPath(),
                 QLatin1String(qWebEngineChromiumVersion()),
                 QLatin1String(qWebEngineChromiumSecurityPatchVersion())));
    return false;
}

int chromiumMain(int argc, char **argv, const DumpOptions &options) {
    QCoreApplication application(argc, argv);
    int status = kExitAllGathered;
    {
        ChromiumDumpRun run(options);
        ClosedOutputWatch closedOutput;
        ExitSignals exitSignals([&application, &status](int signalNumber) {
            status = exitStatusForSignal(signalNumber);
            application.exit(status);
        });
        QObject::connect(&run, &ChromiumDumpRun::finished, &application, [&application, &run, &status] {
            status = run.exitStatus();
            application.exit(status);
        });
        run.start();
        application.exec();
    }
    return status;
}

} // namespace

int dumpMain(int argc, char **argv) {
    qInstallMessageHandler(dropQtMessages);
    // The run header line follows the user's date and time formats, as in the window.
    std::setlocale(LC_ALL, "");
    StdoutSink::prepare();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments, readStdinLines);
    switch (commandLine.outcome) {
    case CommandLine::Outcome::UsageError:
        return usageError(commandLine.error);
    case CommandLine::Outcome::Help:
        StdoutSink().write(helpText().toStdString());
        return kExitAllGathered;
    case CommandLine::Outcome::Version:
        StdoutSink().write(versionText());
        return kExitAllGathered;
    case CommandLine::Outcome::Run:
        break;
    }
    const DumpOptions &options = commandLine.options;
    if (options.engine == EngineChoice::Chromium && !chromium::headlessShellInstalled()) {
        writeError(
            QStringLiteral(
                "%1: --engine chromium: %2 is not installed (Debian package chromium-headless-shell)\n")
                .arg(QLatin1String(kProgramName), chromium::headlessShellPath()));
        return kExitUsage;
    }
    if (readsWithChromium(options))
        return chromiumMain(argc, argv, options);

    // Taken before the engine starts, and held until the process ends.
    std::optional<profile::ProfileClaim> claim;
    if (options.persistentProfile) {
        claim.emplace(profile::ProfilePlace::forUser());
        if (claim->status() == profile::ProfileClaim::Status::InUse) {
            writeError(
                QStringLiteral("%1: the persistent profile is in use by a running window; close it or run "
                               "without --profile\n")
                    .arg(QLatin1String(kProgramName)));
            return kExitUsage;
        }
        if (!claim->isClaimed()) {
            writeError(QStringLiteral("%1: the persistent profile cannot be used: %2\n")
                           .arg(QLatin1String(kProgramName), QString::fromStdString(claim->problem())));
            return kExitUsage;
        }
    }

    prepareDumpEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication application(argc, argv);
    QWebEngineProfile *engineProfile =
        claim ? engine::createEngineProfile(*claim, nullptr) : engine::createOffTheRecordProfile(nullptr);
    int status = kExitAllGathered;
    {
        DumpRun run(options, engineProfile);
        ClosedOutputWatch closedOutput;
        ExitSignals exitSignals([&application, &status](int signalNumber) {
            // Every block that went out is whole: the sink has no buffer to flush.
            status = exitStatusForSignal(signalNumber);
            application.exit(status);
        });
        QObject::connect(&run, &DumpRun::finished, &application, [&application, &run, &status] {
            status = run.exitStatus();
            application.exit(status);
        });
        run.start();
        application.exec();
    }
    // The pages went with the run; the profile must outlive them.
    delete engineProfile;
    return status;
}

} // namespace anchortrawler::companion
