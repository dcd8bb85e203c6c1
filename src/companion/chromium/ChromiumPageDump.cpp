#include "companion/chromium/ChromiumPageDump.h"

#include "companion/chromium/ChromiumEngine.h"
#include "companion/chromium/ClosedShadowRoots.h"
#include "companion/chromium/DevToolsClient.h"
#include "companion/chromium/FrameSelfReads.h"
#include "companion/chromium/PageScroller.h"
#include "companion/chromium/ProtocolCookies.h"
#include "companion/chromium/SnapshotRead.h"
#include "companion/core/PageGathering.h"
#include "companion/run/PageFailures.h"
#include "pagemodel/PageRecordDecoder.h"
#include "pagemodel/ReadTimeout.h"

#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace anchortrawler::companion::chromium {

namespace {

std::u16string_view viewOf(const QString &text) {
    return {QStringView(text).utf16(), static_cast<std::size_t>(text.size())};
}

// The engine's network errors are said as the Qt engine says them: a certificate's as a TLS error,
// a navigation the engine gave up as a stopped load.
QString describeNavigationError(const QString &errorText) {
    if (errorText.contains(QLatin1String("ERR_CERT_")) || errorText.contains(QLatin1String("ERR_SSL_")))
        return QStringLiteral("TLS error: %1").arg(errorText);
    if (errorText.endsWith(QLatin1String("ERR_ABORTED")))
        return QStringLiteral("the load was stopped");
    if (isProxyRefusal(errorText))
        return proxyRefusedFailure();
    return errorText;
}

// Past the page's time, what it still answers within this is printed; then its renderer is ended.
constexpr int kLastChanceMs = 1000;
// What the frames' read leaves of the page's last chance, to put the page together.
constexpr int kFrameReadMarginMs = 250;
// How long the page's freeze waits for a renderer process of its frames to watch for it.
constexpr int kProcessWaitMs = 1000;

// "text/html; charset=utf-8" -> "text/html".
QString headerOf(const QJsonArray &headers, QLatin1String name) {
    for (const QJsonValue &header : headers) {
        const QJsonObject pair = header.toObject();
        if (pair.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.value(QStringLiteral("value")).toString();
    }
    return {};
}

QString mediaTypeOf(const QJsonArray &headers) {
    return headerOf(headers, QLatin1String("content-type"))
        .section(QLatin1Char(';'), 0, 0)
        .trimmed()
        .toLower();
}

} // namespace

ChromiumPageDump::ChromiumPageDump(QString address, const Context &context, QObject *parent)
    : PageJob(std::move(address), parent)
    , m_context(context)
    , m_worldName(QStringLiteral("anchortrawler-") + context.secret) {
    m_timeout.setSingleShot(true);
    m_lastChance.setSingleShot(true);
    m_settle.setSingleShot(true);
    m_readWait.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { timeUp(); });
    connect(&m_lastChance, &QTimer::timeout, this, [this] { lastChanceUp(); });
    connect(&m_settle, &QTimer::timeout, this, [this] { settled(); });
    connect(&m_readWait, &QTimer::timeout, this, [this] {
        if (m_frameRead) {
            // The frames that have not answered are named; a top frame that has not is the page's failure.
            if (!m_frameRead->hasAnswered())
                fail(QStringLiteral("the page did not answer in time"));
            endFrameRead();
            return;
        }
        fail(QStringLiteral("the page did not answer in time"));
        finish();
    });
}

ChromiumPageDump::~ChromiumPageDump() {
    // A page that never began has nothing on the engine, which may not even have a client.
    if (!m_begun)
        return;
    for (const QString &session : std::as_const(m_sessions))
        client().removeEventHandler(session);
    if (!m_browserContext.isEmpty() && client().isOpen())
        client().send(QStringLiteral("Target.disposeBrowserContext"),
                      {{QStringLiteral("browserContextId"), m_browserContext}});
}

DevToolsClient &ChromiumPageDump::client() {
    return m_context.engine.client();
}

void ChromiumPageDump::start() {
    ChromiumEngine &engine = m_context.engine;
    connect(&engine, &ChromiumEngine::ended, this, [this](const QString &reason) { engineEnded(reason); });
    if (engine.isReady())
        return begin();
    if (engine.hasEnded()) {
        QMetaObject::invokeMethod(
            this, [this] { engineEnded(m_context.engine.endReason()); }, Qt::QueuedConnection);
        return;
    }
    connect(&engine, &ChromiumEngine::ready, this, [this] { begin(); });
}

