#pragma once

#include <QObject>
#include <QUrl>
#include <cstdint>
#include <functional>

class QWebEnginePage;

namespace anchortrawler::engine {
class PageReader;
}

namespace anchortrawler::browser {

// Keeps the page that a PageReader reads usable when its renderer fails, so that one bad page
// does not leave the browser unable to load the next. A renderer that has ended (crashed or
// killed) leaves a page that can never report a document again: Qt WebEngine 6.4 does not give the
// profile's scripts to the renderer it starts for such a page, so a fresh page takes its place.
// A renderer stuck in a script loop never lets a navigation of its site commit: it is ended, and
// the load follows on the fresh page. Stuck means a read gave up waiting and no reply has come
// since, or a load's probe got no answer and no document within the read timeout.
class RendererWatchdog : public QObject {
    Q_OBJECT

public:
    // Makes the page that takes an ended page's place. The watchdog hands it to the reader and then
    // deletes the ended page.
    using PageFactory = std::function<QWebEnginePage *()>;

    RendererWatchdog(engine::PageReader &reader, PageFactory makePage, QObject *parent = nullptr);
    ~RendererWatchdog() override;

    // Loads the address into the reader's page, ending its renderer first when it is known to be
    // stuck, and watches the navigation for a renderer that gets stuck before it answers.
    void load(const QUrl &target);

    // Hands the reader `fresh`, a page (with a renderer of its own) whose navigation has committed,
    // and deletes the page it replaces, whose renderer goes with it (ended first when it is known to
    // be stuck). Must not be called while the reader is busy: a waiting read would lose its page.
    void adoptPage(QWebEnginePage *fresh);

signals:
    // A load of the page is about to start.
    void loadStarting();

private:
    void watchPage();
    void rendererEnded();
    void replacePage();
    bool endStuckRenderer(qint64 pid, const QUrl &then);
    void watchNavigation(const QUrl &target);
    void startLoad(const QUrl &target);

    engine::PageReader &m_reader;
    PageFactory m_makePage;
    QMetaObject::Connection m_endConnection;
    bool m_unresponsive = false;
    QUrl m_loadAfterRendererEnds;
    std::uint64_t m_navigationGeneration = 0;
    int m_documentsSinceNavigation = 0;
};

} // namespace anchortrawler::browser
