#include "shell/widgets/ClickRecognizer.h"
#include "support/QtTestMain.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>

using anchortrawler::shell::ClickRecognizer;

namespace {

struct MouseStep {
    QEvent::Type type;
    Qt::MouseButton button;
    QPoint where;
};

// Counts the events that reach the widget's own handlers.
class CountingWidget : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        ++presses;
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        ++releases;
        QWidget::mouseReleaseEvent(event);
    }
};

void send(QWidget &widget, const MouseStep &step) {
    const Qt::MouseButtons held =
        step.type == QEvent::MouseButtonPress ? Qt::MouseButtons(step.button) : Qt::NoButton;
    QMouseEvent event(step.type, QPointF(step.where), widget.mapToGlobal(QPointF(step.where)), step.button,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

Q_DECLARE_METATYPE(QList<MouseStep>)

class tst_ClickRecognizer : public QObject {
    Q_OBJECT

private slots:
    void clicks_data();
    void clicks();
};

void tst_ClickRecognizer::clicks_data() {
    QTest::addColumn<QList<MouseStep>>("steps");
    QTest::addColumn<int>("expectedClicks");

    const QPoint inside(10, 10);
    const QPoint outside(150, 10);
    const auto press = [](Qt::MouseButton button, QPoint where) {
        return MouseStep{QEvent::MouseButtonPress, button, where};
    };
    const auto release = [](Qt::MouseButton button, QPoint where) {
        return MouseStep{QEvent::MouseButtonRelease, button, where};
    };
    QTest::newRow("left press and release over it")
        << QList<MouseStep>{press(Qt::LeftButton, inside), release(Qt::LeftButton, inside)} << 1;
    QTest::newRow("released after leaving it")
        << QList<MouseStep>{press(Qt::LeftButton, inside), release(Qt::LeftButton, outside)} << 0;
    QTest::newRow("right button") << QList<MouseStep>{press(Qt::RightButton, inside),
                                                      release(Qt::RightButton, inside)}
                                  << 0;
    QTest::newRow("release without a press") << QList<MouseStep>{release(Qt::LeftButton, inside)} << 0;
    QTest::newRow("a right press in between")
        << QList<MouseStep>{press(Qt::LeftButton, inside), press(Qt::RightButton, inside),
                            release(Qt::LeftButton, inside)}
        << 0;
    QTest::newRow("one press, two releases")
        << QList<MouseStep>{press(Qt::LeftButton, inside), release(Qt::LeftButton, inside),
                            release(Qt::LeftButton, inside)}
        << 1;
    QTest::newRow("two clicks") << QList<MouseStep>{press(Qt::LeftButton, inside),
                                                    release(Qt::LeftButton, inside),
                                                    press(Qt::LeftButton, inside),
                                                    release(Qt::LeftButton, inside)}
                                << 2;
}

void tst_ClickRecognizer::clicks() {
    QFETCH(QList<MouseStep>, steps);
    QFETCH(int, expectedClicks);

    CountingWidget widget;
    widget.resize(100, 40);
    auto *recognizer = new ClickRecognizer(&widget);
    QSignalSpy clicked(recognizer, &ClickRecognizer::clicked);

    int presses = 0;
    for (const MouseStep &step : steps) {
        send(widget, step);
        presses += step.type == QEvent::MouseButtonPress;
    }
    QCOMPARE(clicked.count(), expectedClicks);
    // It only watches: the widget still gets every event.
    QCOMPARE(widget.presses, presses);
    QCOMPARE(widget.releases, int(steps.size()) - presses);
}

ANCHORTRAWLER_QTEST_MAIN(tst_ClickRecognizer)
#include "tst_ClickRecognizer.moc"
