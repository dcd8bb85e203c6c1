#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>
#include <QRect>
#include <optional>

namespace anchortrawler::shell {

// A layout that stacks its widgets by alignment the way the window's controls table describes them:
// top-aligned items downwards from the top in the order of their stored top edges, bottom-aligned
// ones upwards with the lowest stored bottom edge lowest, left-aligned ones rightwards by their stored
// left edges, right-aligned ones leftwards with the rightmost stored right edge rightmost, and the
// client item in the space left over. Aligned items keep their stored height (top, bottom) or width
// (left, right). An item with margins keeps them from its neighbours and the parent's edges. The
// working area is the parent's whole rectangle less the layout's contents margins, whatever frame
// the style draws.
// Not nested box layouts and a QSplitter: the controls are given as stored rectangles with an
// alignment each and keep their stored sizes, where box layouts hand out size hints and stretch;
// and the splitter drags a patterned line and bounds the width by the other docked panels' widths,
// where a QSplitter resizes its two neighbours live or by a rubber band.
class DockLayout : public QLayout {
    Q_OBJECT

public:
    enum class Align { None, Top, Bottom, Left, Right, Client };

    explicit DockLayout(QWidget *parent);
    ~DockLayout() override;

    // `margins` empty: the item touches its neighbours (AlignWithMargins off).
    void addWidget(QWidget *widget, Align align, const QRect &storedBounds,
                   std::optional<QMargins> margins = std::nullopt);

    QRect storedBounds(const QWidget *widget) const;
    // A new stored width for a left- or right-aligned item (the splitter, a completed navigation).
    void setStoredWidth(QWidget *widget, int width);

    Align alignOf(const QWidget *widget) const;
    // The widget stacked just before `widget` in its alignment group (for a right-aligned item, the
    // one to its right; for a left-aligned item, the one to its left), or null.
    QWidget *previousInStack(const QWidget *widget) const;
    // The visible widgets of one alignment, in stacking order.
    QList<QWidget *> stack(Align align) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override;

private:
    struct Entry {
        QLayoutItem *item = nullptr;
        Align align = Align::None;
        QRect stored;
        std::optional<QMargins> margins;
        int order = 0; // creation order breaks ties
    };

    const Entry *find(const QWidget *widget) const;
    QList<const Entry *> ordered(Align align) const;

    QList<Entry> m_entries;
    int m_nextOrder = 0;
};

} // namespace anchortrawler::shell
