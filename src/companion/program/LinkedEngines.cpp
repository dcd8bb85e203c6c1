#include "companion/program/LinkedEngines.h"

#include "companion/chromium/HeadlessShell.h"
#include "companion/program/WindowProfileCookies.h"
#include "companion/qtengine/QtEngineModule.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/ErrorOutput.h"

#include <QProcess>
#include <QString>

namespace anchortrawler::companion {

namespace {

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

} // namespace

std::string LinkedEngines::versionLines() {
    const QString chromiumLine = QStringLiteral("chromium engine: %1\n").arg(headlessShellVersion());
    const QtEngineModule *qt = m_qt.module();
    if (!qt)
        return (chromiumLine + QStringLiteral("qt engine: not available (%1)\n").arg(m_qt.why()))
            .toStdString();
    return (chromiumLine +
            QStringLiteral("qt engine: Qt WebEngine %1, Chromium %2 with security fixes up to Chromium %3\n")
                .arg(QLatin1String(qVersion()), QLatin1String(qt->chromiumVersion),
                     QLatin1String(qt->securityPatchVersion)))
        .toStdString();
}

PageEngineLauncher *LinkedEngines::qtLauncher() {
    const QtEngineModule *qt = m_qt.module();
    if (!qt) {
        writeError(QStringLiteral("%1: Qt WebEngine cannot be used: %2\n")
                       .arg(QLatin1String(kProgramName), m_qt.why()));
        return nullptr;
    }
    return &qt->launcher();
}

// The engine the run reads with: the window's for its profile, else the headless shell unless it
// is missing, which is said once because the other engine's Chromium gets no security fixes here.
bool LinkedEngines::takeProfileCookies(DumpOptions &options) {
    const WindowProfileCookies read = readWindowProfileCookies();
    if (!read.cookies) {
        writeError(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), read.problem));
        return false;
    }
    if (!read.notice.isEmpty())
        writeError(QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), read.notice));
    // The profile's first: a file's cookie of the same name and place is set after it.
    std::vector<Cookie> cookies = *read.cookies;
    cookies.insert(cookies.end(), options.cookies.begin(), options.cookies.end());
    options.cookies = std::move(cookies);
    // The run itself reads off the record, with the copy.
    options.persistentProfile = false;
    return true;
}

PageEngineLauncher *LinkedEngines::launcherFor(DumpOptions &options) {
    if (options.engine == EngineChoice::Chromium && !chromium::headlessShellInstalled()) {
        writeError(
            QStringLiteral(
                "%1: --engine chromium: %2 is not installed (Debian package chromium-headless-shell)\n")
                .arg(QLatin1String(kProgramName), chromium::headlessShellPath()));
        return nullptr;
    }
    if (options.engine == EngineChoice::Qt)
        return qtLauncher();
    if (options.engine == EngineChoice::Chromium || chromium::headlessShellInstalled()) {
        if (options.persistentProfile && !takeProfileCookies(options))
            return nullptr;
        return &m_chromium;
    }
    if (options.scrollRounds > 0) {
        writeError(
            QStringLiteral("%1: --scroll needs the chromium engine: %2 is not installed (Debian package "
                           "chromium-headless-shell)\n")
                .arg(QLatin1String(kProgramName), chromium::headlessShellPath()));
        return nullptr;
    }
    const QtEngineModule *qt = m_qt.module();
    if (!qt)
        return qtLauncher();
    writeError(
        QStringLiteral("%1: %2 is not installed (Debian package chromium-headless-shell); reading with Qt "
                       "WebEngine, whose Chromium %3 has security fixes only up to Chromium %4\n")
            .arg(QLatin1String(kProgramName), chromium::headlessShellPath(),
                 QLatin1String(qt->chromiumVersion), QLatin1String(qt->securityPatchVersion)));
    return &qt->launcher();
}

} // namespace anchortrawler::companion
