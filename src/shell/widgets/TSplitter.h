#pragma once

#include <QPointer>
#include <QWidget>

namespace anchortrawler::shell {

class DockLayout;

// A splitter bar in a DockLayout: a drag with the left button shows a patterned line, and on release
// the control stacked beside it (to its right for a right-aligned bar) gets the new width. Escape
// cancels the drag. The width is held between MinSize and the parent's width less MinSize less the
// widths of the other left- and right-aligned controls; a drag that ends at MinSize or less collapses
// the control to width 0.
class TSplitter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int MinSize READ MinSize WRITE setMinSize)

public:
    TSplitter(DockLayout *layout, QWidget *parent);
    ~TSplitter() override;

    int MinSize() const { return m_minSize; }
    void setMinSize(int minSize);

    bool isDragging() const { return m_dragging; }
    // The patterned line shown during a drag (null before the first drag).
    QWidget *dragLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool resizesRightNeighbour() const;
    int sizeForPosition(int parentX) const;
    void moveLine(int newSize);
    void endDrag();

    QPointer<DockLayout> m_layout;
    int m_minSize = 30;
    bool m_dragging = false;
    QPointer<QWidget> m_control;
    int m_downX = 0;
    int m_startWidth = 0;
    int m_maxSize = 0;
    int m_newSize = 0;
    QWidget *m_line = nullptr;
};

} // namespace anchortrawler::shell
