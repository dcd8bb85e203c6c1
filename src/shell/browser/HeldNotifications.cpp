#include "shell/browser/HeldNotifications.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace anchortrawler::browser {

namespace {

// Not zero: Qt turns a zero timeout into a posted event.
constexpr int kDeliveryDelayMs = 1;

} // namespace

HeldNotifications::HeldNotifications(std::function<bool()> isHeld, QObject *parent)
    : QObject(parent)
    , m_isHeld(std::move(isHeld)) {}

void HeldNotifications::add() {
    ++m_pending;
    scheduleDelivery();
}

void HeldNotifications::resume() {
    scheduleDelivery();
}

int HeldNotifications::pending() const {
    return m_pending;
}

void HeldNotifications::scheduleDelivery() {
    if (m_deliveryScheduled || m_pending == 0 || m_isHeld())
        return;
    m_deliveryScheduled = true;
    // From a timer rather than a posted event: the engine's own work is posted events too, and
    // while a handler's read waits inside the delivery of one, the engine's work does not run until
    // that delivery returns, so the read would wait out its whole timeout.
    QTimer::singleShot(kDeliveryDelayMs, Qt::PreciseTimer, this, [this] { deliverOne(); });
}

void HeldNotifications::deliverOne() {
    m_deliveryScheduled = false;
    if (m_pending == 0 || m_isHeld())
        return; // resume() schedules it again
    --m_pending;
    QPointer<HeldNotifications> alive(this);
    emit delivered();
    if (alive)
        scheduleDelivery();
}

} // namespace anchortrawler::browser
