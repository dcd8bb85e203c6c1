#include "support/ProcessSignals.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>

namespace anchortrawler::testsupport {

bool catchesTerminationSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            const auto caught = [mask](int signalNumber) {
                return (mask & (quint64(1) << (signalNumber - 1))) != 0;
            };
            return ok && caught(SIGTERM) && caught(SIGHUP) && caught(SIGINT);
        }
    }
    return false;
}

} // namespace anchortrawler::testsupport
