#include "companion/qtengine/PageDump.h"

#include "automation/AutomationError.h"
#include "companion/core/PageGathering.h"
#include "companion/qtengine/FrameReportPage.h"
#include "companion/qtengine/FrameTreeReader.h"
#include "companion/qtengine/PageSpares.h"
#include "companion/qtengine/RendererGuard.h"
#include "companion/run/PageFailures.h"
#include "engine/PageScripts.h"
#include "pagemodel/PageRecordDecoder.h"
#include "pagescripts/PageScripts.h"

#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineProfile>
#include <algorithm>
#include <memory>

namespace anchortrawler::companion {

namespace {

QString describeLoadFailure(const QWebEngineLoadingInfo &info) {
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("HTTP status %1").arg(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("TLS error: %1").arg(info.errorString());
    default:
        if (isProxyRefusal(info.errorString()))
            return proxyRefusedFailure();
        return info.errorString().isEmpty() ? QStringLiteral("the page could not be loaded")
                                            : info.errorString();
    }
}

// Past the page's time, what it still answers within this is printed; then its renderer is ended.
constexpr int kLastChanceMs = 1000;
// What the frames' read leaves of the page's last chance, to put the page together.
constexpr int kFrameReadMarginMs = 250;
// How long after a stopped load a download of its own may still be told of: under load, more than
// a fifth of a second.
constexpr int kDownloadNoticeMs = 1000;
// How often a laid-out page is asked whether it has rendered since its load (a frame's time).
constexpr int kRenderedFramesPollMs = 16;

} // namespace

PageDump::PageDump(QString address, const Context &context, QObject *parent)
    : PageJob(std::move(address), parent)
    , m_context(context) {
    m_timeout.setSingleShot(true);
    m_lastChance.setSingleShot(true);
    m_settle.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { timeUp(); });
    connect(&m_lastChance, &QTimer::timeout, this, [this] { lastChanceUp(); });
    connect(&m_settle, &QTimer::timeout, this, [this] { settled(); });
}

PageDump::~PageDump() {
    // The page goes before the profile that the run owns.
    delete m_guard;
    delete m_page;
}

void PageDump::start() {
    // As the window's address field takes it: a bare host name becomes an address.
    const QUrl target = QUrl::fromUserInput(address());
    if (target.isEmpty() || !target.isValid()) {
        fail(QStringLiteral("not an address"));
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    m_page = m_context.pages.take();
    m_guard =
        new RendererGuard(m_page, static_cast<std::uint64_t>(m_context.options.maxMemoryMegabytes) << 20);
    connect(m_guard, &RendererGuard::boundExceeded, this,
            [this] { fail(memoryBoundFailure(m_context.options.maxMemoryMegabytes)); });
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { rendererEnded(); });
    // Where the top frame's navigations went: a download of one of these, while the page has no
    // document of its own, took the place of the page.
    connect(m_page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest &request) {
        if (request.isMainFrame())
            m_topNavigations << request.url().adjusted(QUrl::RemoveFragment);
    });
    // The profile cancels every download. A download is never asked for its page: that page may be
    // gone, and QWebEngineDownloadRequest::page() then reads freed memory.
    connect(m_context.profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                downloadRequested(download->url(), download->mimeType());
            });
    m_topNavigations << target.adjusted(QUrl::RemoveFragment);
    m_timeout.start(m_context.options.timeoutMilliseconds);
    m_lastChance.start(m_context.options.timeoutMilliseconds + kLastChanceMs);
    m_page->load(target);
}

void PageDump::loadingChanged(const QWebEngineLoadingInfo &info) {
    // Only the top page's own load reports here; it ends once its frames have ended theirs.
    if (m_readRequested || m_finished)
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // Qt WebEngine 6.4 gives no response headers, so no Retry-After.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            failForStatus(info.errorCode());
        else
            fail(describeLoadFailure(info));
        finish();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // The page's own document stays when a navigation of its own became a download.
        if (hasOwnDocument())
            break;
        // A navigation that became a download stops before the profile hears of the download.
        QTimer::singleShot(kDownloadNoticeMs, this, [this] {
            fail(QStringLiteral("the load was stopped"));
            finish();
        });
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    }
    if (m_context.options.settleMilliseconds > 0)
        m_settle.start(m_context.options.settleMilliseconds);
    else
        settled();
}

void PageDump::settled() {
    if (m_context.options.layout)
        awaitRenderedFrames();
    else
        requestRead();
}

void PageDump::awaitRenderedFrames() {
    // The engine cannot wait on the script's promise: the world is asked until it says so.
    QPointer<PageDump> self(this);
    m_page->runJavaScript(engine::scriptText(pagescripts::renderedFramesScript()), engine::kBridgeWorldId,
                          [self](const QVariant &) {
                              if (self && !self->m_finished && !self->m_readRequested)
                                  self->pollRenderedFrames();
                          });
}

void PageDump::pollRenderedFrames() {
    QPointer<PageDump> self(this);
    m_page->runJavaScript(engine::scriptText(pagescripts::renderedFramesSeenScript()), engine::kBridgeWorldId,
                          [self](const QVariant &seen) {
                              if (!self || self->m_finished || self->m_readRequested)
                                  return;
                              if (seen.toBool())
                                  return self->requestRead();
                              QTimer::singleShot(kRenderedFramesPollMs, self, [self] {
                                  if (self && !self->m_finished && !self->m_readRequested)
                                      self->pollRenderedFrames();
                              });
                          });
}