void ChromiumPageDump::begin() {
    if (m_begun || m_finished)
        return;
    m_begun = true;
    const QUrl target = QUrl::fromUserInput(address());
    if (target.isEmpty() || !target.isValid()) {
        fail(QStringLiteral("not an address"));
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    if (const std::optional<ChromiumEngine::SpareTarget> spare = m_context.engine.takeSpare()) {
        m_browserContext = spare->browserContext;
        m_onSpare = true;
        return attach(spare->target);
    }
    createContext();
}

void ChromiumPageDump::createContext() {
    client().send(QStringLiteral("Target.createBrowserContext"), {},
                  whileGoing([](ChromiumPageDump *self, const QJsonObject &result) {
                      self->m_browserContext = result.value(QStringLiteral("browserContextId")).toString();
                      self->createTarget();
                  }));
}

std::function<void(const DevToolsReply &)>
ChromiumPageDump::whileGoing(std::function<void(ChromiumPageDump *page, const QJsonObject &result)> then) {
    QPointer<ChromiumPageDump> self(this);
    return [self, then = std::move(then)](const DevToolsReply &reply) {
        if (!self || self->m_finished)
            return;
        if (!reply.ok()) {
            self->fail(reply.error);
            return self->finish();
        }
        then(self.data(), reply.result);
    };
}

void ChromiumPageDump::createTarget() {
    client().send(QStringLiteral("Target.createTarget"),
                  {{QStringLiteral("url"), QStringLiteral("about:blank")},
                   {QStringLiteral("browserContextId"), m_browserContext}},
                  whileGoing([](ChromiumPageDump *self, const QJsonObject &result) {
                      self->attach(result.value(QStringLiteral("targetId")).toString());
                  }));
}

void ChromiumPageDump::attach(const QString &targetId) {
    m_targetId = targetId;
    client().send(QStringLiteral("Target.attachToTarget"),
                  {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}},
                  whileGoing([](ChromiumPageDump *self, const QJsonObject &result) {
                      const QString session = result.value(QStringLiteral("sessionId")).toString();
                      self->m_session = session;
                      QPointer<ChromiumPageDump> page(self);
                      self->prepareSession(session, [page, session] {
                          // A spare given up meanwhile answers too, for a session no longer the page's.
                          if (page && !page->m_finished && session == page->m_session)
                              page->navigate();
                      });
                  }));
}

bool ChromiumPageDump::frameReadWanted() const {
    const DumpOptions &options = m_context.options;
    return options.frames == FrameMode::AllFrames ||
           (options.frames == FrameMode::Frames && options.format == OutputFormat::Json);
}

void ChromiumPageDump::prepareSession(const QString &session, std::function<void()> prepared) {
    m_sessions.insert(session);
    QPointer<ChromiumPageDump> self(this);
    client().setEventHandler(session, [self, session](const QString &method, const QJsonObject &params) {
        if (self)
            self->sessionEvent(session, method, params);
    });
    // The renderer takes these while the browser process would already start a navigation: the
    // frame goes on (the top one navigates, a child one runs) only once every one has answered, so
    // that the scripts are in place before the frame's first document is created.
    struct Pending {
        int left = 0;
        std::function<void()> then;
    };
    auto pending = std::make_shared<Pending>();
    pending->then = std::move(prepared);
    DevToolsClient &client = this->client();
    auto command = [&client, &session, pending](const QString &method, const QJsonObject &params) {
        ++pending->left;
        client.send(method, params, session, [pending](const DevToolsReply &) {
            if (--pending->left == 0 && pending->then)
                pending->then();
        });
    };
    command(QStringLiteral("Page.enable"), {});
    m_context.identity.prepareSession(command, m_context.engine.userAgent(), session == m_session,
                                      QUrl::fromUserInput(address()));
    command(QStringLiteral("Inspector.enable"), {});
    if (frameReadWanted())
        command(QStringLiteral("Runtime.enable"), {});
    // Chromium 156 does not apply a sheet adopted from an isolated world, so this one runs in the
    // document's own world, before any of the page's scripts: the page sees what it saw on the Qt
    // engine, one adopted sheet that it may replace.
    // Chromium 156 leaves the first document after the blank one rendered unless the script also
    // runs at once where the frame stands (runImmediately), which costs nothing on a blank document.
    const DumpOptions &options = m_context.options;
    if (!options.layout) {
        command(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
                {{QStringLiteral("source"), m_context.scripts.unrendered},
                 {QStringLiteral("runImmediately"), true}});
    } else if (session == m_session) {
        // A page is laid out in the viewport the options give, as a browser's window shows it.
        command(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                {{QStringLiteral("width"), options.viewportWidth},
                 {QStringLiteral("height"), options.viewportHeight},
                 {QStringLiteral("deviceScaleFactor"), 1},
                 {QStringLiteral("mobile"), false}});
    }
    // A page to be scrolled has its requests watched, so that each round waits until the network
    // is quiet; otherwise the top document's request is, so that a response cut short ends the page
    // at once, and no body is kept for the protocol.
    if (options.scrollRounds > 0)
        command(QStringLiteral("Network.enable"), {});
    else if (session == m_session)
        command(QStringLiteral("Network.enable"),
                {{QStringLiteral("maxTotalBufferSize"), 0}, {QStringLiteral("maxResourceBufferSize"), 0}});
    if (frameReadWanted())
        command(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
                {{QStringLiteral("source"),
                  m_context.scripts.frameSelfRead(m_context.secret, m_context.requestKey)},
                 {QStringLiteral("worldName"), m_worldName}});
    // The top document's response is held until its media type is known, so that a download can
    // say what it was.
    if (session == m_session)
        command(QStringLiteral("Fetch.enable"),
                {{QStringLiteral("patterns"),
                  QJsonArray{QJsonObject{{QStringLiteral("resourceType"), QStringLiteral("Document")},
                                         {QStringLiteral("requestStage"), QStringLiteral("Response")}}}}});
    command(QStringLiteral("Target.setAutoAttach"), {{QStringLiteral("autoAttach"), true},
                                                     {QStringLiteral("waitForDebuggerOnStart"), true},
                                                     {QStringLiteral("flatten"), true}});
}

