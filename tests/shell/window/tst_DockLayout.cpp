#include "shell/widgets/TSplitter.h"
#include "shell/window/DockLayout.h"
#include "support/QtTestMain.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

using anchortrawler::shell::DockLayout;
using anchortrawler::shell::TSplitter;
using Align = DockLayout::Align;

namespace {

struct Child {
    QString name;
    Align align;
    QRect stored;
    QMargins margins;
    bool withMargins;
};

// Lays the children out in a parent of `size` with the given working-area margins and returns each
// child's resulting rectangle by name.
QHash<QString, QRect> layOut(const QList<Child> &children, QSize size, QMargins outer = {}) {
    QWidget parent;
    auto *layout = new DockLayout(&parent);
    layout->setContentsMargins(outer);
    QHash<QString, QWidget *> widgets;
    for (const Child &child : children) {
        auto *widget = new QWidget(&parent);
        widget->setObjectName(child.name);
        layout->addWidget(widget, child.align, child.stored,
                          child.withMargins ? std::optional<QMargins>(child.margins) : std::nullopt);
        widgets.insert(child.name, widget);
    }
    parent.resize(size);
    layout->setGeometry(parent.rect());
    QHash<QString, QRect> result;
    for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
        result.insert(it.key(), it.value()->geometry());
    }
    return result;
}

