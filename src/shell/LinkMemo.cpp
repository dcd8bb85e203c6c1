#include "shell/LinkMemo.h"

#include <QScrollBar>
#include <QTextCursor>

namespace anchortrawler::shell {

LinkMemo::LinkMemo(QWidget *parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only still lets the user select with the keyboard (Ctrl+A) and copy (Ctrl+C).
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LinkMemo::appendLines(std::vector<std::u16string> lines) {
    if (lines.empty()) {
        return;
    }
    // The view shows each line followed by a line break, as the saved text has it; one insertion for
    // the whole batch keeps a run of many links cheap.
    QString batch;
    qsizetype size = 0;
    for (const std::u16string &line : lines) {
        size += static_cast<qsizetype>(line.size()) + 1;
    }
    batch.reserve(size);
    for (const std::u16string &line : lines) {
        batch.append(QStringView(line.data(), static_cast<qsizetype>(line.size())));
        batch.append(QLatin1Char('\n'));
    }
    m_linkList.append(std::move(lines));

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(batch);
    // Follow the new lines as a memo does when lines are added.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace anchortrawler::shell
