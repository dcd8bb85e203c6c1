#pragma once

#include <QPixmap>
#include <QWidget>

namespace anchortrawler::shell {

// A picture drawn at its own size at the top-left corner; the rest of the control shows what lies
// under it. The whole control is clickable.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

} // namespace anchortrawler::shell
