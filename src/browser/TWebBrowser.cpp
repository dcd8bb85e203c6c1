#include "browser/TWebBrowser.h"

#include "automation/AutomationError.h"
#include "browser/PageScripts.h"
#include "browser/SilentWebPage.h"
#include "pagemodel/PageObjects.h"
#include "pagemodel/PageRecordDecoder.h"

#include <QEventLoop>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <string_view>
#include <vector>

namespace anchortrawler::browser {

namespace {

constexpr int kRendererEndGraceMs = 2000;
// Not zero: a zero timeout is turned into a posted event.
constexpr int kDeliveryDelayMs = 1;

QString randomToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

// What a read in progress learns; the reply callback holds it weakly, so a reply that comes after
// the read gave up finds nothing to write to.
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

class TWebBrowser::Private {
public:
    struct Session {
        std::uint64_t id;
        ReadDepth depth;
        std::shared_ptr<const pagemodel::PageRecord> record;
        std::string failure;
        bool failed = false;
    };

    explicit Private(TWebBrowser &owner);
    ~Private();

    pagemodel::PageRecordSource recordSource();
    std::shared_ptr<const pagemodel::PageRecord> recordForCall();
    std::shared_ptr<const pagemodel::PageRecord> fetch(ReadDepth depth);

    void placeView();
    void hideArrivingPage();
    void showArrivedPage();
    void documentReported();
    void rendererEnded();
    void createPage();
    void replacePage();
    void load(const QUrl &target);
    bool endStuckRenderer(qint64 pid, const QUrl &then);
    void watchNavigation(const QUrl &target);
    void scheduleDelivery();
    void deliverOne();
    bool holdingNotifications() const { return m_reading || !m_sessions.empty(); }
    void endSession(std::uint64_t id);

    TWebBrowser &q;
    QString m_token;
    bool m_silent = false;
    QWebEngineProfile *m_profile = nullptr;
    SilentWebPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    int m_readTimeout = 5000;
    int m_collapsedViewWidth = 0;
    int m_shownWidth = 0;
    bool m_hiddenWhileArriving = false;
    bool m_hasDocument = false;
    bool m_rendererGone = false;
    bool m_reading = false;
    // A read gave up waiting and no reply has come since: the page's thread is stuck.
    bool m_unresponsive = false;
    QUrl m_loadAfterRendererEnds;
    std::uint64_t m_navigationGeneration = 0;
    int m_documentsSinceNavigation = 0;
    int m_heldNotifications = 0;
    bool m_deliveryScheduled = false;
    std::uint64_t m_nextSessionId = 1;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

TWebBrowser::Private::Private(TWebBrowser &owner)
    : q(owner)
    , m_token(randomToken()) {
    // No storage name: an off-the-record profile, so nothing of a visit persists.
    m_profile = new QWebEngineProfile(&q);
    QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, &q,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });

    // DOM ready rather than commit: a report then means the document is parsed, so the counts read
    // in response reflect the whole page rather than an empty document just committed. On the
    // profile, which is this browser's alone, rather than the page: in this engine a page's scripts
    // do not reliably reach the frames of its main renderer once other sites' frames have processes
    // of their own.
    QWebEngineScript report;
    report.setName(QStringLiteral("anchortrawler-document-report"));
    report.setSourceCode(documentReportScript(m_token));
    report.setInjectionPoint(QWebEngineScript::DocumentReady);
    report.setWorldId(kBridgeWorldId);
    report.setRunsOnSubFrames(true);
    m_profile->scripts()->insert(report);