void ChromiumPageDump::navigate() {
    // The page's time is its load's: the context and the target it loads in are the engine's.
    m_timeout.start(m_context.options.timeoutMilliseconds);
    m_navigationSent = true;
    m_lastChance.start(m_context.options.timeoutMilliseconds + kLastChanceMs);
    // Nothing a page downloads is kept.
    client().send(QStringLiteral("Browser.setDownloadBehavior"),
                  {{QStringLiteral("behavior"), QStringLiteral("deny")},
                   {QStringLiteral("browserContextId"), m_browserContext}});
    QPointer<ChromiumPageDump> self(this);
    client().send(QStringLiteral("Page.navigate"),
                  {{QStringLiteral("url"), QUrl::fromUserInput(address()).toString(QUrl::FullyEncoded)}},
                  m_session, [self](const DevToolsReply &reply) {
                      if (!self || self->m_finished || self->m_readRequested)
                          return;
                      if (!reply.ok()) {
                          self->fail(reply.error);
                          return self->finish();
                      }
                      if (reply.result.value(QStringLiteral("isDownload")).toBool()) {
                          self->failAsDownload(self->m_documentType);
                          return self->finish();
                      }
                      const QString errorText = reply.result.value(QStringLiteral("errorText")).toString();
                      if (!errorText.isEmpty()) {
                          self->fail(describeNavigationError(errorText));
                          return self->finish();
                      }
                      self->m_navigated = true;
                      if (!self->m_topResponseFailure.isEmpty())
                          return self->topResponseFailed();
                      if (self->m_loadSeen)
                          self->loaded();
                  });
}

void ChromiumPageDump::sessionEvent(const QString &session, const QString &method,
                                    const QJsonObject &params) {
    if (method == QLatin1String("Fetch.requestPaused"))
        return documentResponse(params);
    if (method == QLatin1String("Page.javascriptDialogOpening"))
        return answerDialog(session, params);
    if (m_finished)
        return;
    if (method.startsWith(QLatin1String("Network."))) {
        if (session == m_session)
            topDocumentNetworkEvent(method, params);
        m_network.take(session, method, params);
        return;
    }
    if (method == QLatin1String("Page.loadEventFired")) {
        if (session != m_session || m_loadSeen)
            return;
        m_loadSeen = true;
        if (m_navigated)
            loaded();
        return;
    }
    if (method == QLatin1String("Runtime.consoleAPICalled")) {
        const QJsonArray args = params.value(QStringLiteral("args")).toArray();
        const QString text =
            args.isEmpty() ? QString() : args.at(0).toObject().value(QStringLiteral("value")).toString();
        if (text.startsWith(m_context.secret))
            takeFrameReport(text.mid(m_context.secret.size()));
        return;
    }
    if (method == QLatin1String("Target.attachedToTarget")) {
        childAttached(params);
        return;
    }
    if (method == QLatin1String("Target.detachedFromTarget")) {
        const QString child = params.value(QStringLiteral("sessionId")).toString();
        client().removeEventHandler(child);
        m_sessions.remove(child);
        m_childFrames.remove(child);
        return;
    }
    if (method == QLatin1String("Inspector.targetCrashed")) {
        if (session != m_session)
            return frameRendererEnded();
        if (m_onSpare && !m_navigationSent)
            return spareEnded();
        // Its renderer was the one ended for memory when that happened just now: each page has
        // a renderer of its own.
        fail(m_context.engine.takeRendererEndedForMemory()
                 ? memoryBoundFailure(m_context.options.maxMemoryMegabytes)
                 : QStringLiteral("the page's renderer ended"));
        finish();
    }
}

