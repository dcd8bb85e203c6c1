#include "FakeEngineEnd.h"

#include <QTest>
#include <unistd.h>

namespace anchortrawler::devtoolstests {

FakeEngineEnd::FakeEngineEnd(companion::chromium::PipeTransport::Framing framing) {
    int commands[2];
    int replies[2];
    if (::pipe(commands) != 0 || ::pipe(replies) != 0)
        qFatal("no pipe");
    fromTransport = commands[0];
    toTransport = replies[1];
    transport = std::make_unique<companion::chromium::PipeTransport>(commands[1], replies[0], framing);
}

FakeEngineEnd::~FakeEngineEnd() {
    transport.reset();
    closeWrite();
    if (fromTransport >= 0)
        ::close(fromTransport);
}

void FakeEngineEnd::write(const QByteArray &bytes) const {
    QCOMPARE(::write(toTransport, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
}

void FakeEngineEnd::closeWrite() {
    if (toTransport >= 0)
        ::close(toTransport);
    toTransport = -1;
}

QByteArray FakeEngineEnd::readAll(qsizetype expected) const {
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < expected) {
        const ssize_t got = ::read(fromTransport, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

} // namespace anchortrawler::devtoolstests
