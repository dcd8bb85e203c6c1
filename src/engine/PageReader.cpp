#include "engine/PageReader.h"

#include "automation/AutomationError.h"
#include "engine/PageScripts.h"
#include "pagemodel/PageRecordDecoder.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <string_view>
#include <utility>

namespace anchortrawler::engine {

namespace {

// What a request in progress learns; the reply callback holds it weakly, so a reply that comes
// after the request gave up finds nothing to write to.
struct PendingReply {
    enum class State { Waiting, Answered, TimedOut, RendererGone };
    State state = State::Waiting;
    QVariant value;
    QPointer<QEventLoop> loop;

    void finish(State outcome) {
        if (state != State::Waiting)
            return;
        state = outcome;
        if (loop)
            loop->quit();
    }
};

} // namespace

PageReader::PageReader(QWebEnginePage *page, QObject *parent)
    : QObject(parent) {
    setPage(page);
}

PageReader::~PageReader() = default;

QWebEnginePage *PageReader::page() const {
    return m_page;
}

void PageReader::setPage(QWebEnginePage *page) {
    for (const auto &connection : m_pageConnections)
        disconnect(connection);
    m_pageConnections.clear();
    m_page = page;
    m_hasDocument = false;
    m_rendererGone = false;
    if (!page)
        return;
    // Pages whose document never reports (an engine error page) still hold a document.
    m_pageConnections << connect(page, &QWebEnginePage::loadFinished, this, [this] {
        m_hasDocument = true;
        emit documentArrived();
    });
    m_pageConnections << connect(page, &QWebEnginePage::loadStarted, this,
                                 [this] { m_rendererGone = false; });
    m_pageConnections << connect(page, &QWebEnginePage::renderProcessTerminated, this,
                                 [this] { m_rendererGone = true; });
}

void PageReader::setTimeout(int milliseconds) {
    m_timeout = std::max(0, milliseconds);
}

void PageReader::setFullReadScript(QString script) {
    m_fullReadScript = std::move(script);
}

int PageReader::timeout() const {
    return m_timeout;
}

bool PageReader::hasDocument() const {
    return m_page && m_hasDocument;
}

void PageReader::markDocumentReady() {
    m_hasDocument = true;
    emit documentArrived();
}

bool PageReader::isBusy() const {
    return m_waiting || !m_sessions.empty();
}

std::unique_ptr<PageReadSession> PageReader::beginSession(Depth depth) {
    const std::uint64_t id = m_nextSessionId++;
    auto session = std::make_unique<Session>();
    session->id = id;
    session->depth = depth;
    m_sessions.push_back(std::move(session));
    return std::unique_ptr<PageReadSession>(new PageReadSession(*this, id));
}

pagemodel::PageRecordSource PageReader::recordSource() {
    QPointer<PageReader> reader(this);
    return [reader]() -> std::shared_ptr<const pagemodel::PageRecord> {
        if (!reader)
            throw automation::AutomationError("The browser no longer exists");
        return reader->recordForCall();
    };
}

PageReader::Session *PageReader::findSession(std::uint64_t id) {
    for (const auto &candidate : m_sessions) {
        if (candidate->id == id)
            return candidate.get();
    }
    return nullptr;
}

std::shared_ptr<const pagemodel::PageRecord> PageReader::recordForCall() {
    if (m_sessions.empty())
        return read(Depth::Full);

    // Looked up again after the wait: sessions opened and ended meanwhile move the others about.
    Session *session = m_sessions.back().get();
    if (session->record)
        return session->record;
    if (session->failed)
        throw automation::AutomationError(session->failure);
    const std::uint64_t id = session->id;
    QPointer<PageReader> alive(this);
    try {
        auto record = read(session->depth);
        if (Session *current = alive ? findSession(id) : nullptr)
            current->record = record;
        return record;
    } catch (const automation::AutomationError &error) {
        if (Session *current = alive ? findSession(id) : nullptr) {
            current->failed = true;
            current->failure = error.what();
        }
        throw;
    }
}

std::shared_ptr<const pagemodel::PageRecord> PageReader::read(Depth depth) {
    if (!hasDocument())
        return std::make_shared<const pagemodel::PageRecord>();
    if (m_rendererGone)
        throw automation::AutomationError("The page's renderer process has ended");
    if (m_waiting)
        throw automation::AutomationError("Another read of the page is still waiting for its reply");

    m_waiting = true;
    // Whatever ran in the wait may have destroyed the reader; nothing of it is touched then.
    QPointer<PageReader> reader(this);
    struct WaitingFlag {
        QPointer<PageReader> reader;
        ~WaitingFlag() {
            if (reader)
                reader->endWait();
        }
    } waitingFlag{reader};

    QEventLoop loop;
    auto reply = std::make_shared<PendingReply>();
    reply->loop = &loop;
    std::weak_ptr<PendingReply> weakReply = reply;

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop,
                     [reply] { reply->finish(PendingReply::State::TimedOut); });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, &loop,
                     [reply] { reply->finish(PendingReply::State::RendererGone); });

    const bool full = depth == Depth::Full;
    m_page->runJavaScript(full && !m_fullReadScript.isEmpty() ? m_fullReadScript : pageReadScript(full),
                          kBridgeWorldId, [weakReply, reader](const QVariant &value) {
                              if (reader)
                                  emit reader->answered();
                              if (auto pending = weakReply.lock()) {
                                  pending->value = value;
                                  pending->finish(PendingReply::State::Answered);
                              }
                          });
    if (reply->state == PendingReply::State::Waiting) {
        timer.start(m_timeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!reader)
            throw automation::AutomationError("The browser no longer exists");
    }

    switch (reply->state) {
    case PendingReply::State::Answered:
        break;
    case PendingReply::State::TimedOut:
    case PendingReply::State::Waiting:
        emit timedOut();
        throw automation::AutomationError("The page did not answer in time");
    case PendingReply::State::RendererGone:
        throw automation::AutomationError("The page's renderer process has ended");
    }
    if (reply->value.typeId() != QMetaType::QString)
        throw automation::AutomationError("The page could not be read");
    // Neither copied nor let go: the reply of a big page is megabytes, and the record's links are
    // views into it.
    auto text = std::make_shared<const QString>(reply->value.toString());
    reply->value.clear();
    const std::u16string_view json(QStringView(*text).utf16(), static_cast<std::size_t>(text->size()));
    return std::make_shared<const pagemodel::PageRecord>(pagemodel::decodePageRecord(json, std::move(text)));
}

void PageReader::endWait() {
    m_waiting = false;
    if (!isBusy())
        emit idle();
}

void PageReader::endSession(std::uint64_t id) {
    m_sessions.erase(
        std::remove_if(m_sessions.begin(), m_sessions.end(),
                       [id](const std::unique_ptr<Session> &session) { return session->id == id; }),
        m_sessions.end());
    if (!isBusy())
        emit idle();
}

PageReadSession::PageReadSession(PageReader &reader, std::uint64_t id)
    : m_reader(&reader)
    , m_id(id) {}

PageReadSession::~PageReadSession() {
    if (m_reader)
        m_reader->endSession(m_id);
}

} // namespace anchortrawler::engine