    // No layout: the view is placed by placeView(), which keeps its width while the control has none.
    m_view = new QWebEngineView(&q);
    placeView();
    createPage();
}

void TWebBrowser::Private::placeView() {
    // The page is laid out at the view's width, and a change of width lays out the whole page again:
    // on a big page that costs the renderer a second or more, during which nothing else (a read
    // included) gets through. So while the control is collapsed the view keeps the width it was
    // last shown at, clipped away by the control; before it was ever shown, the width it is
    // expected to open at.
    if (q.isVisible() && q.width() > 0)
        m_shownWidth = q.width();
    const int width = q.width() > 0 ? q.width() : (m_shownWidth > 0 ? m_shownWidth : m_collapsedViewWidth);
    m_view->setGeometry(0, 0, width, q.height());
    // Opened while its page arrives: the user sees it come in.
    if (q.width() > 0)
        showArrivedPage();
}

void TWebBrowser::Private::hideArrivingPage() {
    // While a page arrives the engine lays the growing document out again at every frame it draws;
    // on a big page those layouts together cost more than the load itself. A browser without width
    // shows nothing of it, so until its document is ready the page is hidden to the engine, which
    // then draws no frames, and is laid out once when it is shown again.
    if (q.width() > 0 || !m_page->isVisible())
        return;
    m_page->setVisible(false);
    m_hiddenWhileArriving = true;
}

void TWebBrowser::Private::showArrivedPage() {
    if (!m_hiddenWhileArriving)
        return;
    m_hiddenWhileArriving = false;
    m_page->setVisible(true);
}

void TWebBrowser::Private::createPage() {
    m_hiddenWhileArriving = false;
    m_page = new SilentWebPage(m_profile, m_token, &q);
    m_page->setSilent(m_silent);
    m_view->setPage(m_page);
    QObject::connect(m_page, &SilentWebPage::documentReported, &q, [this] { documentReported(); });
    QObject::connect(m_page, &QWebEnginePage::loadStarted, &q, [this] { m_rendererGone = false; });
    // Pages whose document never reports (an engine error page) still hold a document.
    QObject::connect(m_page, &QWebEnginePage::loadFinished, &q, [this] {
        m_hasDocument = true;
        ++m_documentsSinceNavigation;
        showArrivedPage();
    });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, &q, [this] { rendererEnded(); });
}

void TWebBrowser::Private::replacePage() {
    // The profile's scripts are not given to a renderer that the engine starts for a page whose
    // renderer has ended, so such a page could never report again: a fresh page takes its place.
    SilentWebPage *ended = m_page;
    createPage();
    delete ended;
    m_hasDocument = false;
    m_rendererGone = false;
    m_unresponsive = false;
    if (!m_loadAfterRendererEnds.isEmpty()) {
        const QUrl target = m_loadAfterRendererEnds;
        m_loadAfterRendererEnds.clear();
        hideArrivingPage();
        m_page->load(target);
    }
}

TWebBrowser::Private::~Private() {
    // The page must go before its profile, and the view must not outlive its page.
    delete m_view;
    delete m_page;
    delete m_profile;
}

pagemodel::PageRecordSource TWebBrowser::Private::recordSource() {
    QPointer<TWebBrowser> browser(&q);
    return [browser]() -> std::shared_ptr<const pagemodel::PageRecord> {
        if (!browser)
            throw automation::AutomationError("The browser no longer exists");
        return browser->d->recordForCall();
    };
}

std::shared_ptr<const pagemodel::PageRecord> TWebBrowser::Private::recordForCall() {
    if (m_sessions.empty())
        return fetch(ReadDepth::Full);

    // The session object stays where it is while the read waits, even if other sessions come and go.
    Session *session = m_sessions.back().get();
    if (session->record)
        return session->record;
    if (session->failed)
        throw automation::AutomationError(session->failure);
    const std::uint64_t id = session->id;
    auto findSession = [this, id]() -> Session * {
        for (const auto &candidate : m_sessions) {
            if (candidate->id == id)
                return candidate.get();
        }
        return nullptr;
    };
    try {
        auto record = fetch(session->depth);
        if (Session *current = findSession())
            current->record = record;
        return record;
    } catch (const automation::AutomationError &error) {
        if (Session *current = findSession()) {
            current->failed = true;
            current->failure = error.what();
        }
        throw;
    }
}

