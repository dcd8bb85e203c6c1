#pragma once

#include <QObject>
#include <deque>
#include <functional>

namespace anchortrawler::companion {

// Pages load at once, but their reads take turns. A read of the window's kind waits for its reply
// in an event loop of its own; a second one started from inside that wait would wait nested in it
// and hold the first past its answer. So reads start one at a time, from the main event loop.
class ReadGate : public QObject {
    Q_OBJECT

public:
    using Read = std::function<void()>;

    explicit ReadGate(QObject *parent = nullptr);

    // Queues a read; it runs once every read before it has called done().
    void request(const QObject *owner, Read read);
    // The read that ran last has ended.
    void done();

private:
    void dispatch();

    struct Waiting {
        const QObject *owner;
        Read read;
    };
    std::deque<Waiting> m_waiting;
    bool m_busy = false;
    bool m_scheduled = false;
};

} // namespace anchortrawler::companion
