#pragma once

#include <QSize>
#include <QWebEngineView>

namespace anchortrawler::companion {

// The view that gives a page its viewport. Qt WebEngine 6.4 sizes and renders a page only through a
// view: without one the page's document has no viewport to lay out in, no frame is ever produced,
// and no observer is ever told what is on screen. The view is shown, so the engine treats the page
// as a visible tab's, but never on screen (on any display the program may have), and nothing is
// drawn for a person: the page is laid out and rendered as a browser's window of that size shows it.
class PageViewport : public QWebEngineView {
    Q_OBJECT

public:
    PageViewport(QWebEnginePage *page, const QSize &size);
};

} // namespace anchortrawler::companion
