#include "shell/desktop/ApplicationTitle.h"

#include <QCoreApplication>
#include <QFile>

namespace anchortrawler::shell {

QString applicationTitleFor(const QString &programFilePath) {
    const QString fileName = programFilePath.mid(programFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString stem = fileName.left(fileName.indexOf(QLatin1Char('.')));
    if (stem.isEmpty())
        return {};
    // A first character outside the basic plane is two code units; keep both as they are.
    const qsizetype firstLength = stem.at(0).isHighSurrogate() && stem.size() > 1 ? 2 : 1;
    return stem.left(firstLength) + stem.mid(firstLength).toLower();
}

QString applicationTitle() {
    if (QCoreApplication::instance())
        return applicationTitleFor(QCoreApplication::applicationFilePath());
    // Before the application object exists the running file is still known to the kernel.
    return applicationTitleFor(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
}

} // namespace anchortrawler::shell
