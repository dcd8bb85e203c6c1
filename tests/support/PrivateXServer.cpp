#include "support/PrivateXServer.h"

#include <QStandardPaths>
#include <QStringList>

namespace anchortrawler::testsupport {

namespace {
constexpr int kStartTimeoutMs = 20000;
}

PrivateXServer::PrivateXServer() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // -displayfd: the server takes a free display and writes its number on that descriptor.
    m_process.setProgram(xvfb);
    m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(kStartTimeoutMs))
        return;
    QByteArray number;
    while (!number.contains('\n') && m_process.state() == QProcess::Running &&
           m_process.waitForReadyRead(kStartTimeoutMs))
        number += m_process.readAllStandardOutput();
    if (number.contains('\n'))
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

PrivateXServer::~PrivateXServer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
}

bool PrivateXServer::isRunning() const {
    return !m_display.isEmpty() && m_process.state() == QProcess::Running;
}

} // namespace anchortrawler::testsupport
