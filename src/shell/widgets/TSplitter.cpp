#include "shell/widgets/TSplitter.h"

#include "shell/window/DockLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace anchortrawler::shell {

namespace {

// The line that marks where the bar would go: a checkered pattern that shows on any background.
class SplitterDragLine : public QWidget {
public:
    explicit SplitterDragLine(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

} // namespace

TSplitter::TSplitter(DockLayout *layout, QWidget *parent)
    : QWidget(parent)
    , m_layout(layout) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

TSplitter::~TSplitter() {
    if (m_dragging) {
        qApp->removeEventFilter(this);
    }
}

void TSplitter::setMinSize(int minSize) {
    m_minSize = std::max(1, minSize);
}

QWidget *TSplitter::dragLine() const {
    return m_line;
}

void TSplitter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Light));
}

bool TSplitter::resizesRightNeighbour() const {
    return m_layout && m_layout->alignOf(this) == DockLayout::Align::Right;
}

int TSplitter::sizeForPosition(int parentX) const {
    const int moved = parentX - m_downX;
    const int size = resizesRightNeighbour() ? m_startWidth - moved : m_startWidth + moved;
    if (size < m_minSize) {
        return m_minSize;
    }
    if (size > m_maxSize) {
        return m_maxSize;
    }
    return size;
}

void TSplitter::moveLine(int newSize) {
    const int shift = resizesRightNeighbour() ? m_startWidth - newSize : newSize - m_startWidth;
    m_line->setGeometry(geometry().translated(shift, 0));
    m_line->raise();
    m_line->show();
}

void TSplitter::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || m_dragging || !m_layout || !parentWidget()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_control = m_layout->previousInStack(this);
    if (!m_control) {
        return;
    }
    int sideWidths = 0;
    for (DockLayout::Align align : {DockLayout::Align::Left, DockLayout::Align::Right}) {
        for (QWidget *widget : m_layout->stack(align)) {
            sideWidths += widget->width();
        }
    }
    m_maxSize = parentWidget()->width() - m_minSize - sideWidths + m_control->width();
    m_startWidth = m_control->width();
    m_downX = mapToParent(event->position().toPoint()).x();
    m_newSize = m_startWidth;
    if (!m_line) {
        m_line = new SplitterDragLine(parentWidget());
    }
    moveLine(m_newSize);
    m_dragging = true;
    // The bar takes no focus, so Escape is watched application-wide while the drag lasts.
    qApp->installEventFilter(this);
}

void TSplitter::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_newSize = sizeForPosition(mapToParent(event->position().toPoint()).x());
    moveLine(m_newSize);
}

void TSplitter::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_newSize = sizeForPosition(mapToParent(event->position().toPoint()).x());
    const int width = m_newSize <= m_minSize ? 0 : m_newSize;
    QPointer<QWidget> control = m_control;
    endDrag();
    if (control && m_layout) {
        m_layout->setStoredWidth(control, width);
    }
}

bool TSplitter::eventFilter(QObject *watched, QEvent *event) {
    if (m_dragging && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        endDrag();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSplitter::endDrag() {
    m_dragging = false;
    m_control = nullptr;
    qApp->removeEventFilter(this);
    if (m_line) {
        m_line->hide();
    }
}

} // namespace anchortrawler::shell
