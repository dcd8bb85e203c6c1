/*
 * Has the system pick an unused loopback port, whose number must be read before close() gives it
 * up.
 */
#include "support/ClosedPort.h"

#include <QHostAddress>
#include <QTcpServer>

namespace anchortrawler::testsupport {

QString closedPortOrigin() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace anchortrawler::testsupport
