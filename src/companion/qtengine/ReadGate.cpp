#include "companion/qtengine/ReadGate.h"

#include <QPointer>
#include <QTimer>

namespace anchortrawler::companion {

namespace {

constexpr int kDispatchDelayMs = 1;

} // namespace

ReadGate::ReadGate(QObject *parent)
    : QObject(parent) {}

void ReadGate::request(const QObject *owner, Read read) {
    m_waiting.push_back({owner, std::move(read)});
    connect(owner, &QObject::destroyed, this, [this, owner] {
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->owner == owner) {
                m_waiting.erase(it);
                break;
            }
        }
    });
    dispatch();
}

void ReadGate::done() {
    m_busy = false;
    dispatch();
}

void ReadGate::dispatch() {
    if (m_busy || m_scheduled || m_waiting.empty())
        return;
    m_scheduled = true;
    // Never from inside the caller, which may be a wait of its own; and from a timer, not a posted
    // event (which a zero timeout would be): the engine's own work is posted events too, and while
    // a read waits inside the delivery of one, that work does not run until the delivery returns.
    QTimer::singleShot(kDispatchDelayMs, Qt::PreciseTimer, this, [this] {
        m_scheduled = false;
        if (m_busy || m_waiting.empty())
            return;
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        disconnect(next.owner, &QObject::destroyed, this, nullptr);
        m_busy = true;
        next.read();
    });
}

} // namespace anchortrawler::companion