void ChromiumPageDump::frameRendererEnded() {
    // A frame in a renderer of its own (one of another site, where the shell isolates sites) is in
    // this page's alone, as no two pages share a browser context: ended for its memory just now, it
    // fails the page as the page's own renderer would. One that ended otherwise leaves the page read
    // without that frame.
    if (!m_context.engine.takeRendererEndedForMemory())
        return;
    fail(memoryBoundFailure(m_context.options.maxMemoryMegabytes));
    finish();
}

void ChromiumPageDump::spareEnded() {
    // The spare's renderer ended while it stood by, before this page began in it (the engine says
    // so as soon as the target is attached, and answers nothing else on it until a navigation): the
    // page begins anew in a context of its own.
    for (const QString &session : std::as_const(m_sessions))
        client().removeEventHandler(session);
    m_sessions.clear();
    client().send(QStringLiteral("Target.disposeBrowserContext"),
                  {{QStringLiteral("browserContextId"), m_browserContext}});
    m_browserContext.clear();
    m_session.clear();
    m_targetId.clear();
    m_onSpare = false;
    createContext();
}

void ChromiumPageDump::documentResponse(const QJsonObject &params) {
    if (params.value(QStringLiteral("frameId")).toString() == m_targetId) {
        const int status = params.value(QStringLiteral("responseStatusCode")).toInt();
        const QJsonArray headers = params.value(QStringLiteral("responseHeaders")).toArray();
        if (status < 300 || status >= 400)
            m_documentType = mediaTypeOf(headers);
        m_retryAfter = headerOf(headers, QLatin1String("retry-after"));
    }
    // Every held response goes on, whatever became of the page.
    client().send(QStringLiteral("Fetch.continueResponse"),
                  {{QStringLiteral("requestId"), params.value(QStringLiteral("requestId")).toString()}},
                  m_session, {});
}

void ChromiumPageDump::answerDialog(const QString &session, const QJsonObject &params) {
    // A dialog holds its frame's renderer until it is answered, so every one is answered at once,
    // whatever became of the page, as a person who cancels would: an alert dismissed, a confirm
    // answered no, a prompt null. A page that asks before it is left is always left.
    const bool leave = params.value(QStringLiteral("type")).toString() == QLatin1String("beforeunload");
    client().send(QStringLiteral("Page.handleJavaScriptDialog"), {{QStringLiteral("accept"), leave}}, session,
                  {});
}

void ChromiumPageDump::childAttached(const QJsonObject &params) {
    const QString child = params.value(QStringLiteral("sessionId")).toString();
    const QString type =
        params.value(QStringLiteral("targetInfo")).toObject().value(QStringLiteral("type")).toString();
    if (type == QLatin1String("iframe")) {
        // A frame's target is named by its frame's id.
        m_childFrames.insert(child, params.value(QStringLiteral("targetInfo"))
                                        .toObject()
                                        .value(QStringLiteral("targetId"))
                                        .toString());
        DevToolsClient &client = this->client();
        prepareSession(child, [&client, child] {
            client.send(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, child, {});
        });
        return;
    }
    // Workers and whatever else starts beside the page run on as they would; they hold no links.
    client().send(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, child, {});
    client().send(QStringLiteral("Target.detachFromTarget"), {{QStringLiteral("sessionId"), child}},
                  m_session, {});
}

void ChromiumPageDump::topDocumentNetworkEvent(const QString &method, const QJsonObject &params) {
    const QString request = params.value(QStringLiteral("requestId")).toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        // The navigation's own request; a redirect goes on under the same id.
        if (m_topRequest.isEmpty() &&
            params.value(QStringLiteral("type")).toString() == QLatin1String("Document") &&
            params.value(QStringLiteral("frameId")).toString() == m_targetId)
            m_topRequest = request;
        return;
    }
    // A download, or a navigation that took its place, is cancelled: the navigation's reply tells.
    if (method != QLatin1String("Network.loadingFailed") || request.isEmpty() || request != m_topRequest ||
        params.value(QStringLiteral("canceled")).toBool())
        return;
    m_topResponseFailure = describeNavigationError(params.value(QStringLiteral("errorText")).toString());
    // Before the document came, the navigation's reply says the same.
    if (m_navigated)
        topResponseFailed();
}

