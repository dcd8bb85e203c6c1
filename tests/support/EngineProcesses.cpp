#include "support/EngineProcesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <unistd.h>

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

// Every process /proc lists now.
QList<qint64> runningProcesses() {
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            pids << pid;
    }
    return pids;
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
    for (const qint64 pid : runningProcesses()) {
        const qint64 zygote = parentOf(pid);
        if (zygote <= 1 || parentOf(zygote) != programPid || !commandLineOf(zygote).contains("--type=zygote"))
            continue;
        const QByteArray own = commandLineOf(pid);
        if (own.contains("--type=zygote") || own.contains("--type=renderer"))
            renderers << pid;
    }
    return renderers;
}

qint64 headlessShellProcess(qint64 programPid) {
    for (qint64 child : descendantProcesses(programPid)) {
        if (parentOf(child) != programPid)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(child));
        const QByteArray command = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (command.contains("--remote-debugging-pipe") && !command.contains("--type="))
            return child;
    }
    return 0;
}

QList<qint64> descendantProcesses(qint64 pid) {
    QList<qint64> all;
    QList<std::pair<qint64, qint64>> parents;
    for (const qint64 candidate : runningProcesses())
        parents.append({candidate, parentOf(candidate)});
    QList<qint64> frontier{pid};
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (const auto &[child, childParent] : parents) {
            if (childParent == parent) {
                all << child;
                frontier << child;
            }
        }
    }
    return all;
}

QList<qint64> processGroupMembers(qint64 group) {
    QList<qint64> members;
    for (const qint64 pid : runningProcesses()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing bracket: state, parent, group.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group)
            members << pid;
    }
    return members;
}

QList<qint64> processesListeningOnTcp(const QList<qint64> &pids) {
    // The kernel's tables give each listening socket's inode (state 0A, tenth field); a process
    // holds the socket when one of its descriptors links to "socket:[inode]".
    QSet<QByteArray> listening;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() > 9 && fields[3] == "0A")
                listening.insert("socket:[" + fields[9] + "]");
        }
    }
    QList<qint64> holders;
    for (qint64 pid : pids) {
        const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd :
             QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + fd);
            char target[256];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            if (length > 0 && listening.contains(QByteArray(target, length))) {
                holders << pid;
                break;
            }
        }
    }
    return holders;
}

bool isZombie(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("State:"))
            return line.contains("zombie");
    }
    return false;
}

} // namespace anchortrawler::testsupport
