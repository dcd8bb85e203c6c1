#pragma once

#include "companion/chromium/PipeTransport.h"

#include <QByteArray>
#include <memory>

namespace anchortrawler::devtoolstests {

// The engine's side of the two pipes of a transport: what the transport sends arrives at
// `fromTransport`, what the test writes to `toTransport` is what the transport reads.
struct FakeEngineEnd {
    int fromTransport = -1;
    int toTransport = -1;
    std::unique_ptr<companion::chromium::PipeTransport> transport;

    explicit FakeEngineEnd(companion::chromium::PipeTransport::Framing framing =
                               companion::chromium::PipeTransport::Framing::NulTerminated);
    ~FakeEngineEnd();
    FakeEngineEnd(const FakeEngineEnd &) = delete;
    FakeEngineEnd &operator=(const FakeEngineEnd &) = delete;

    void write(const QByteArray &bytes) const;
    void closeWrite();
    // Blocks until `expected` bytes have come or the transport's end closed.
    QByteArray readAll(qsizetype expected) const;
};

} // namespace anchortrawler::devtoolstests