void ChromiumPageDump::topResponseFailed() {
    if (m_readRequested || m_finished)
        return;
    // The document's load event never comes; what was parsed before the failure is read as it is,
    // as when the page's time is up.
    fail(m_topResponseFailure);
    client().send(QStringLiteral("Page.stopLoading"), {}, m_session, {});
    requestRead();
}

void ChromiumPageDump::loaded() {
    if (m_readRequested || m_finished)
        return;
    if (m_context.options.settleMilliseconds > 0)
        m_settle.start(m_context.options.settleMilliseconds);
    else
        settled();
}

void ChromiumPageDump::settled() {
    if (m_context.options.scrollRounds > 0)
        scroll();
    else if (m_context.options.layout)
        awaitRenderedFrames();
    else
        requestRead();
}

void ChromiumPageDump::awaitRenderedFrames() {
    QPointer<ChromiumPageDump> self(this);
    auto readNow = [self](const DevToolsReply &) {
        if (self && !self->m_finished)
            self->requestRead();
    };
    client().send(QStringLiteral("Page.createIsolatedWorld"),
                  {{QStringLiteral("frameId"), m_targetId}, {QStringLiteral("worldName"), m_worldName}},
                  m_session, [self, readNow](const DevToolsReply &reply) {
                      if (!self || self->m_finished || self->m_readRequested)
                          return;
                      if (!reply.ok())
                          return self->requestRead();
                      self->client().send(
                          QStringLiteral("Runtime.evaluate"),
                          {{QStringLiteral("expression"), self->m_context.scripts.renderedFrames},
                           {QStringLiteral("contextId"),
                            reply.result.value(QStringLiteral("executionContextId")).toInt()},
                           {QStringLiteral("awaitPromise"), true},
                           {QStringLiteral("silent"), true}},
                          self->m_session, readNow);
                  });
}

void ChromiumPageDump::scroll() {
    if (m_scrolling || m_readRequested || m_finished)
        return;
    m_scrolling = true;
    QPointer<ChromiumPageDump> self(this);
    client().send(QStringLiteral("Page.createIsolatedWorld"),
                  {{QStringLiteral("frameId"), m_targetId}, {QStringLiteral("worldName"), m_worldName}},
                  m_session, [self](const DevToolsReply &reply) {
                      if (!self || self->m_finished || self->m_readRequested)
                          return;
                      if (!reply.ok())
                          return self->requestRead();
                      self->m_scroller =
                          new PageScroller(self->client(), self->m_session,
                                           reply.result.value(QStringLiteral("executionContextId")).toInt(),
                                           self->m_context.scripts.reachableLinkCount,
                                           self->m_context.options.scrollRounds, self->m_network, self);
                      self->m_scroller->start([self] {
                          if (self)
                              self->requestRead();
                      });
                  });
}

void ChromiumPageDump::timeUp() {
    if (m_finished)
        return;
    // A list that is still growing when the time is up is read with what it holds: no failure.
    if (m_scrolling && !m_readRequested) {
        if (m_scroller)
            m_scroller->stop();
        else
            requestRead();
        return;
    }
    fail(timedOutFailure(m_context.options.timeoutMilliseconds));
    if (m_session.isEmpty())
        return finish();
    // A script that has not ended by now (a loop) is stopped, from the renderer's IO thread, so that
    // what has been parsed so far can be read as it is.
    client().send(QStringLiteral("Runtime.terminateExecution"), {}, m_session, {});
    client().send(QStringLiteral("Page.stopLoading"), {}, m_session, {});
    requestRead();
}

void ChromiumPageDump::lastChanceUp() {
    if (m_finished)
        return;
    fail(timedOutFailure(m_context.options.timeoutMilliseconds));
    // A renderer that has not answered by now is stuck; it is ended from its IO thread, which
    // answers even while a script never ends, and the page goes with what it gave.
    if (!m_session.isEmpty())
        client().send(QStringLiteral("Page.crash"), {}, m_session, {});
    finish();
}

void ChromiumPageDump::requestRead() {
    if (m_readRequested || m_finished)
        return;
    m_readRequested = true;
    m_settle.stop();
    m_timeout.stop();
    m_readWait.start(readTimeout());
    // The world of the read is the one the document scripts ran in: one world per name and frame.
    client().send(QStringLiteral("Page.createIsolatedWorld"),
                  {{QStringLiteral("frameId"), m_targetId}, {QStringLiteral("worldName"), m_worldName}},
                  m_session, whileGoing([](ChromiumPageDump *self, const QJsonObject &result) {
                      self->readIn(result.value(QStringLiteral("executionContextId")).toInt());
                  }));
}

