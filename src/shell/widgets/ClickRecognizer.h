#pragma once

#include <QObject>

class QWidget;

namespace anchortrawler::shell {

// Watches a widget's mouse events and emits clicked() for a click: the left button pressed on the
// widget and released while still over it. It only watches: the widget's own handlers, and the
// parents an ignored event goes on to, see every event as before.
class ClickRecognizer : public QObject {
    Q_OBJECT

public:
    // Watches `widget` and is owned by it.
    explicit ClickRecognizer(QWidget *widget);

signals:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    bool m_pressed = false;
};

} // namespace anchortrawler::shell
