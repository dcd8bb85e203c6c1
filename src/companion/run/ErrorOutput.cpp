#include "companion/run/ErrorOutput.h"

#include "companion/run/DumpCommandLine.h"

#include <QByteArray>
#include <cstdio>

namespace anchortrawler::companion {

void writeError(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void writePageLine(const QString &address, const QString &text) {
    writeError(QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgramName), address, text));
}

} // namespace anchortrawler::companion