void ChromiumPageDump::readIn(int contextId) {
    const DumpOptions &options = m_context.options;
    if (options.shadowTrees && options.frames == FrameMode::AllFrames)
        return readFramesHeld(contextId);
    if (options.frames == FrameMode::AllFrames)
        return readFrameTree(contextId, true);
    if (!options.shadowTrees)
        return readWindowsWay(contextId, {});
    QPointer<ChromiumPageDump> self(this);
    findClosedRoots(contextId, [self, contextId](ClosedShadowRoots *, const QStringList &roots) {
        if (self && !self->m_finished)
            self->readWindowsWay(contextId, roots);
    });
}

void ChromiumPageDump::thaw() {
    if (!std::exchange(m_frozen, false))
        return;
    client().send(QStringLiteral("Page.setWebLifecycleState"),
                  {{QStringLiteral("state"), QStringLiteral("active")}}, m_session, {});
}

void ChromiumPageDump::findClosedRoots(int contextId, const RootsFound &found) {
    // With every frame read, each frame of another process reads itself there: its closed roots are
    // found in its own session and left with it beforehand.
    const bool allFrames = m_context.options.frames == FrameMode::AllFrames;
    const ClosedShadowRoots::Scripts scripts{
        m_worldName, m_context.scripts.reachableLinkCount, m_context.scripts.lightLinkCount,
        m_context.scripts.keepClosedRoots(m_context.secret), m_context.scripts.searchedTags};
    QList<ClosedShadowRoots *> finders{new ClosedShadowRoots(client(), {m_session, m_targetId, contextId},
                                                             scripts, ClosedShadowRoots::Handover::Arguments,
                                                             allFrames, this)};
    if (allFrames)
        for (auto it = m_childFrames.cbegin(); it != m_childFrames.cend(); ++it)
            finders << new ClosedShadowRoots(client(), {it.key(), it.value()}, scripts,
                                             ClosedShadowRoots::Handover::Kept, true, this);
    m_closedRoots << finders;
    // The search, the pierce and the reads are steps of their own, with the page's tasks between
    // them: the page is frozen (as a page in the background may be) from before the first step to
    // the last frame's read, so that no tree it adds meanwhile keeps its links out. Chromium 156
    // freezes the page's frames in every process and runs the isolated world's evaluations in a
    // frozen page (but delivers no message there). Each process watches for the freeze before it;
    // one that does not answer soon (a renderer stuck in a script answers nothing) is not waited for.
    struct Freeze {
        int toPrepare = 0;
        bool topPrepared = false;
        bool waitedEnough = false;
        bool sent = false;
        bool done = false;
        QList<ClosedShadowRoots *> prepared; // to start once the page is frozen
    };
    auto freeze = std::make_shared<Freeze>();
    freeze->toPrepare = static_cast<int>(finders.size());
    QPointer<ChromiumPageDump> self(this);
    // The finders are the page's until it finishes.
    auto startFinder = [self, found](ClosedShadowRoots *finder) {
        finder->start([self, found, finder](const QStringList &roots) {
            if (self && !self->m_finished)
                found(finder, roots);
        });
    };
    auto freezeWhenReady = [self, freeze, startFinder] {
        if (!self || self->m_finished || freeze->sent || !freeze->topPrepared ||
            (freeze->toPrepare > 0 && !freeze->waitedEnough))
            return;
        freeze->sent = true;
        self->m_frozen = true;
        self->client().send(QStringLiteral("Page.setWebLifecycleState"),
                            {{QStringLiteral("state"), QStringLiteral("frozen")}}, self->m_session,
                            [self, freeze, startFinder](const DevToolsReply &) {
                                freeze->done = true;
                                if (!self || self->m_finished)
                                    return;
                                for (ClosedShadowRoots *finder : std::exchange(freeze->prepared, {}))
                                    startFinder(finder);
                            });
    };
    // Every finder answers later (the client answers nothing at once), so none is ready before all have
    // begun.
    for (ClosedShadowRoots *finder : finders)
        finder->prepare(
            [self, freeze, finder, top = finder == finders.first(), startFinder, freezeWhenReady] {
                if (!self || self->m_finished)
                    return;
                --freeze->toPrepare;
                freeze->topPrepared = freeze->topPrepared || top;
                if (freeze->done)
                    return startFinder(finder);
                freeze->prepared << finder;
                freezeWhenReady();
            });
    if (finders.size() > 1)
        QTimer::singleShot(kProcessWaitMs, this, [freeze, freezeWhenReady] {
            freeze->waitedEnough = true;
            freezeWhenReady();
        });
}

