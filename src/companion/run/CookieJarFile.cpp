/*
 * Turns the cookies into text and has the file replaced, with any standard exception on the way
 * reported and returned as false rather than passed on.
 */
#include "companion/run/CookieJarFile.h"

#include "companion/core/CookieFile.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "storage/FileReplacement.h"

#include <QFile>
#include <exception>

namespace anchortrawler::companion {

bool writeCookieJarFile(const QString &path, const std::vector<Cookie> &cookies) {
    try {
        // Mode 0600 lets only the file's owner read it, as cookies may hold logins.
        storage::replaceFileWhole(QFile::encodeName(path).toStdString(), cookieFileText(cookies), 0600);
        return true;
    } catch (const std::exception &error) {
        writeError(QStringLiteral("%1: the cookie jar was not written: %2\n")
                       .arg(QLatin1String(kProgramName), QString::fromLocal8Bit(error.what())));
        return false;
    }
}

} // namespace anchortrawler::companion
