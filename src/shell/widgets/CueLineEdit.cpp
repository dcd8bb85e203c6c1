#include "shell/widgets/CueLineEdit.h"

namespace anchortrawler::shell {

CueLineEdit::CueLineEdit(QWidget *parent)
    : QLineEdit(parent) {}

void CueLineEdit::setTextHint(const QString &textHint) {
    m_textHint = textHint;
    updateCue();
}

bool CueLineEdit::isCueShown() const {
    return text().isEmpty() && !placeholderText().isEmpty();
}

void CueLineEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    updateCue();
}

void CueLineEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    updateCue();
}

void CueLineEdit::updateCue() {
    setPlaceholderText(hasFocus() ? QString() : m_textHint);
}

} // namespace anchortrawler::shell
