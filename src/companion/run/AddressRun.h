#pragma once

#include <QObject>

namespace anchortrawler::companion {

// The run over all addresses on one kind of engine: each page's block goes out whole and in the
// order of the addresses, each failure is one line on stderr, and the status says whether every
// page was gathered. It emits finished() once every block is out.
class AddressRun : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual int exitStatus() const = 0;

signals:
    void finished();
};

} // namespace anchortrawler::companion
