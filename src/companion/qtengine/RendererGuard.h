#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>

class QWebEnginePage;

namespace anchortrawler::companion {

// Ends a page's renderer: once it holds more memory than the bound (its resident set, looked at in
// /proc a few times a second), or when asked (a page whose time is up and whose renderer does not
// answer). Each page has a renderer of its own, so ending it costs only that page. Qt WebEngine 6.4
// says which process the renderer is (renderProcessPid) but has no way to end it.
class RendererGuard : public QObject {
    Q_OBJECT

public:
    RendererGuard(QWebEnginePage *page, std::uint64_t boundBytes, QObject *parent = nullptr);

    // Ends the renderer now; the page then reports its renderer's end.
    void endRenderer();

signals:
    // The renderer held more than the bound; it is ended right after.
    void boundExceeded();

private:
    void look();

    QPointer<QWebEnginePage> m_page;
    std::uint64_t m_boundBytes;
    QTimer m_timer;
};

} // namespace anchortrawler::companion
