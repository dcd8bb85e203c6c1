#include "shell/window/DockLayout.h"

#include <QWidget>
#include <algorithm>

namespace anchortrawler::shell {

namespace {

QMargins marginsOf(const std::optional<QMargins> &margins) {
    return margins.value_or(QMargins());
}

void place(QLayoutItem *item, const QRect &rect) {
    // Widgets get exactly the computed rectangle (bounded by their own size constraints); the
    // item's own alignment and size hint play no part.
    if (QWidget *widget = item->widget()) {
        widget->setGeometry(rect);
    } else {
        item->setGeometry(rect);
    }
}

} // namespace

DockLayout::DockLayout(QWidget *parent)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetNoConstraint);
    if (parent) {
        // The working area must not depend on the frame that the style reserves (a group box's title).
        parent->setAttribute(Qt::WA_LayoutOnEntireRect);
    }
}

DockLayout::~DockLayout() {
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void DockLayout::addWidget(QWidget *widget, Align align, const QRect &storedBounds,
                           std::optional<QMargins> margins) {
    addChildWidget(widget);
    m_entries.append(Entry{new QWidgetItem(widget), align, storedBounds, margins, m_nextOrder++});
    invalidate();
}

void DockLayout::addItem(QLayoutItem *item) {
    m_entries.append(Entry{item, Align::None, item->geometry(), std::nullopt, m_nextOrder++});
    invalidate();
}

QLayoutItem *DockLayout::itemAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem *DockLayout::takeAt(int index) {
    if (index < 0 || index >= m_entries.size()) {
        return nullptr;
    }
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int DockLayout::count() const {
    return static_cast<int>(m_entries.size());
}

const DockLayout::Entry *DockLayout::find(const QWidget *widget) const {
    for (const Entry &entry : m_entries) {
        if (entry.item->widget() == widget) {
            return &entry;
        }
    }
    return nullptr;
}

QRect DockLayout::storedBounds(const QWidget *widget) const {
    const Entry *entry = find(widget);
    return entry ? entry->stored : QRect();
}

void DockLayout::setStoredWidth(QWidget *widget, int width) {
    for (Entry &entry : m_entries) {
        if (entry.item->widget() == widget) {
            entry.stored.setWidth(std::max(0, width));
            invalidate();
            // Apply at once, as a control's new width shows before the next event is handled.
            if (QWidget *parent = parentWidget()) {
                setGeometry(parent->rect());
            }
            return;
        }
    }
}

DockLayout::Align DockLayout::alignOf(const QWidget *widget) const {
    const Entry *entry = find(widget);
    return entry ? entry->align : Align::None;
}

QList<const DockLayout::Entry *> DockLayout::ordered(Align align) const {
    QList<const Entry *> entries;
    for (const Entry &entry : m_entries) {
        if (entry.align == align && !entry.item->isEmpty()) {
            entries.append(&entry);
        }
    }
    auto key = [align](const Entry *entry) {
        const QRect &r = entry->stored;
        switch (align) {
        case Align::Top:
            return r.y();
        case Align::Bottom:
            return -(r.y() + r.height()); // the lowest bottom edge comes first
        case Align::Left:
            return r.x();
        case Align::Right:
            return -(r.x() + r.width()); // the rightmost right edge comes first
        case Align::None:
        case Align::Client:
            break;
        }
        return 0;
    };
    std::stable_sort(entries.begin(), entries.end(), [&key](const Entry *a, const Entry *b) {
        const int ka = key(a);
        const int kb = key(b);
        return ka != kb ? ka < kb : a->order < b->order;
    });
    return entries;
}

QList<QWidget *> DockLayout::stack(Align align) const {
    QList<QWidget *> widgets;
    for (const Entry *entry : ordered(align)) {
        if (entry->item->widget()) {
            widgets.append(entry->item->widget());
        }
    }
    return widgets;
}

QWidget *DockLayout::previousInStack(const QWidget *widget) const {
    const QList<QWidget *> widgets = stack(alignOf(widget));
    const qsizetype index = widgets.indexOf(widget);
    return index > 0 ? widgets.at(index - 1) : nullptr;
}

void DockLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QMargins outer = contentsMargins();
    // Edges of the space still free; they may cross when the parent is too small.
    int left = rect.x() + outer.left();
    int top = rect.y() + outer.top();
    int right = rect.x() + rect.width() - outer.right();
    int bottom = rect.y() + rect.height() - outer.bottom();

    for (const Entry *entry : ordered(Align::Top)) {
        const QMargins m = marginsOf(entry->margins);
        const int height = entry->stored.height();
        place(entry->item, QRect(left + m.left(), top + m.top(),
                                 std::max(0, right - left - m.left() - m.right()), height));
        top += m.top() + height + m.bottom();
    }
    for (const Entry *entry : ordered(Align::Bottom)) {
        const QMargins m = marginsOf(entry->margins);
        const int height = entry->stored.height();
        const int y = bottom - m.bottom() - height;
        place(entry->item,
              QRect(left + m.left(), y, std::max(0, right - left - m.left() - m.right()), height));
        bottom = y - m.top();
    }
    for (const Entry *entry : ordered(Align::Left)) {
        const QMargins m = marginsOf(entry->margins);
        const int width = entry->stored.width();
        const int x = left + m.left();
        place(entry->item, QRect(x, top + m.top(), width, std::max(0, bottom - top - m.top() - m.bottom())));
        left = x + width + m.right();
    }
    for (const Entry *entry : ordered(Align::Right)) {
        const QMargins m = marginsOf(entry->margins);
        const int width = entry->stored.width();
        const int x = right - m.right() - width;
        place(entry->item, QRect(x, top + m.top(), width, std::max(0, bottom - top - m.top() - m.bottom())));
        right = x - m.left();
    }
    for (const Entry *entry : ordered(Align::Client)) {
        const QMargins m = marginsOf(entry->margins);
        place(entry->item,
              QRect(left + m.left(), top + m.top(), std::max(0, right - left - m.left() - m.right()),
                    std::max(0, bottom - top - m.top() - m.bottom())));
    }
    for (const Entry *entry : ordered(Align::None)) {
        place(entry->item, entry->stored.translated(rect.topLeft()));
    }
}

QSize DockLayout::sizeHint() const {
    // The size at which every aligned item gets its stored size.
    int topBottomWidth = 0;
    int height = 0;
    int sideWidth = 0;
    int middleHeight = 0;
    int clientWidth = 0;
    for (const Entry &entry : m_entries) {
        if (entry.item->isEmpty()) {
            continue;
        }
        const QMargins m = marginsOf(entry.margins);
        const int w = entry.stored.width() + m.left() + m.right();
        const int h = entry.stored.height() + m.top() + m.bottom();
        switch (entry.align) {
        case Align::Top:
        case Align::Bottom:
            topBottomWidth = std::max(topBottomWidth, w);
            height += h;
            break;
        case Align::Left:
        case Align::Right:
            sideWidth += w;
            middleHeight = std::max(middleHeight, h);
            break;
        case Align::Client:
            clientWidth = std::max(clientWidth, w);
            middleHeight = std::max(middleHeight, h);
            break;
        case Align::None:
            break;
        }
    }
    const QMargins outer = contentsMargins();
    return QSize(std::max(topBottomWidth, sideWidth + clientWidth) + outer.left() + outer.right(),
                 height + middleHeight + outer.top() + outer.bottom());
}

QSize DockLayout::minimumSize() const {
    const QMargins outer = contentsMargins();
    return QSize(outer.left() + outer.right(), outer.top() + outer.bottom());
}

Qt::Orientations DockLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

} // namespace anchortrawler::shell
