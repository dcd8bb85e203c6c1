#include "support/EngineProcesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace anchortrawler::testsupport {

namespace {

qint64 parentOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

QList<qint64> rendererProcesses(qint64 programPid) {
    // The engine forks its renderers from its zygote, so a renderer carries the zygote's command
    // line: it is a zygote's child that the program started through it.
    auto commandLineOf = [](qint64 pid) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QList<qint64> renderers;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const qint64 zygote = parentOf(pid);
        if (zygote <= 1 || parentOf(zygote) != programPid || !commandLineOf(zygote).contains("--type=zygote"))
            continue;
        const QByteArray own = commandLineOf(pid);
        if (own.contains("--type=zygote") || own.contains("--type=renderer"))
            renderers << pid;
    }
    return renderers;
}

} // namespace anchortrawler::testsupport
