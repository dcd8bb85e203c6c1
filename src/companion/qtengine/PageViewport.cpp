/*
 * Sets the attribute, size and page before show(), so no window reaches a display.
 */
#include "companion/qtengine/PageViewport.h"

namespace anchortrawler::companion {

PageViewport::PageViewport(QWebEnginePage *page, const QSize &size) {
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(size);
    setPage(page);
    show();
}

} // namespace anchortrawler::companion
