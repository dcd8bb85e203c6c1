#include "shell/browser/HeldPageView.h"

#include "shell/browser/PageContextMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEnginePage>

namespace anchortrawler::browser {

HeldPageView::HeldPageView(QWidget *parent)
    : QWebEngineView(parent) {}

void HeldPageView::holdPageHidden() {
    m_held = true;
    page()->setVisible(false);
}

void HeldPageView::setPageHeldHidden(QWebEnginePage *page) {
    m_held = true;
    // Hidden for the change only: a hidden view leaves the page it receives hidden. Nothing is
    // painted in between, and the focus, which hiding moves on, comes back to the view.
    const bool shown = !isHidden();
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && (focused == this || isAncestorOf(focused));
    if (shown)
        hide();
    setPage(page);
    page->setVisible(false);
    if (shown)
        show();
    if (hadFocus)
        setFocus();
}

void HeldPageView::releasePage() {
    m_held = false;
    page()->setVisible(isVisible());
}

void HeldPageView::showEvent(QShowEvent *event) {
    // The base view does nothing on show but show its page to the engine, which a held page is not.
    if (m_held)
        QWidget::showEvent(event);
    else
        QWebEngineView::showEvent(event);
}

void HeldPageView::contextMenuEvent(QContextMenuEvent *event) {
    createPageContextMenu(*this)->popup(event->globalPos());
}

} // namespace anchortrawler::browser
