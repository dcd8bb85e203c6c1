#pragma once

#include <QObject>
#include <functional>

namespace anchortrawler::browser {

// The engine's notifications for a browser whose reads wait in a nested event loop. A handler run
// from inside such a wait would start a second wait nested in the first, so while the reader is
// held (a read waiting or a session open) notifications are only counted; once it is free they are
// raised one at a time, each from the event loop by a real timer of its own, never synchronously.
class HeldNotifications : public QObject {
    Q_OBJECT

public:
    // `isHeld` tells whether delivery must wait; resume() says when it may go on again.
    explicit HeldNotifications(std::function<bool()> isHeld, QObject *parent = nullptr);

    // One more notification to deliver.
    void add();
    // The holder has become free: delivery goes on with what is held.
    void resume();

    // Notifications not yet delivered.
    int pending() const;

signals:
    // One notification, raised from the event loop. A handler may delete this object.
    void delivered();

private:
    void scheduleDelivery();
    void deliverOne();

    std::function<bool()> m_isHeld;
    int m_pending = 0;
    bool m_deliveryScheduled = false;
};

} // namespace anchortrawler::browser
