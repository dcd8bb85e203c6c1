/*
 * Writes a small executable script into a temporary folder and names it in an environment pair;
 * the object must outlive the runs that use it, since the folder goes with it.
 */
#include "SiteIsolatingShell.h"

#include <QFile>

namespace anchortrawler::dumptests {

SiteIsolatingShell::SiteIsolatingShell() {
    if (!m_folder.isValid())
        return;
    m_path = m_folder.filePath(QStringLiteral("isolating-shell"));
    QFile script(m_path);
    if (!script.open(QIODevice::WriteOnly))
        return;
    const QString shell = qEnvironmentVariable("ANCHORTRAWLER_HEADLESS_SHELL",
                                               QStringLiteral("/usr/lib/chromium/chromium-headless-shell"));
    // exec replaces the script's process, so its pid becomes the shell's own.
    script.write("#!/bin/sh\nexec '" + shell.toLocal8Bit() + "' --site-per-process \"$@\"\n");
    script.close();
    m_valid = script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

QString SiteIsolatingShell::environment() const {
    return QStringLiteral("ANCHORTRAWLER_HEADLESS_SHELL=") + m_path;
}

} // namespace anchortrawler::dumptests
