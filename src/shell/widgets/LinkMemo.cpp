#include "shell/widgets/LinkMemo.h"

#include "text/OneLineLink.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace anchortrawler::shell {

namespace {

// Space between the frame and the text.
constexpr int kTextMargin = 2;
constexpr int kTopMargin = 1;
// How often a drag outside the viewport scrolls one more line.
constexpr int kDragScrollIntervalMs = 50;

// A copy: the list gives out copies of its lines, which do not outlive the call that asked.
QString prefixText(const std::u16string &line, std::size_t length) {
    return QStringView(line.data(), static_cast<qsizetype>(length)).toString();
}

// The start of one line laid out as a single unwrapped line. Only as much of the line is laid out as
// the caller needs (a given number of characters and a given width in pixels), so a very long line
// costs what is shown of it rather than its length.
class LinePrefix {
public:
    LinePrefix(const std::u16string &line, const QFont &font, QPaintDevice *device, std::size_t columns,
               qreal extent)
        : m_layout(QString(), font, device) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        // The cut must lie well past the last pixel wanted, so that the shaping around it cannot
        // change what is shown.
        const qreal wanted = extent + 2 * QFontMetricsF(font, device).height();
        std::size_t length = std::min(
            line.size(), std::max<std::size_t>(columns + 16, 64 + static_cast<std::size_t>(extent / 2)));
        for (;;) {
            // Never cut a surrogate pair in two.
            if (length < line.size() && length > 0 && QChar::isHighSurrogate(line[length - 1]))
                ++length;
            layOut(prefixText(line, length));
            if (length == line.size() || width() >= wanted)
                break;
            length = std::min(line.size(), length * 2);
        }
        m_length = static_cast<int>(length);
        m_whole = length == line.size();
    }

    int length() const { return m_length; }
    bool isWhole() const { return m_whole; }
    qreal width() const { return m_line.naturalTextWidth(); }
    qreal xOf(int column) const { return m_line.cursorToX(std::clamp(column, 0, m_length)); }
    int columnAt(qreal x) const { return x <= 0 ? 0 : m_line.xToCursor(x); }

    void draw(QPainter *painter, QPointF origin, const QList<QTextLayout::FormatRange> &selections) const {
        m_layout.draw(painter, origin, selections);
    }
    void drawCaret(QPainter *painter, QPointF origin, int column) const {
        m_layout.drawCursor(painter, origin, column, 1);
    }

private:
    void layOut(const QString &text) {
        m_layout.clearLayout();
        m_layout.setText(text);
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        m_line.setPosition(QPointF(0, 0));
        m_layout.endLayout();
    }

    QTextLayout m_layout;
    QTextLine m_line;
    int m_length = 0;
    bool m_whole = true;
};

} // namespace

LinkMemo::LinkMemo(QWidget *parent)
    : QAbstractScrollArea(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateFontMetrics();
    updateScrollRange();
}

void LinkMemo::appendLines(std::vector<std::u16string> lines) {
    if (lines.empty())
        return;
    // A link the URL parser rejected comes as the page wrote it; a line break in it would make two
    // lines of links.txt, the second one the page's own.
    for (std::u16string &line : lines) {
        if (!text::isOneLineLink(line))
            line = text::oneLineLink(line);
    }
    m_linkList.append(lines);
    updateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

QString LinkMemo::selectedText() const {
    if (!hasSelection())
        return QString();
    const auto [start, end] = std::minmax(m_anchor, m_caret);
    qsizetype size = 0;
    for (std::size_t line = start.line; line <= end.line; ++line)
        size += static_cast<qsizetype>(lineLength(line)) + 1;
    QString text;
    text.reserve(size);
    for (std::size_t line = start.line; line <= end.line; ++line) {
        const std::u16string chars = m_linkList.line(line);
        const std::size_t from = line == start.line ? start.column : 0;
        const std::size_t to = line == end.line ? end.column : chars.size();
        text.append(QStringView(chars.data() + from, static_cast<qsizetype>(to - from)));
        if (line != end.line)
            text.append(QLatin1Char('\n'));
    }
    return text;
}

void LinkMemo::selectAll() {
    setSelection(Position{}, lastPosition());
}

void LinkMemo::setSelection(Position anchor, Position caret) {
    m_anchor = clamped(anchor);
    m_caret = clamped(caret);
    m_preferredCaretX = -1;
    ensureCaretVisible();
}

void LinkMemo::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

QMenu *LinkMemo::createContextMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    QAction *copyAction = menu->addAction(QStringLiteral("Копировать"), this, [this] { copy(); });
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction *selectAllAction = menu->addAction(QStringLiteral("Выделить всё"), this, [this] { selectAll(); });
    selectAllAction->setEnabled(m_linkList.lineCount() > 0);
    return menu;
}

