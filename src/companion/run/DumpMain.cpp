#include "companion/run/DumpMain.h"

#include "companion/core/ExitStatus.h"
#include "companion/run/AddressRun.h"
#include "companion/run/ClosedOutputWatch.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "companion/run/ExitSignals.h"
#include "companion/run/LocaleText.h"
#include "companion/run/PageEngineLauncher.h"
#include "companion/run/StdoutSink.h"
#include "profile/ProfileClaim.h"
#include "system/DescriptorText.h"
#include "system/ProgramErrorOutput.h"
#include "versioninfo/ProgramFileVersion.h"

#include <QCoreApplication>
#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace anchortrawler::companion {

namespace {

QStringList readStdinLines() {
    const std::string bytes = system::readToEnd(STDIN_FILENO);
    QStringList lines;
    // Decoded as the arguments are: in the locale's character set.
    for (QString line : fromLocaleText(bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    return lines;
}

int usageError(const QString &error) {
    // The error may quote an argument or a line of stdin.
    writeError(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), withControlsEncoded(error)) +
               usageText());
    return kExitUsage;
}

// Qt's and the engine's own messages (platform notes, the engine's set-up report, page consoles)
// are no business of a script reading stderr; only a fatal one is still said.
void dropQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg)
        writeError(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), message));
}

} // namespace

int dumpMain(int argc, char **argv, ProgramEngines &engines) {
    qInstallMessageHandler(dropQtMessages);
    // The run header line follows the user's date and time formats, as in the window.
    std::setlocale(LC_ALL, "");
    StdoutSink::prepare();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fromLocaleText(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments, readStdinLines);
    switch (commandLine.outcome) {
    case CommandLine::Outcome::UsageError:
        return usageError(commandLine.error);
    case CommandLine::Outcome::Help:
        StdoutSink().write(helpText().toStdString());
        return kExitAllGathered;
    case CommandLine::Outcome::Version:
        StdoutSink().write(std::string(kProgramName) + ' ' + versioninfo::programFileVersion().toString() +
                           '\n' + engines.versionLines());
        return kExitAllGathered;
    case CommandLine::Outcome::Run:
        break;
    }
    DumpOptions options = commandLine.options;
    PageEngineLauncher *launcher = engines.launcherFor(options);
    if (!launcher)
        return kExitUsage;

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

    // The engine's processes inherit fd 2 and print there (a renderer's out-of-memory report, the
    // engine's logging); the program's own lines keep the stderr it was given.
    system::divertStandardError();
    const std::unique_ptr<QCoreApplication> application = launcher->createApplication(argc, argv, options);
    int status = kExitAllGathered;
    {
        const std::unique_ptr<AddressRun> run = launcher->createRun(options, claim ? &*claim : nullptr);
        ClosedOutputWatch closedOutput;
        ExitSignals exitSignals([&status](int signalNumber) {
            // Every block that went out is whole: the sink has no buffer to flush. A reader that does
            // not read does not hold the end.
            StdoutSink::endRequested();
            status = exitStatusForSignal(signalNumber);
            QCoreApplication::exit(status);
        });
        QObject::connect(run.get(), &AddressRun::finished, application.get(), [&run, &status] {
            status = run->exitStatus();
            QCoreApplication::exit(status);
        });
        run->start();
        QCoreApplication::exec();
    }
    return status;
}

} // namespace anchortrawler::companion
