#include "shell/widgets/TEsVersionLabel.h"

#include "shell/widgets/ClickRecognizer.h"
#include "versioninfo/ProgramFileVersion.h"

#include <QClipboard>
#include <QGuiApplication>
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
    connect(new ClickRecognizer(this), &ClickRecognizer::clicked, this, &TEsVersionLabel::copyToClipboard);
}

void TEsVersionLabel::setVersionText(const QString &versionText) {
    m_versionText = versionText;
    setText(m_versionText + QString::fromStdString(versioninfo::programFileVersion().toString()));
}

QString TEsVersionLabel::copiedNotice() {
    return QStringLiteral("Version has been copied to clipboard!");
}

void TEsVersionLabel::copyToClipboard() {
    QGuiApplication::clipboard()->setText(text(), QClipboard::Clipboard);
    const QPoint underMiddle = mapToGlobal(QPoint(width() / 2, height()));
    QToolTip::showText(underMiddle, copiedNotice(), this, QRect(), kNoticeMilliseconds);
}

} // namespace anchortrawler::shell
