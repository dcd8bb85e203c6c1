#pragma once

#include "harvesting/LinkList.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <cstddef>
#include <string>
#include <vector>

class QMenu;

namespace anchortrawler::shell {

// The read-only list of gathered links. The LinkList it holds is the list itself (its text is what
// gets saved); the view paints only the lines it shows, straight from that list, so appending a batch
// costs the batch and painting costs the visible lines, however long the list grows. Lines are never
// wrapped: what does not fit is clipped, and the view follows the caret sideways. The user can move
// a caret, select across lines and copy.
// Not a QPlainTextEdit: its document lays out every block it holds, which made appending and
// painting 100,000 links over seventeen times slower, and a line of a million characters take
// seconds to show.
class LinkMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place between two characters: a line of the list and an offset in it, in UTF-16 units.
    struct Position {
        std::size_t line = 0;
        std::size_t column = 0;

        bool operator==(const Position &other) const { return line == other.line && column == other.column; }
        bool operator!=(const Position &other) const { return !(*this == other); }
        bool operator<(const Position &other) const {
            return line < other.line || (line == other.line && column < other.column);
        }
    };

    explicit LinkMemo(QWidget *parent = nullptr);

    const harvesting::LinkList &linkList() const { return m_linkList; }

    // Appends the lines to the list and shows the end of it, as a memo does after lines are added.
    // Each stays one line: control characters and a first white space are percent-encoded.
    void appendLines(std::vector<std::u16string> lines);

    Position caret() const { return m_caret; }
    Position anchor() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    // The selected characters, lines joined with "\n" as a text editor copies them.
    QString selectedText() const;
    void selectAll();
    // Selects from `anchor` to `caret` (both clamped to the text) and brings the caret into view.
    void setSelection(Position anchor, Position caret);
    // Puts the selected text on the clipboard; nothing happens without a selection.
    void copy() const;
    // The menu the view shows on a right click; the caller owns it.
    QMenu *createContextMenu(QWidget *parent = nullptr);

    std::size_t firstVisibleLine() const;
    // Lines that fit whole in the viewport (at least one).
    int visibleLineCount() const;
    int lineHeight() const { return m_lineHeight; }
    int horizontalOffset() const { return m_horizontalOffset; }
    // Top-left corner of a line's text in viewport coordinates; lines above or below the viewport
    // give points outside it.
    QPoint lineOrigin(std::size_t line) const;
    // The place between characters nearest to a point of the viewport.
    Position positionAt(QPoint point) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void updateFontMetrics();
    void updateScrollRange();
    void paintFrame();
    Position clamped(Position position) const;
    Position lastPosition() const;
    std::size_t lineLength(std::size_t line) const;
    // The caret goes to `position`; the selection grows from the anchor when `extend`.
    void moveCaret(Position position, bool extend);
    void ensureCaretVisible();
    qreal caretX() const;
    void dragTo(QPoint point);

    harvesting::LinkList m_linkList;
    Position m_anchor;
    Position m_caret;
    // Where Up and Down aim, so the caret keeps its column across short lines.
    qreal m_preferredCaretX = -1;
    int m_horizontalOffset = 0;
    int m_lineHeight = 1;
    bool m_mouseSelecting = false;
    QPoint m_lastDragPoint;
    QBasicTimer m_dragScrollTimer;
    // A press soon after a double click, near it, is a triple click.
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPoint;
};

} // namespace anchortrawler::shell