std::shared_ptr<const pagemodel::PageRecord> TWebBrowser::Private::fetch(ReadDepth depth) {
    if (!m_hasDocument)
        return std::make_shared<const pagemodel::PageRecord>();
    if (m_rendererGone)
        throw automation::AutomationError("The page's renderer process has ended");
    if (m_reading)
        throw automation::AutomationError("Another read of the page is still waiting for its reply");

    m_reading = true;
    // Whatever ran in the wait may have destroyed the browser; nothing of it is touched then.
    QPointer<TWebBrowser> browser(&q);
    struct ReadingFlag {
        QPointer<TWebBrowser> browser;
        ~ReadingFlag() {
            if (browser) {
                browser->d->m_reading = false;
                browser->d->scheduleDelivery();
            }
        }
    } readingFlag{browser};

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

    m_page->runJavaScript(pageReadScript(depth == ReadDepth::Full), kBridgeWorldId,
                          [weakReply, browser](const QVariant &value) {
                              if (browser)
                                  browser->d->m_unresponsive = false;
                              if (auto pending = weakReply.lock()) {
                                  pending->value = value;
                                  pending->finish(PendingReply::State::Answered);
                              }
                          });
    if (reply->state == PendingReply::State::Waiting) {
        timer.start(m_readTimeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!browser)
            throw automation::AutomationError("The browser no longer exists");
    }

    switch (reply->state) {
    case PendingReply::State::Answered:
        break;
    case PendingReply::State::TimedOut:
    case PendingReply::State::Waiting:
        m_unresponsive = true;
        throw automation::AutomationError("The page did not answer in time");
    case PendingReply::State::RendererGone:
        throw automation::AutomationError("The page's renderer process has ended");
    }
    if (reply->value.typeId() != QMetaType::QString)
        throw automation::AutomationError("The page could not be read");
    const QString text = reply->value.toString();
    const std::u16string_view json(reinterpret_cast<const char16_t *>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    return std::make_shared<const pagemodel::PageRecord>(pagemodel::decodePageRecord(json));
}

void TWebBrowser::Private::documentReported() {
    m_hasDocument = true;
    // Shown before the report is delivered, so that the page's one layout comes before the reads of
    // whoever handles it.
    showArrivedPage();
    ++m_documentsSinceNavigation;
    ++m_heldNotifications;
    scheduleDelivery();
}

void TWebBrowser::Private::rendererEnded() {
    m_rendererGone = true;
    m_unresponsive = false;
    // Not from within the ended page's own signal.
    QMetaObject::invokeMethod(
        &q, [this] { replacePage(); }, Qt::QueuedConnection);
}

void TWebBrowser::Private::load(const QUrl &target) {
    // A renderer stuck in a script loop never lets a navigation of its site commit, so it is ended
    // first and the load follows.
    if (m_unresponsive && endStuckRenderer(m_page->renderProcessPid(), target))
        return;
    hideArrivingPage();
    m_page->load(target);
    watchNavigation(target);
}

bool TWebBrowser::Private::endStuckRenderer(qint64 pid, const QUrl &then) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return false;
    m_unresponsive = false;
    m_loadAfterRendererEnds = then;
    // The load follows once the engine has noticed the end, or after a grace period if it does not.
    QTimer::singleShot(kRendererEndGraceMs, &q, [this, then] {
        if (m_loadAfterRendererEnds == then) {
            m_loadAfterRendererEnds.clear();
            hideArrivingPage();
            m_page->load(then);
        }
    });
    return true;
}

void TWebBrowser::Private::watchNavigation(const QUrl &target) {
    // The page may be stuck without any read having noticed (a script loop while parsing). A
    // renderer that is not stuck answers this probe at once; one that neither answers nor lets a
    // document arrive within the read timeout, and is still the page's renderer, is stuck.
    if (!m_hasDocument)
        return;
    const qint64 pid = m_page->renderProcessPid();
    if (pid <= 0)
        return;
    const std::uint64_t generation = ++m_navigationGeneration;
    m_documentsSinceNavigation = 0;
    auto answered = std::make_shared<bool>(false);
    m_page->runJavaScript(QStringLiteral("0"), kBridgeWorldId,
                          [answered](const QVariant &) { *answered = true; });
    QTimer::singleShot(m_readTimeout, &q, [this, generation, answered, pid, target] {
        if (*answered || generation != m_navigationGeneration || m_documentsSinceNavigation > 0 ||
            m_page->renderProcessPid() != pid)
            return;
        endStuckRenderer(pid, target);
    });
}

