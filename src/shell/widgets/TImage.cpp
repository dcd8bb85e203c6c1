#include "shell/widgets/TImage.h"

#include "shell/widgets/ClickRecognizer.h"

#include <QPainter>

namespace anchortrawler::shell {

TImage::TImage(QWidget *parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(new ClickRecognizer(this), &ClickRecognizer::clicked, this, &TImage::clicked);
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

} // namespace anchortrawler::shell