void sendMouse(QWidget *widget, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF local(x, widget->height() / 2);
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

Q_DECLARE_METATYPE(Child)

class tst_DockLayout : public QObject {
    Q_OBJECT

private slots:
    void stacking_data();
    void stacking();
    void clientKeepsItsMinimumWidth();
    void hiddenItemsTakeNoSpace();
    void storedWidthChangesTheRightStack();
    void splitterDrag_data();
    void splitterDrag();
    void splitterEscapeCancels();
    void splitterCursor();
};

void tst_DockLayout::stacking_data() {
    QTest::addColumn<QList<Child>>("children");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("outer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");

    // Two top items created in reverse order still stack by their stored top edges.
    const QList<Child> tops = {{QStringLiteral("second"), Align::Top, QRect(0, 50, 10, 20), {}, false},
                               {QStringLiteral("first"), Align::Top, QRect(0, 0, 10, 30), {}, false},
                               {QStringLiteral("client"), Align::Client, QRect(0, 0, 10, 10), {}, false}};
    QTest::newRow("top by stored top, first")
        << tops << QSize(200, 100) << QMargins() << QStringLiteral("first") << QRect(0, 0, 200, 30);
    QTest::newRow("top by stored top, second")
        << tops << QSize(200, 100) << QMargins() << QStringLiteral("second") << QRect(0, 30, 200, 20);
    QTest::newRow("client takes the rest")
        << tops << QSize(200, 100) << QMargins() << QStringLiteral("client") << QRect(0, 50, 200, 50);

    // Bottom items: the lowest stored bottom edge lowest; margins apply on every side.
    const QList<Child> bottoms = {
        {QStringLiteral("upper"), Align::Bottom, QRect(0, 40, 10, 25), QMargins(3, 3, 3, 3), true},
        {QStringLiteral("lowest"), Align::Bottom, QRect(0, 70, 10, 25), QMargins(3, 3, 3, 3), true},
        {QStringLiteral("client"), Align::Client, QRect(), QMargins(0, 0, 3, 0), true}};
    QTest::newRow("bottom, lowest") << bottoms << QSize(100, 100) << QMargins() << QStringLiteral("lowest")
                                    << QRect(3, 72, 94, 25);
    QTest::newRow("bottom, upper") << bottoms << QSize(100, 100) << QMargins() << QStringLiteral("upper")
                                   << QRect(3, 41, 94, 25);
    QTest::newRow("client above bottoms with its margins")
        << bottoms << QSize(100, 100) << QMargins() << QStringLiteral("client") << QRect(0, 0, 97, 38);

    // Right items: the rightmost stored right edge rightmost, each keeping its stored width; left items
    // from the left by stored left edge; the client between, inside the working-area margins.
    const QList<Child> sides = {
        {QStringLiteral("inner"), Align::Right, QRect(150, 0, 3, 10), {}, false},
        {QStringLiteral("outer"), Align::Right, QRect(160, 0, 20, 10), QMargins(3, 0, 3, 0), true},
        {QStringLiteral("left2"), Align::Left, QRect(30, 0, 7, 10), {}, false},
        {QStringLiteral("left1"), Align::Left, QRect(0, 0, 5, 10), {}, false},
        {QStringLiteral("client"), Align::Client, QRect(), {}, false}};
    const QMargins frame(2, 15, 2, 2);
    QTest::newRow("right, rightmost")
        << sides << QSize(200, 100) << frame << QStringLiteral("outer") << QRect(175, 15, 20, 83);
    QTest::newRow("right, next") << sides << QSize(200, 100) << frame << QStringLiteral("inner")
                                 << QRect(169, 15, 3, 83);
    QTest::newRow("left, leftmost") << sides << QSize(200, 100) << frame << QStringLiteral("left1")
                                    << QRect(2, 15, 5, 83);
    QTest::newRow("left, next") << sides << QSize(200, 100) << frame << QStringLiteral("left2")
                                << QRect(7, 15, 7, 83);
    QTest::newRow("client between sides")
        << sides << QSize(200, 100) << frame << QStringLiteral("client") << QRect(14, 15, 155, 83);

    // Unaligned items stay at their stored bounds.
    const QList<Child> none = {{QStringLiteral("free"), Align::None, QRect(7, 9, 11, 13), {}, false},
                               {QStringLiteral("top"), Align::Top, QRect(0, 0, 1, 40), {}, false}};
    QTest::newRow("none keeps stored bounds")
        << none << QSize(100, 100) << QMargins() << QStringLiteral("free") << QRect(7, 9, 11, 13);

    // A parent too small leaves the client with no size rather than a negative one.
    const QList<Child> cramped = {
        {QStringLiteral("top"), Align::Top, QRect(0, 0, 10, 80), {}, false},
        {QStringLiteral("right"), Align::Right, QRect(0, 0, 60, 10), {}, false},
        {QStringLiteral("client"), Align::Client, QRect(), QMargins(1, 1, 1, 1), true}};
    QTest::newRow("cramped client") << cramped << QSize(50, 50) << QMargins() << QStringLiteral("client")
                                    << QRect(1, 81, 0, 0);
}

void tst_DockLayout::stacking() {
    QFETCH(QList<Child>, children);
    QFETCH(QSize, size);
    QFETCH(QMargins, outer);
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    QCOMPARE(layOut(children, size, outer).value(name), expected);
}

void tst_DockLayout::clientKeepsItsMinimumWidth() {
    QWidget parent;
    auto *layout = new DockLayout(&parent);
    auto *right = new QWidget(&parent);
    auto *client = new QWidget(&parent);
    client->setMinimumWidth(193);
    layout->addWidget(right, Align::Right, QRect(0, 0, 150, 10));
    layout->addWidget(client, Align::Client, QRect());
    parent.resize(300, 100);
    layout->setGeometry(parent.rect());
    QCOMPARE(client->geometry(), QRect(0, 0, 193, 100));
    QCOMPARE(right->geometry(), QRect(150, 0, 150, 100));
}

void tst_DockLayout::hiddenItemsTakeNoSpace() {
    QWidget parent;
    auto *layout = new DockLayout(&parent);
    auto *banner = new QWidget(&parent);
    auto *client = new QWidget(&parent);
    layout->addWidget(banner, Align::Top, QRect(0, 0, 10, 40));
    layout->addWidget(client, Align::Client, QRect());
    banner->hide();
    parent.resize(100, 100);
    layout->setGeometry(parent.rect());
    QCOMPARE(client->geometry(), QRect(0, 0, 100, 100));
}

void tst_DockLayout::storedWidthChangesTheRightStack() {
    QWidget parent;
    auto *layout = new DockLayout(&parent);
    auto *panel = new QWidget(&parent);
    auto *client = new QWidget(&parent);
    layout->addWidget(panel, Align::Right, QRect(0, 0, 1, 10), QMargins(3, 0, 3, 0));
    layout->addWidget(client, Align::Client, QRect());
    parent.resize(400, 100);
    layout->setGeometry(parent.rect());
    QCOMPARE(panel->geometry(), QRect(396, 0, 1, 100));

    layout->setStoredWidth(panel, 200);
    QCOMPARE(layout->storedBounds(panel).width(), 200);
    QCOMPARE(panel->geometry(), QRect(197, 0, 200, 100));
    QCOMPARE(client->geometry(), QRect(0, 0, 194, 100));
}

// A parent 600 wide: client | splitter (3) | panel (200) with the splitter's MinSize 193, so the
// panel may grow to 600 - 193 - 3 = 404.
void tst_DockLayout::splitterDrag_data() {
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<int>("expectedWidth");

    QTest::newRow("left widens the panel") << -50 << 250;
    QTest::newRow("right narrows the panel") << 6 << 194;
    QTest::newRow("held at the maximum") << -400 << 404;
    QTest::newRow("ending at MinSize collapses") << 7 << 0;
    QTest::newRow("below MinSize collapses") << 150 << 0;
    QTest::newRow("no move keeps the width") << 0 << 200;
}

void tst_DockLayout::splitterDrag() {
    QFETCH(int, moveBy);
    QFETCH(int, expectedWidth);

    QWidget parent;
    auto *layout = new DockLayout(&parent);
    auto *splitter = new TSplitter(layout, &parent);
    splitter->setMinSize(193);
    auto *panel = new QWidget(&parent);
    auto *client = new QWidget(&parent);
    layout->addWidget(splitter, Align::Right, QRect(390, 0, 3, 100));
    layout->addWidget(panel, Align::Right, QRect(400, 0, 200, 100));
    layout->addWidget(client, Align::Client, QRect());
    parent.resize(600, 100);
    layout->setGeometry(parent.rect());
    QCOMPARE(splitter->geometry(), QRect(397, 0, 3, 100));

    sendMouse(splitter, QEvent::MouseButtonPress, 1, Qt::LeftButton);
    QVERIFY(splitter->isDragging());
    sendMouse(splitter, QEvent::MouseMove, 1 + moveBy, Qt::LeftButton);
    // Nothing changes before the release; only the patterned line moves.
    QCOMPARE(panel->width(), 200);
    QVERIFY(splitter->dragLine() && !splitter->dragLine()->isHidden());
    sendMouse(splitter, QEvent::MouseButtonRelease, 1 + moveBy, Qt::NoButton);

    QVERIFY(!splitter->isDragging());
    QVERIFY(splitter->dragLine()->isHidden());
    QCOMPARE(panel->width(), expectedWidth);
    QCOMPARE(panel->geometry().right(), 599);
    QCOMPARE(splitter->geometry().right(), 599 - expectedWidth);
}

void tst_DockLayout::splitterEscapeCancels() {
    QWidget parent;
    auto *layout = new DockLayout(&parent);
    auto *splitter = new TSplitter(layout, &parent);
    splitter->setMinSize(193);
    auto *panel = new QWidget(&parent);
    layout->addWidget(splitter, Align::Right, QRect(390, 0, 3, 100));
    layout->addWidget(panel, Align::Right, QRect(400, 0, 200, 100));
    layout->addWidget(new QWidget(&parent), Align::Client, QRect());
    parent.resize(600, 100);
    layout->setGeometry(parent.rect());

    sendMouse(splitter, QEvent::MouseButtonPress, 1, Qt::LeftButton);
    sendMouse(splitter, QEvent::MouseMove, -80, Qt::LeftButton);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&parent, &escape);
    QVERIFY(!splitter->isDragging());
    sendMouse(splitter, QEvent::MouseButtonRelease, -80, Qt::NoButton);
    QCOMPARE(panel->width(), 200);
}

void tst_DockLayout::splitterCursor() {
    QWidget parent;
    auto *layout = new DockLayout(&parent);
    TSplitter splitter(layout, &parent);
    QCOMPARE(splitter.cursor().shape(), Qt::SplitHCursor);
    QCOMPARE(splitter.focusPolicy(), Qt::NoFocus);
}

ANCHORTRAWLER_QTEST_MAIN(tst_DockLayout)
#include "tst_DockLayout.moc"
