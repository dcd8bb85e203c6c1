#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace anchortrawler::testsupport {

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // Wakes the loop now and then, so that the deadline and the condition are seen even when no
    // event comes.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // As QTest::qWait does: objects given to deleteLater() go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void spinFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    waitFor([&deadline] { return deadline.hasExpired(); }, milliseconds + 1000);
}

} // namespace anchortrawler::testsupport
