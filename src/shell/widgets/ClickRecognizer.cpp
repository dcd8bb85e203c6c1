#include "shell/widgets/ClickRecognizer.h"

#include <QMouseEvent>
#include <QWidget>

namespace anchortrawler::shell {

ClickRecognizer::ClickRecognizer(QWidget *widget)
    : QObject(widget)
    , m_widget(widget) {
    widget->installEventFilter(this);
}

bool ClickRecognizer::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease: {
        const auto *release = static_cast<QMouseEvent *>(event);
        const bool click = m_pressed && release->button() == Qt::LeftButton &&
                           m_widget->rect().contains(release->position().toPoint());
        m_pressed = false;
        if (click)
            emit clicked();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace anchortrawler::shell