std::size_t LinkMemo::firstVisibleLine() const {
    return static_cast<std::size_t>(verticalScrollBar()->value());
}

int LinkMemo::visibleLineCount() const {
    return std::max(1, (viewport()->height() - kTopMargin) / m_lineHeight);
}

QPoint LinkMemo::lineOrigin(std::size_t line) const {
    const auto row = static_cast<long long>(line) - static_cast<long long>(firstVisibleLine());
    const long long y = kTopMargin + row * m_lineHeight;
    return QPoint(kTextMargin - m_horizontalOffset,
                  static_cast<int>(std::clamp<long long>(y, INT_MIN, INT_MAX)));
}

LinkMemo::Position LinkMemo::positionAt(QPoint point) const {
    const std::size_t count = m_linkList.lineCount();
    if (count == 0)
        return Position{};
    // Rows above the viewport count negative; a point there means the lines before the first shown.
    const int dy = point.y() - kTopMargin;
    const long long row = dy >= 0 ? dy / m_lineHeight : -((-dy + m_lineHeight - 1) / m_lineHeight);
    const long long line = std::clamp<long long>(static_cast<long long>(firstVisibleLine()) + row, 0,
                                                 static_cast<long long>(count) - 1);
    const qreal x = point.x() - (kTextMargin - m_horizontalOffset);
    const auto index = static_cast<std::size_t>(line);
    const LinePrefix prefix(m_linkList.line(index), font(), viewport(), 0, std::max<qreal>(0, x));
    return Position{index, static_cast<std::size_t>(prefix.columnAt(x))};
}

bool LinkMemo::event(QEvent *event) {
    // The area's own paint is its frame; the lines are painted on the viewport.
    if (event->type() == QEvent::Paint) {
        paintFrame();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void LinkMemo::paintFrame() {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = frameRect();
    option.lineWidth = frameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

void LinkMemo::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));

    const QRect area = event->rect();
    const std::size_t count = m_linkList.lineCount();
    const std::size_t first = firstVisibleLine();
    const int rows = (viewport()->height() - kTopMargin) / m_lineHeight + 1;
    const qreal left = kTextMargin - m_horizontalOffset;
    const qreal extent = m_horizontalOffset + viewport()->width();
    const bool caretShown = hasFocus();
    const auto [start, end] = std::minmax(m_anchor, m_caret);

    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    // A selected line break shows as a selected space after the line, as text editors show it.
    const qreal breakWidth = QFontMetricsF(font(), viewport()).horizontalAdvance(QLatin1Char(' '));

    for (int row = 0; row < rows && first + static_cast<std::size_t>(row) < count; ++row) {
        const std::size_t line = first + static_cast<std::size_t>(row);
        const int top = kTopMargin + row * m_lineHeight;
        if (top + m_lineHeight <= area.top() || top > area.bottom())
            continue;
        const QPointF origin(left, top);
        const LinePrefix prefix(m_linkList.line(line), font(), viewport(), 0, extent);

        QList<QTextLayout::FormatRange> selections;
        bool breakSelected = false;
        if (hasSelection() && start.line <= line && line <= end.line) {
            const int from = line == start.line ? static_cast<int>(start.column) : 0;
            const int to =
                std::min(line == end.line ? static_cast<int>(end.column) : prefix.length(), prefix.length());
            if (to > from) {
                selected.start = from;
                selected.length = to - from;
                selections.append(selected);
            }
            breakSelected = line < end.line;
        }
        prefix.draw(&painter, origin, selections);
        if (breakSelected && prefix.isWhole())
            painter.fillRect(QRectF(left + prefix.width(), top, breakWidth, m_lineHeight),
                             palette().brush(QPalette::Highlight));
        if (caretShown && m_caret.line == line && m_caret.column <= static_cast<std::size_t>(prefix.length()))
            prefix.drawCaret(&painter, origin, static_cast<int>(m_caret.column));
    }
    if (caretShown && count == 0)
        painter.fillRect(QRectF(left, kTopMargin, 1, m_lineHeight), painter.pen().brush());
}