void PageDump::downloadRequested(const QUrl &url, const QString &mediaType) {
    // Once the page has a document of its own, a download it starts is refused and the page read as
    // it is.
    if (m_finished || hasOwnDocument() || !m_topNavigations.contains(url.adjusted(QUrl::RemoveFragment)))
        return;
    failAsDownload(mediaType);
    finish();
}

bool PageDump::hasOwnDocument() const {
    // A navigation shows its address at once and takes it back when it became a download.
    return !m_page->url().isEmpty();
}

void PageDump::timeUp() {
    if (m_finished)
        return;
    fail(timedOutFailure(m_context.options.timeoutMilliseconds));
    // What has been parsed so far is read as it is: the page holds a document even though its
    // load never finished. A read already under way goes on.
    m_page->triggerAction(QWebEnginePage::Stop);
    requestRead();
}

void PageDump::lastChanceUp() {
    if (m_finished)
        return;
    fail(timedOutFailure(m_context.options.timeoutMilliseconds));
    // A renderer that has not answered by now is stuck (a script that never ends): it goes, and
    // its page with what it gave.
    m_guard->endRenderer();
    finish();
}

void PageDump::rendererEnded() {
    if (m_finished)
        return;
    fail(QStringLiteral("the page's renderer ended"));
    finish();
}

void PageDump::requestRead() {
    if (m_readRequested || m_finished)
        return;
    m_readRequested = true;
    m_settle.stop();
    // A page that loaded in time is not failed for a slow read; its last chance still holds.
    m_timeout.stop();
    if (m_context.options.frames == FrameMode::AllFrames)
        readAllFrames(true);
    else
        readWindowsWay();
}

void PageDump::readWindowsWay() {
    // The record is fetched without waiting in an event loop of its own, so that pages read at
    // once and a page that does not answer holds up none of the others.
    QPointer<PageDump> self(this);
    const pagescripts::LinkReach reach = m_context.options.linkReach();
    const QString script =
        reach.any() ? engine::scriptText(pagescripts::pageReadScript(reach)) : engine::pageReadScript(true);
    m_page->runJavaScript(script, engine::kBridgeWorldId, [self](const QVariant &reply) {
        if (self && !self->m_finished)
            self->gatherWindowsWay(reply);
    });
}

void PageDump::gatherWindowsWay(const QVariant &reply) {
    const DumpOptions &options = m_context.options;
    std::shared_ptr<const pagemodel::PageRecord> record;
    std::string readFailure;
    if (reply.typeId() != QMetaType::QString) {
        readFailure = "The page could not be read";
    } else {
        // The record's links are views into the reply, which it keeps.
        auto text = std::make_shared<const QString>(reply.toString());
        const std::u16string_view json(QStringView(*text).utf16(), static_cast<std::size_t>(text->size()));
        try {
            record = std::make_shared<const pagemodel::PageRecord>(
                pagemodel::decodePageRecord(json, std::move(text)));
        } catch (const pagemodel::PageRecordError &) {
            readFailure = "The page's reply could not be read";
        }
    }
    // A failed read fails the run's first call on the page, as a read in the window does.
    GatheredPage gathered = gatherRecord(
        {options.frames == FrameMode::Frames, options.header, options.linkReach().details},
        [record, readFailure]() -> std::shared_ptr<const pagemodel::PageRecord> {
            if (!record)
                throw automation::AutomationError(readFailure);
            return record;
        },
        [] { return true; }, m_context.formats,
        [this] { return m_page->url().toString(QUrl::FullyEncoded).toStdU16String(); });
    takeGathered(std::move(gathered));

    // The frames' addresses, for JSON, from a read of what the top frame may enter: the documents
    // the walk above could read.
    if (options.frames == FrameMode::Frames && options.format == OutputFormat::Json && failure().isEmpty()) {
        readAllFrames(false);
        return;
    }
    finish();
}

void PageDump::readAllFrames(bool askOthers) {
    auto *reader = new FrameTreeReader(m_page, m_context.secret, this);
    connect(reader, &FrameTreeReader::finished, this, [this, reader, askOthers] {
        reader->deleteLater();
        if (m_finished)
            return;
        if (!reader->failure().isEmpty() && failure().isEmpty())
            fail(reader->failure());
        if (!askOthers) {
            // Only the frames' addresses are wanted here.
            addFrameAddresses(pageResult().links, reader->tree());
            finish();
            return;
        }
        GatheredPage gathered = gatherFrameTree(reader->tree(), m_context.options.header, m_context.formats,
                                                m_page->url().toString(QUrl::FullyEncoded).toStdU16String());
        takeGathered(std::move(gathered));
        finish();
    });
    reader->start(askOthers, frameReadWait());
}

int PageDump::frameReadWait() const {
    // Frames that do not answer are waited for as long as the page's last chance allows, so that
    // the page still goes out with what the others gave, and the missing ones named.
    const int left = m_lastChance.remainingTime();
    return left < 0 ? kFrameReadMarginMs : std::max(kFrameReadMarginMs, left - kFrameReadMarginMs);
}

void PageDump::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    m_lastChance.stop();
    m_settle.stop();
    // Gone before the next page loads: its renderer and its timers have nothing more to do.
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    emit finished();
}

} // namespace anchortrawler::companion
