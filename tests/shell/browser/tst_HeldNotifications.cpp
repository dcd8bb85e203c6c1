#include "shell/browser/HeldNotifications.h"
#include "support/EventWait.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <memory>

using anchortrawler::browser::HeldNotifications;
using anchortrawler::testsupport::spinFor;

namespace {

// Long enough for a 1 ms timer to have fired many times over.
constexpr int kSettleMs = 150;

// A HeldNotifications whose holder is a flag, with its deliveries counted.
struct Delivery {
    bool held = false;
    int delivered = 0;
    std::unique_ptr<HeldNotifications> notifications =
        std::make_unique<HeldNotifications>([this] { return held; });

    Delivery() {
        QObject::connect(notifications.get(), &HeldNotifications::delivered, notifications.get(),
                         [this] { ++delivered; });
    }
};

} // namespace

class tst_HeldNotifications : public QObject {
    Q_OBJECT

private slots:
    void deliveredOnceFreeAndNeverAtOnce_data();
    void deliveredOnceFreeAndNeverAtOnce();
    void heldAgainBeforeTheTimerFires();
    void handlerThatHoldsGetsNoneNestedInIt();
    void deliveredByATimerNotByAPostedEvent();
    void handlerMayDeleteTheDelivery();
};

void tst_HeldNotifications::deliveredOnceFreeAndNeverAtOnce_data() {
    QTest::addColumn<bool>("heldWhileArriving");
    QTest::addColumn<int>("count");
    QTest::newRow("free, one") << false << 1;
    QTest::newRow("free, three") << false << 3;
    QTest::newRow("held, one") << true << 1;
    QTest::newRow("held, three") << true << 3;
    QTest::newRow("held, none") << true << 0;
}

void tst_HeldNotifications::deliveredOnceFreeAndNeverAtOnce() {
    QFETCH(bool, heldWhileArriving);
    QFETCH(int, count);
    Delivery delivery;
    delivery.held = heldWhileArriving;
    for (int i = 0; i < count; ++i)
        delivery.notifications->add();
    QCOMPARE(delivery.delivered, 0);
    QCOMPARE(delivery.notifications->pending(), count);

    if (heldWhileArriving) {
        spinFor(kSettleMs);
        QCOMPARE(delivery.delivered, 0);
        delivery.held = false;
        delivery.notifications->resume();
        QCOMPARE(delivery.delivered, 0); // from the event loop, not from inside resume()
    }
    QTRY_COMPARE(delivery.delivered, count);
    QCOMPARE(delivery.notifications->pending(), 0);
    spinFor(kSettleMs);
    QCOMPARE(delivery.delivered, count);
}

void tst_HeldNotifications::heldAgainBeforeTheTimerFires() {
    Delivery delivery;
    delivery.notifications->add();
    // A read starts before the event loop runs again: the timer finds the holder busy.
    delivery.held = true;
    spinFor(kSettleMs);
    QCOMPARE(delivery.delivered, 0);
    QCOMPARE(delivery.notifications->pending(), 1);

    delivery.held = false;
    delivery.notifications->resume();
    QTRY_COMPARE(delivery.delivered, 1);
}

void tst_HeldNotifications::handlerThatHoldsGetsNoneNestedInIt() {
    // As the window's handler does: it holds the reader for its whole run and waits in a nested
    // loop, while the engine reports more documents.
    bool held = false;
    HeldNotifications notifications([&held] { return held; });
    int depth = 0;
    int deepest = 0;
    int delivered = 0;
    connect(&notifications, &HeldNotifications::delivered, this, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        ++delivered;
        held = true;
        if (delivered == 1) {
            notifications.add();
            notifications.add();
        }
        spinFor(50);
        held = false;
        notifications.resume();
        --depth;
    });
    notifications.add();
    QTRY_COMPARE(delivered, 3);
    QCOMPARE(deepest, 1);
    spinFor(kSettleMs);
    QCOMPARE(delivered, 3);
}

void tst_HeldNotifications::deliveredByATimerNotByAPostedEvent() {
    // The engine's own work comes as posted events, and a handler's read waits for it: raised from
    // a posted event, the handler would run inside that delivery. Posted events delivered now, with
    // or without a hold released, raise nothing.
    Delivery delivery;
    delivery.notifications->add();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivery.delivered, 0);
    QTRY_COMPARE(delivery.delivered, 1);

    delivery.held = true;
    delivery.notifications->add();
    delivery.held = false;
    delivery.notifications->resume();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivery.delivered, 1);
    QTRY_COMPARE(delivery.delivered, 2);
}

void tst_HeldNotifications::handlerMayDeleteTheDelivery() {
    Delivery delivery;
    delivery.held = true;
    for (int i = 0; i < 3; ++i)
        delivery.notifications->add();
    connect(delivery.notifications.get(), &HeldNotifications::delivered, this,
            [&delivery] { delivery.notifications.reset(); });
    delivery.held = false;
    delivery.notifications->resume();
    QTRY_COMPARE(delivery.delivered, 1);
    QCOMPARE(delivery.notifications, nullptr);
    spinFor(kSettleMs);
    QCOMPARE(delivery.delivered, 1);
}

ANCHORTRAWLER_QTEST_MAIN(tst_HeldNotifications)
#include "tst_HeldNotifications.moc"