void LinkMemo::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void LinkMemo::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateFontMetrics();
        updateScrollRange();
        viewport()->update();
    }
}

void LinkMemo::scrollContentsBy(int, int) {
    viewport()->update();
}

void LinkMemo::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::size_t count = m_linkList.lineCount();
    const auto lines = [&](long long delta) {
        const long long last = static_cast<long long>(count) - 1;
        return static_cast<std::size_t>(
            std::clamp<long long>(static_cast<long long>(m_caret.line) + delta, 0, last));
    };
    // Up and Down keep aiming at the column where the vertical moves began.
    const auto moveVertically = [&](long long delta) {
        if (count == 0) {
            moveCaret(Position{}, extend);
            return;
        }
        const qreal x = m_preferredCaretX >= 0 ? m_preferredCaretX : caretX();
        const std::size_t line = lines(delta);
        const LinePrefix prefix(m_linkList.line(line), font(), viewport(), 0, x);
        moveCaret(Position{line, static_cast<std::size_t>(prefix.columnAt(x))}, extend);
        m_preferredCaretX = x;
    };

    switch (event->key()) {
    case Qt::Key_Up:
        moveVertically(-1);
        break;
    case Qt::Key_Down:
        moveVertically(1);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        moveVertically(-visibleLineCount());
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        moveVertically(visibleLineCount());
        break;
    case Qt::Key_Home:
        moveCaret(control ? Position{} : Position{m_caret.line, 0}, extend);
        break;
    case Qt::Key_End:
        moveCaret(control ? lastPosition() : Position{m_caret.line, lineLength(m_caret.line)}, extend);
        break;
    case Qt::Key_Left: {
        Position target = m_caret;
        if (target.column > 0) {
            --target.column;
            if (target.column > 0 && QChar::isLowSurrogate(m_linkList.unitAt(target.line, target.column)))
                --target.column;
        } else if (target.line > 0) {
            target = Position{target.line - 1, lineLength(target.line - 1)};
        }
        moveCaret(target, extend);
        break;
    }
    case Qt::Key_Right: {
        Position target = m_caret;
        if (target.column < lineLength(target.line)) {
            ++target.column;
            if (target.column < lineLength(target.line) &&
                QChar::isLowSurrogate(m_linkList.unitAt(target.line, target.column)))
                ++target.column;
        } else if (target.line + 1 < count) {
            target = Position{target.line + 1, 0};
        }
        moveCaret(target, extend);
        break;
    }
    default:
        // Typing goes nowhere: the list is read-only.
        event->ignore();
        return;
    }
}

void LinkMemo::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
        (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_sinceDoubleClick.invalidate();
        m_mouseSelecting = false;
        selectAll();
        return;
    }
    moveCaret(positionAt(point), event->modifiers() & Qt::ShiftModifier);
    m_mouseSelecting = true;
    m_lastDragPoint = point;
}

void LinkMemo::mouseMoveEvent(QMouseEvent *event) {
    if (!m_mouseSelecting || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    dragTo(event->position().toPoint());
}

void LinkMemo::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_mouseSelecting)
        dragTo(event->position().toPoint());
    m_mouseSelecting = false;
    m_dragScrollTimer.stop();
}

