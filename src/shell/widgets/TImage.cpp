#include "shell/widgets/TImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace anchortrawler::shell {

TImage::TImage(QWidget *parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TImage::setPicture(const QPixmap &picture) {
    m_picture = picture;
    update();
}

void TImage::paintEvent(QPaintEvent *) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), m_picture);
}

void TImage::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent *event) {
    // A click is a press and a release of the left button, the release still over the control.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

} // namespace anchortrawler::shell