void TWebBrowser::Private::scheduleDelivery() {
    if (m_deliveryScheduled || m_heldNotifications == 0 || holdingNotifications())
        return;
    m_deliveryScheduled = true;
    // Each notification is raised from the event loop of its own, never inside a running handler.
    // From a timer rather than a posted event: the engine's own work is posted events too, and while
    // a handler's read waits inside the delivery of one, the engine's work does not run until that
    // delivery returns, so the read would wait out its whole timeout.
    QTimer::singleShot(kDeliveryDelayMs, Qt::PreciseTimer, &q, [this] { deliverOne(); });
}

void TWebBrowser::Private::deliverOne() {
    m_deliveryScheduled = false;
    if (m_heldNotifications == 0 || holdingNotifications())
        return; // the end of the read or session schedules it again
    --m_heldNotifications;
    QPointer<TWebBrowser> alive(&q);
    emit q.OnNavigateComplete2();
    if (alive)
        scheduleDelivery();
}

void TWebBrowser::Private::endSession(std::uint64_t id) {
    m_sessions.erase(
        std::remove_if(m_sessions.begin(), m_sessions.end(),
                       [id](const std::unique_ptr<Session> &session) { return session->id == id; }),
        m_sessions.end());
    scheduleDelivery();
}

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(*this)) {}

TWebBrowser::~TWebBrowser() = default;

bool TWebBrowser::Silent() const {
    return d->m_silent;
}

void TWebBrowser::setSilent(bool silent) {
    d->m_silent = silent;
    d->m_page->setSilent(silent);
}

void TWebBrowser::Navigate(const QString &url) {
    // The text goes as typed; only the engine's own reading of a user's address applies, which turns
    // a bare host name into an address. Text that gives no address at all loads nothing.
    const QUrl target = QUrl::fromUserInput(url);
    if (target.isEmpty() || !target.isValid())
        return;
    d->load(target);
}

automation::AutomationValue TWebBrowser::OleObject() {
    return automation::AutomationValue::object(pagemodel::makeBrowserObject(d->recordSource()));
}

automation::AutomationValue TWebBrowser::Document() {
    if (!d->m_hasDocument)
        return automation::AutomationValue::object(nullptr);
    return automation::AutomationValue::object(pagemodel::makeTopDocument(d->recordSource()));
}

std::unique_ptr<PageReadSession> TWebBrowser::beginPageRead(ReadDepth depth) {
    const std::uint64_t id = d->m_nextSessionId++;
    auto session = std::make_unique<Private::Session>();
    session->id = id;
    session->depth = depth;
    d->m_sessions.push_back(std::move(session));
    return std::unique_ptr<PageReadSession>(new PageReadSession(*this, id));
}

void TWebBrowser::setReadTimeout(int milliseconds) {
    d->m_readTimeout = std::max(0, milliseconds);
}

int TWebBrowser::readTimeout() const {
    return d->m_readTimeout;
}

void TWebBrowser::setCollapsedViewWidth(int width) {
    d->m_collapsedViewWidth = std::max(0, width);
    d->placeView();
}

void TWebBrowser::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    d->placeView();
}

void TWebBrowser::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    d->placeView();
}

QWebEngineView *TWebBrowser::view() const {
    return d->m_view;
}

PageReadSession::PageReadSession(TWebBrowser &browser, std::uint64_t id)
    : m_browser(browser)
    , m_id(id) {}

PageReadSession::~PageReadSession() {
    m_browser.d->endSession(m_id);
}

} // namespace anchortrawler::browser