void ChromiumPageDump::readWindowsWay(int contextId, const QStringList &closedRoots) {
    auto *read = new SnapshotRead(client(), m_session, contextId, this);
    QPointer<ChromiumPageDump> self(this);
    // The top finder is the first; it says whether the page's shadow trees hold any link at all.
    const bool outsideShadowTrees =
        !m_closedRoots.isEmpty() && m_closedRoots.first()->shadowTreesHoldNoLinks();
    const QString &script = outsideShadowTrees      ? m_context.scripts.pageReadOutsideShadowTrees
                            : closedRoots.isEmpty() ? m_context.scripts.pageRead
                                                    : m_context.scripts.pageReadWithClosedRoots;
    read->start(script, closedRoots, [self, contextId](const SnapshotRead::Result &snapshot) {
        if (!self || self->m_finished)
            return;
        if (!snapshot.error.isEmpty() || !snapshot.hasText) {
            self->fail(snapshot.error.isEmpty() ? QStringLiteral("the page could not be read")
                                                : snapshot.error);
            return self->finish();
        }
        // An error status fails the page as on the Qt engine, where its load fails.
        if (snapshot.httpStatus >= 400 && self->failure().isEmpty()) {
            self->failForStatus(snapshot.httpStatus, self->m_retryAfter);
            return self->finish();
        }
        const DumpOptions &options = self->m_context.options;
        std::shared_ptr<const pagemodel::PageRecord> record;
        try {
            // The record's links are views into the reply, which it keeps.
            auto text = std::make_shared<const QString>(snapshot.text);
            const std::u16string_view json = viewOf(*text);
            record = std::make_shared<const pagemodel::PageRecord>(
                pagemodel::decodePageRecord(json, std::move(text)));
        } catch (const pagemodel::PageRecordError &) {
            self->fail(QStringLiteral("the page's reply could not be read"));
            return self->finish();
        }
        GatheredPage gathered = gatherRecord(
            {options.frames == FrameMode::Frames, options.header, options.linkReach().details},
            [record] { return record; }, [] { return true; }, self->m_context.formats,
            [&snapshot] { return snapshot.documentUrl.toStdU16String(); });
        self->takeGathered(std::move(gathered));
        if (options.frames == FrameMode::Frames && options.format == OutputFormat::Json &&
            self->failure().isEmpty())
            return self->readFrameTree(contextId, false);
        self->finish();
    });
}

void ChromiumPageDump::beginFrameRead(bool allFrames) {
    m_frameReadAll = allFrames;
    m_frameRead.emplace(QString::number(QRandomGenerator::global()->generate64(), 16).toStdU16String());
    m_readWait.start(frameReadWait());
}

QString ChromiumPageDump::frameReadId() const {
    return QString::fromStdU16String(m_frameRead->readId());
}

void ChromiumPageDump::readFrameTree(int contextId, bool askOthers) {
    beginFrameRead(askOthers);
    readTopFrame(contextId, m_context.scripts.frameTreeRequest(m_context.secret, frameReadId(), askOthers),
                 {});
}

void ChromiumPageDump::readFramesHeld(int contextId) {
    m_framesHeld = true;
    beginFrameRead(true);
    QPointer<ChromiumPageDump> self(this);
    findClosedRoots(contextId, [self, contextId](ClosedShadowRoots *finder, const QStringList &roots) {
        if (!self->m_frameRead)
            return;
        // A process whose shadow trees hold no link at all has its documents read as without them.
        const bool lightOnly = finder->shadowTreesHoldNoLinks();
        const ReadScripts &scripts = self->m_context.scripts;
        if (finder->session() == self->m_session)
            self->readTopFrame(contextId,
                               scripts.frameTreeRequestWithClosedRoots(self->m_context.secret,
                                                                       self->frameReadId(), lightOnly),
                               roots);
        self->readFramesOf(finder->session(), lightOnly);
    });
    // One for each process's finder; each process's frames are read once its closed roots are found.
    m_selfReadsLeft = static_cast<int>(m_closedRoots.size());
}

void ChromiumPageDump::readFramesOf(const QString &session, bool lightOnly) {
    auto *reads = new FrameSelfReads(client(), session, m_worldName,
                                     session == m_session ? m_targetId : QString(), this);
    QPointer<ChromiumPageDump> self(this);
    reads->start(
        m_context.scripts.frameSelfReadRequest(m_context.secret, frameReadId(), lightOnly),
        [self](const QString &report) {
            if (self && !self->m_finished)
                self->takeFrameReport(report);
        },
        [self, reads] {
            reads->deleteLater();
            if (!self || self->m_finished || --self->m_selfReadsLeft > 0)
                return;
            if (self->m_frameRead && self->m_frameRead->hasAnswered())
                self->endFrameRead();
        });
}

