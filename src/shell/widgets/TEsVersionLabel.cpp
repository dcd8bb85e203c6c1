#include "shell/widgets/TEsVersionLabel.h"

#include "versioninfo/ProgramFileVersion.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QToolTip>

namespace anchortrawler::shell {

namespace {
constexpr int kNoticeMilliseconds = 1000;
}

TEsVersionLabel::TEsVersionLabel(QWidget *parent)
    : QLabel(parent) {
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TEsVersionLabel::setVersionText(const QString &versionText) {
    m_versionText = versionText;
    setText(m_versionText + QString::fromStdString(versioninfo::programFileVersion().toString()));
}

QString TEsVersionLabel::copiedNotice() {
    return QStringLiteral("Version has been copied to clipboard!");
}

void TEsVersionLabel::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TEsVersionLabel::mouseReleaseEvent(QMouseEvent *event) {
    // A click: the left button pressed and released over the label.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        copyToClipboard();
    }
}

void TEsVersionLabel::copyToClipboard() {
    QGuiApplication::clipboard()->setText(text(), QClipboard::Clipboard);
    const QPoint underMiddle = mapToGlobal(QPoint(width() / 2, height()));
    QToolTip::showText(underMiddle, copiedNotice(), this, QRect(), kNoticeMilliseconds);
}

} // namespace anchortrawler::shell