void LinkMemo::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Words are not selected; the second click places the caret like the first.
    m_doubleClickPoint = event->position().toPoint();
    m_sinceDoubleClick.start();
    moveCaret(positionAt(m_doubleClickPoint), event->modifiers() & Qt::ShiftModifier);
    m_mouseSelecting = true;
    m_lastDragPoint = m_doubleClickPoint;
}

void LinkMemo::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LinkMemo::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    update();
    viewport()->update();
}

void LinkMemo::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    update();
    viewport()->update();
}

void LinkMemo::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_dragScrollTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (m_mouseSelecting)
        dragTo(m_lastDragPoint);
    else
        m_dragScrollTimer.stop();
}

void LinkMemo::updateFontMetrics() {
    m_lineHeight = std::max(1, QFontMetrics(font(), viewport()).lineSpacing());
}

void LinkMemo::updateScrollRange() {
    const int visible = visibleLineCount();
    const std::size_t count = m_linkList.lineCount();
    const std::size_t hidden =
        count > static_cast<std::size_t>(visible) ? count - static_cast<std::size_t>(visible) : 0;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<std::size_t>(hidden, INT_MAX)));
    bar->setSingleStep(1);
    bar->setPageStep(visible);
}

LinkMemo::Position LinkMemo::clamped(Position position) const {
    const std::size_t count = m_linkList.lineCount();
    if (count == 0)
        return Position{};
    position.line = std::min(position.line, count - 1);
    position.column = std::min(position.column, lineLength(position.line));
    return position;
}

LinkMemo::Position LinkMemo::lastPosition() const {
    const std::size_t count = m_linkList.lineCount();
    return count == 0 ? Position{} : Position{count - 1, lineLength(count - 1)};
}

std::size_t LinkMemo::lineLength(std::size_t line) const {
    return line < m_linkList.lineCount() ? m_linkList.lineLength(line) : 0;
}

void LinkMemo::moveCaret(Position position, bool extend) {
    m_caret = clamped(position);
    if (!extend)
        m_anchor = m_caret;
    m_preferredCaretX = -1;
    ensureCaretVisible();
}

void LinkMemo::ensureCaretVisible() {
    QScrollBar *bar = verticalScrollBar();
    const std::size_t first = firstVisibleLine();
    const auto visible = static_cast<std::size_t>(visibleLineCount());
    if (m_caret.line < first)
        bar->setValue(static_cast<int>(m_caret.line));
    else if (m_caret.line >= first + visible)
        bar->setValue(static_cast<int>(m_caret.line - visible + 1));

    // Sideways the view jumps by a quarter of its width, so that some text around the caret shows.
    const int x = static_cast<int>(std::floor(caretX()));
    const int width = std::max(1, viewport()->width() - 2 * kTextMargin);
    if (x < m_horizontalOffset)
        m_horizontalOffset = std::max(0, x - width / 4);
    else if (x >= m_horizontalOffset + width)
        m_horizontalOffset = x - width + 1 + width / 4;
    viewport()->update();
}

qreal LinkMemo::caretX() const {
    if (m_linkList.lineCount() == 0)
        return 0;
    const LinePrefix prefix(m_linkList.line(m_caret.line), font(), viewport(), m_caret.column, 0);
    return prefix.xOf(static_cast<int>(m_caret.column));
}

void LinkMemo::dragTo(QPoint point) {
    m_lastDragPoint = point;
    moveCaret(positionAt(point), true);
    // Held above or below the lines, the selection keeps scrolling one line at a time.
    const bool outside = point.y() < 0 || point.y() >= viewport()->height();
    if (outside && !m_dragScrollTimer.isActive())
        m_dragScrollTimer.start(kDragScrollIntervalMs, this);
    else if (!outside)
        m_dragScrollTimer.stop();
}

} // namespace anchortrawler::shell