bool ChromiumPageDump::frameReportsDue() const {
    // Frames asked by a message report when they have read themselves; frames the bridge asks answer it.
    if (m_framesHeld)
        return m_selfReadsLeft > 0;
    return m_frameReadAll;
}

void ChromiumPageDump::readTopFrame(int contextId, const QString &request, const QStringList &closedRoots) {
    auto *read = new SnapshotRead(client(), m_session, contextId, this);
    QPointer<ChromiumPageDump> self(this);
    read->start(request, closedRoots, [self, read](const SnapshotRead::Result &snapshot) {
        read->deleteLater();
        if (!self || self->m_finished || !self->m_frameRead)
            return;
        // Frames that a message asks to read themselves do so only once the page runs again.
        if (!self->m_framesHeld)
            self->thaw();
        if (!snapshot.error.isEmpty()) {
            self->fail(snapshot.error);
            return self->finish();
        }
        if (self->m_frameReadAll && snapshot.httpStatus >= 400 && self->failure().isEmpty()) {
            self->failForStatus(snapshot.httpStatus, self->m_retryAfter);
            return self->finish();
        }
        if (self->m_frameReadAll)
            self->pageResult().page = snapshot.documentUrl.toStdU16String();
        const auto answer =
            snapshot.hasText ? std::optional<std::u16string_view>(viewOf(snapshot.text)) : std::nullopt;
        switch (self->m_frameRead->takeAnswer(answer)) {
        case FrameTreeRead::Progress::Waiting:
            // A page that has failed already is read as far as it answered at once; so is one whose
            // frames have nothing more to report.
            if (self->failure().isEmpty() && self->frameReportsDue())
                return;
            break;
        case FrameTreeRead::Progress::Garbled:
            self->fail(QStringLiteral("the page's reply could not be read"));
            break;
        case FrameTreeRead::Progress::Done:
            break;
        }
        self->endFrameRead();
    });
}

void ChromiumPageDump::takeFrameReport(const QString &report) {
    if (!m_frameRead)
        return;
    if (m_frameRead->takeReport(viewOf(report)) == FrameTreeRead::Progress::Done)
        endFrameRead();
}

void ChromiumPageDump::endFrameRead() {
    m_readWait.stop();
    thaw();
    const FrameTreeRead read = std::move(*m_frameRead);
    m_frameRead.reset();
    if (!m_frameReadAll) {
        addFrameAddresses(pageResult().links, read.tree());
        return finish();
    }
    GatheredPage gathered = gatherFrameTree(read.tree(), m_context.options.header, m_context.formats,
                                            std::move(pageResult().page));
    takeGathered(std::move(gathered));
    finish();
}

int ChromiumPageDump::frameReadWait() const {
    // As on the Qt engine: frames that do not answer are waited for as long as the page's last
    // chance allows, so that the page still goes out with what the others gave.
    const int left = m_lastChance.remainingTime();
    return left < 0 ? readTimeout() : std::max(kFrameReadMarginMs, left - kFrameReadMarginMs);
}

int ChromiumPageDump::readTimeout() const {
    // As on the Qt engine: at least the reader's default, past the page's own time if need be.
    return std::max(pagemodel::kDefaultReadTimeoutMs, m_context.options.timeoutMilliseconds);
}

void ChromiumPageDump::engineEnded(const QString &reason) {
    if (m_finished)
        return;
    fail((m_begun ? QStringLiteral("the engine ended (%1)")
                  : QStringLiteral("the engine could not be started (%1)"))
             .arg(reason));
    m_browserContext.clear();
    finish();
}

void ChromiumPageDump::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    m_lastChance.stop();
    m_settle.stop();
    m_readWait.stop();
    // The closed roots' objects and the DOM domain's bound nodes are let go of while the engine is known
    // alive.
    qDeleteAll(std::exchange(m_closedRoots, {}));
    if (m_scroller)
        m_scroller->stop();
    takeCookiesAndEnd();
}

void ChromiumPageDump::takeCookiesAndEnd() {
    if (m_context.options.cookieJar.isEmpty() || m_browserContext.isEmpty() || !m_context.engine.isReady()) {
        emit finished();
        return;
    }
    QPointer<ChromiumPageDump> self(this);
    client().send(
        QStringLiteral("Storage.getCookies"), {{QStringLiteral("browserContextId"), m_browserContext}},
        [self](const DevToolsReply &reply) {
            if (!self)
                return;
            if (reply.ok())
                self->takeCookies(cookiesOfProtocol(reply.result.value(QStringLiteral("cookies")).toArray()));
            emit self->finished();
        });
}

} // namespace anchortrawler::companion::chromium
