#pragma once

#include "pagemodel/PageObjects.h"
#include "pagemodel/ReadTimeout.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWebEnginePage;

namespace anchortrawler::engine {

class PageReadSession;

// Reads a page's record from its renderer, in the bridge's isolated world, in one request that
// waits a bounded time. A page's scripts keep running between two requests, so whatever one run
// asks of the page must come from one record: a session fetches it on the first call that needs
// it and gives the same record to every call until it ends. Only one request waits at a time:
// code run from inside the wait (a timer, a queued call) must not start a second wait nested in
// the first. It knows nothing of widgets, so a program without a window reads its own pages
// with it.
class PageReader : public QObject {
    Q_OBJECT

public:
    // How much of the page one request reads.
    enum class Depth {
        Counts, // the top document's link and frame counts
        Full,   // every document's body tag name, links and frames, recursively
    };

    explicit PageReader(QWebEnginePage *page, QObject *parent = nullptr);
    ~PageReader() override;

    // The page read. Replacing it forgets what the reader knew of the old one (its document, its
    // renderer's end).
    QWebEnginePage *page() const;
    void setPage(QWebEnginePage *page);

    // How long one request waits for the renderer before it fails (pagemodel::kDefaultReadTimeoutMs unless
    // set).
    void setTimeout(int milliseconds);
    int timeout() const;

    // The script of a full read: the window's own (engine::pageReadScript) unless one is set here,
    // for a reader that takes more in (pagescripts::pageReadScript with a LinkReach).
    void setFullReadScript(QString script);

    // Whether the page holds a document: from its first finished load, or from the owner's word
    // that one has been parsed (markDocumentReady). Before that every read gives an empty record.
    bool hasDocument() const;
    void markDocumentReady();

    // Until the returned object is destroyed, every record taken from recordSource() is one
    // record, fetched on the first call that needs it (a failure of that fetch is kept as well).
    // Sessions nest; the innermost one open answers. It must not outlive the reader.
    std::unique_ptr<PageReadSession> beginSession(Depth depth);

    // What late-bound page values read from: the open session's record, or with none open a full
    // read for every call. It holds the reader weakly and fails once the reader is gone.
    pagemodel::PageRecordSource recordSource();

    // One request now, whether or not a session is open. Throws automation::AutomationError when
    // the page does not answer in time, its renderer has ended, another request is still waiting
    // or the answer cannot be read.
    std::shared_ptr<const pagemodel::PageRecord> read(Depth depth);

    // A request is waiting or a session is open.
    bool isBusy() const;

signals:
    // The page holds a new document (a load finished, or the owner marked one ready).
    void documentArrived();
    // The renderer answered a request, possibly one that had given up waiting.
    void answered();
    // A request gave up waiting for the renderer.
    void timedOut();
    // The reader has just become free: the last session ended or the wait of a request ended with
    // none open.
    void idle();

private:
    friend class PageReadSession;

    struct Session {
        std::uint64_t id;
        Depth depth;
        std::shared_ptr<const pagemodel::PageRecord> record;
        std::string failure;
        bool failed = false;
    };

    std::shared_ptr<const pagemodel::PageRecord> recordForCall();
    Session *findSession(std::uint64_t id);
    void endSession(std::uint64_t id);
    void endWait();

    QPointer<QWebEnginePage> m_page;
    QList<QMetaObject::Connection> m_pageConnections;
    int m_timeout = pagemodel::kDefaultReadTimeoutMs;
    QString m_fullReadScript;
    bool m_hasDocument = false;
    bool m_rendererGone = false;
    bool m_waiting = false;
    std::uint64_t m_nextSessionId = 1;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

// An open session of a PageReader; destroying it ends the session.
class PageReadSession {
public:
    ~PageReadSession();
    PageReadSession(const PageReadSession &) = delete;
    PageReadSession &operator=(const PageReadSession &) = delete;

private:
    friend class PageReader;
    PageReadSession(PageReader &reader, std::uint64_t id);
    QPointer<PageReader> m_reader;
    std::uint64_t m_id;
};

} // namespace anchortrawler::engine
