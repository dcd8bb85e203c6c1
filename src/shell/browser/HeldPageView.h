#pragma once

#include <QWebEngineView>

namespace anchortrawler::browser {

// A web view that can keep its page hidden to the engine while the view itself is on screen, so
// that a page whose document is still arriving draws no frames.
//
// A plain view shows its page to the engine whenever the view is shown, and `setPage` shows the page
// it receives at once when the view is visible: a page put into the view while it loads would be
// seen "visible" for a moment by its own scripts, however soon it is hidden again. Here a held page
// is put into the view while the view is briefly hidden, and stays hidden through any later show of
// the view until it is released. Its context menu is the window's own (see PageContextMenu).
class HeldPageView : public QWebEngineView {
    Q_OBJECT

public:
    explicit HeldPageView(QWidget *parent = nullptr);

    // Hides the current page to the engine until releasePage().
    void holdPageHidden();
    // Puts `page` into the view hidden to the engine, without a moment shown, until releasePage().
    void setPageHeldHidden(QWebEnginePage *page);
    // Shows the page to the engine again as the view stands: shown if the view is visible.
    void releasePage();

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_held = false;
};

} // namespace anchortrawler::browser
