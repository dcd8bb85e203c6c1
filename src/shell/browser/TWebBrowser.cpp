#include "shell/browser/TWebBrowser.h"

#include "engine/BridgeScripts.h"
#include "engine/EngineProfile.h"
#include "engine/PageReader.h"
#include "engine/PageScripts.h"
#include "engine/SessionToken.h"
#include "engine/SilentWebPage.h"
#include "pagemodel/PageObjects.h"
#include "shell/browser/HeldPageView.h"
#include "shell/browser/RendererWatchdog.h"

#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <utility>

namespace anchortrawler::browser {

namespace {

// Not zero: a zero timeout is turned into a posted event.
constexpr int kDeliveryDelayMs = 1;

// The profile that browsers made from now on share; null: each makes an off-the-record one.
QPointer<QWebEngineProfile> g_profileForNewBrowsers;

} // namespace

class TWebBrowser::Private {
public:
    explicit Private(TWebBrowser &owner);
    ~Private();

    // Why the page is hidden to the engine while its document arrives.
    enum class HiddenWhileArriving { No, Collapsed, Replacing };

    void placeView();
    void hideCollapsedArrivingPage();
    void showArrivedPage();
    void documentReported();
    engine::SilentWebPage *makePage();
    engine::SilentWebPage *createPage();
    void loadArriving(const QUrl &target);
    void takeArriving();
    void discardArriving();
    void prepareSpare();
    void scheduleDelivery();
    void deliverOne();

    TWebBrowser &q;
    QString m_token;
    bool m_silent = false;
    QWebEngineProfile *m_profile = nullptr;
    bool m_ownsProfile = false;
    QWebEngineScript m_reportScript;
    QWebEngineScript m_createdScript;
    engine::SilentWebPage *m_page = nullptr;
    // A page loading an address typed after an earlier page, outside the shown view until it commits.
    engine::SilentWebPage *m_arriving = nullptr;
    // It has committed, and the documents it has reported, while a read kept it from taking over.
    bool m_arrivingCommitted = false;
    int m_arrivingReports = 0;
    // A page made ahead, whose renderer holds only the empty document every page begins with and is
    // not yet given to any site: the next typed address loads in it, without waiting for a renderer
    // to start (some 100 ms of a 10,000-link page's 300).
    engine::SilentWebPage *m_spare = nullptr;
    HeldPageView *m_view = nullptr;
    // Where the spare and the arriving page wait: a view never shown, placed as m_view is. A page in
    // no view has no size, and its document would be laid out at 0 x 0 until it was put into m_view
    // at its commit, then again at the view's size; on a 10,000-link page that second layout came in
    // about half the loads and cost the renderer some 300 ms.
    HeldPageView *m_arrivalView = nullptr;
    std::unique_ptr<engine::PageReader> m_reader;
    std::unique_ptr<RendererWatchdog> m_watchdog;
    int m_collapsedViewWidth = 0;
    int m_shownWidth = 0;
    HiddenWhileArriving m_hiddenWhileArriving = HiddenWhileArriving::No;
    int m_heldNotifications = 0;
    bool m_deliveryScheduled = false;
};

void TWebBrowser::setProfileForNewBrowsers(QWebEngineProfile *profile) {
    g_profileForNewBrowsers = profile;
}

TWebBrowser::Private::Private(TWebBrowser &owner)
    : q(owner)
    , m_token(engine::randomSessionToken()) {
    m_profile = g_profileForNewBrowsers;
    if (!m_profile) {
        m_profile = engine::createOffTheRecordProfile(&q);
        m_ownsProfile = true;
    }

    // DOM ready rather than commit: a report then means the document is parsed, so the counts read
    // in response reflect the whole page rather than an empty document just committed. A shared
    // profile carries one such script per browser, each with its browser's token; a page heeds only
    // its own.
    m_reportScript =
        engine::insertBridgeScript(m_profile, QStringLiteral("anchortrawler-document-report-") + m_token,
                                   engine::documentReportScript(m_token), QWebEngineScript::DocumentReady,
                                   engine::ScriptReach::EveryDocument);
    // Says when a page's navigation has committed, so that a page arriving beside the shown one takes
    // its place from then on and not before: a navigation that commits nothing (a download, a reply
    // without content) leaves the shown page as it was.
    m_createdScript =
        engine::insertBridgeScript(m_profile, QStringLiteral("anchortrawler-document-created-") + m_token,
                                   engine::documentCreatedScript(m_token), QWebEngineScript::DocumentCreation,
                                   engine::ScriptReach::TopDocument);

    // No layout: the view is placed by placeView(), which keeps its width while the control has none.
    m_view = new HeldPageView(&q);
    m_arrivalView = new HeldPageView(&q);
    m_arrivalView->hide();
    placeView();
    m_reader = std::make_unique<engine::PageReader>(createPage());
    // The view makes its render widget when its page starts, and the window that holds the view must
    // have seen it before it is first shown: a render widget that comes later has Qt WebEngine 6.4's
    // widgets destroy the shown window and make it anew with a surface that suits the widget, so the
    // desktop sees the window vanish and another one come. Any call into the page starts it at once.
    m_page->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId);
    // Engine notifications wait while a read is open; the reader says when it is free again.
    QObject::connect(m_reader.get(), &engine::PageReader::idle, &q, [this] {
        if (m_arriving && m_arrivingCommitted)
            takeArriving();
        scheduleDelivery();
        prepareSpare();
    });
    m_watchdog = std::make_unique<RendererWatchdog>(*m_reader, [this] { return createPage(); });
    QObject::connect(m_watchdog.get(), &RendererWatchdog::loadStarting, &q,
                     [this] { hideCollapsedArrivingPage(); });
}

TWebBrowser::Private::~Private() {
    m_watchdog.reset();
    m_reader.reset();
    // The pages must go before their profile, and the views must not outlive their pages.
    delete m_arrivalView;
    delete m_arriving;
    delete m_spare;
    delete m_view;
    delete m_page;
    if (m_ownsProfile) {
        delete m_profile;
    } else if (m_profile) {
        m_profile->scripts()->remove(m_reportScript);
        m_profile->scripts()->remove(m_createdScript);
    }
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
    m_arrivalView->setGeometry(0, 0, width, q.height());
    // Opened while its page arrives: the user sees it come in.
    if (q.width() > 0 && m_hiddenWhileArriving == HiddenWhileArriving::Collapsed)
        showArrivedPage();
}

// While a page arrives the engine lays the growing document out again at every frame it draws; on a
// big page those layouts together cost more than the load itself. A browser without width shows
// nothing of it, and a page that replaces another (takeArriving) is better shown whole than
// half-parsed, so until its document is ready the page is hidden to the engine, which then draws no
// frames, and is laid out once when it is shown again.
void TWebBrowser::Private::hideCollapsedArrivingPage() {
    // With a width, a page that loads over its own document is seen as it arrives.
    if (q.width() > 0)
        return;
    // A page just put into the view may not have been shown to the engine yet; it is hidden anyway.
    if (!m_page->isVisible())
        return;
    m_view->holdPageHidden();
    m_hiddenWhileArriving = HiddenWhileArriving::Collapsed;
}

void TWebBrowser::Private::showArrivedPage() {
    if (m_hiddenWhileArriving == HiddenWhileArriving::No)
        return;
    m_hiddenWhileArriving = HiddenWhileArriving::No;
    m_view->releasePage();
}

engine::SilentWebPage *TWebBrowser::Private::makePage() {
    auto *page = new engine::SilentWebPage(m_profile, m_token, &q);
    page->setSilent(m_silent);
    QObject::connect(page, &engine::SilentWebPage::documentCreated, &q, [this, page] {
        if (page == m_arriving)
            takeArriving();
    });
    QObject::connect(page, &engine::SilentWebPage::documentReported, &q, [this, page] {
        if (page == m_arriving) {
            ++m_arrivingReports;
            takeArriving();
        } else if (page == m_page) {
            documentReported();
        }
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, &q, [this, page] {
        if (page == m_arriving) {
            // Without word of its commit: an engine error page (which holds the address) takes the
            // shown page's place; a navigation that committed nothing leaves the shown page.
            if (page->url().isEmpty())
                discardArriving();
            else
                takeArriving();
        }
        if (page == m_page) {
            showArrivedPage();
            prepareSpare();
        }
    });
    return page;
}

engine::SilentWebPage *TWebBrowser::Private::createPage() {
    m_hiddenWhileArriving = HiddenWhileArriving::No;
    m_page = makePage();
    m_view->setPage(m_page);
    m_view->releasePage();
    return m_page;
}

void TWebBrowser::Private::loadArriving(const QUrl &target) {
    discardArriving();
    // Outside the shown view, hidden to the engine: the shown page stays on screen and answers reads
    // until this one has committed.
    m_arriving = m_spare ? std::exchange(m_spare, nullptr) : makePage();
    m_arrivalView->setPage(m_arriving);
    m_arriving->load(target);
}

void TWebBrowser::Private::takeArriving() {
    if (!m_arriving)
        return;
    m_arrivingCommitted = true;
    if (m_reader->isBusy())
        return; // a read in progress keeps its page; the page is taken once the reader is free
    engine::SilentWebPage *fresh = std::exchange(m_arriving, nullptr);
    const int reports = std::exchange(m_arrivingReports, 0);
    m_arrivingCommitted = false;
    // The page read so far held a document, and so does this one from its commit on, as a page that
    // loads over its own document does.
    const bool hadDocument = m_reader->hasDocument();
    m_page = fresh;
    // Into the view hidden to the engine until its document is ready (see hideCollapsedArrivingPage).
    m_view->setPageHeldHidden(fresh);
    m_hiddenWhileArriving = q.width() == 0 ? HiddenWhileArriving::Collapsed : HiddenWhileArriving::Replacing;
    // The view forwards the signals of its own page only, and this one started its load outside it:
    // whoever watches the view learns of the load now, before anything of the new document.
    emit m_view->loadStarted();
    m_watchdog->adoptPage(fresh);
    if (hadDocument)
        m_reader->markDocumentReady();
    for (int i = 0; i < reports; ++i)
        documentReported();
}

void TWebBrowser::Private::discardArriving() {
    delete std::exchange(m_arriving, nullptr);
    m_arrivingCommitted = false;
    m_arrivingReports = 0;
}

void TWebBrowser::Private::prepareSpare() {
    // Only beside a page that holds a document: the first address loads in the page there is.
    if (m_spare || m_arriving || !m_reader->hasDocument())
        return;
    m_spare = makePage();
    m_arrivalView->setPage(m_spare);
    // Any call into the page starts its renderer, with the empty document every page begins with.
    m_spare->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId);
}

void TWebBrowser::Private::documentReported() {
    m_reader->markDocumentReady();
    // Shown before the report is delivered, so that the page's one layout comes before the reads of
    // whoever handles it.
    showArrivedPage();
    ++m_heldNotifications;
    scheduleDelivery();
}

void TWebBrowser::Private::scheduleDelivery() {
    if (m_deliveryScheduled || m_heldNotifications == 0 || m_reader->isBusy())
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
    if (m_heldNotifications == 0 || m_reader->isBusy())
        return; // the reader schedules it again once it is free
    --m_heldNotifications;
    QPointer<TWebBrowser> alive(&q);
    emit q.OnNavigateComplete2();
    if (alive)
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
    if (d->m_arriving)
        d->m_arriving->setSilent(silent);
    if (d->m_spare)
        d->m_spare->setSilent(silent);
}

void TWebBrowser::Navigate(const QString &url) {
    // The text goes as typed; only the engine's own reading of a user's address applies, which turns
    // a bare host name into an address. Text that gives no address at all loads nothing.
    const QUrl target = QUrl::fromUserInput(url);
    if (target.isEmpty() || !target.isValid())
        return;
    // After a page that has held a document, the address loads in a fresh page with a renderer of
    // its own, which takes the old one's place once it commits: the old document, left in the
    // renderer beside the new one, would slow its styling down some twofold and keep its memory.
    // While a read is in progress the page loads over itself, as the first one does.
    if (!d->m_reader->hasDocument() || d->m_reader->isBusy()) {
        d->discardArriving();
        d->m_watchdog->load(target);
        return;
    }
    d->loadArriving(target);
}

automation::AutomationValue TWebBrowser::OleObject() {
    return automation::AutomationValue::object(pagemodel::makeBrowserObject(d->m_reader->recordSource()));
}

automation::AutomationValue TWebBrowser::Document() {
    if (!d->m_reader->hasDocument())
        return automation::AutomationValue::object(nullptr);
    return automation::AutomationValue::object(pagemodel::makeTopDocument(d->m_reader->recordSource()));
}

std::unique_ptr<engine::PageReadSession> TWebBrowser::beginPageRead(ReadDepth depth) {
    return d->m_reader->beginSession(depth);
}

void TWebBrowser::setReadTimeout(int milliseconds) {
    d->m_reader->setTimeout(milliseconds);
}

int TWebBrowser::readTimeout() const {
    return d->m_reader->timeout();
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

qint64 TWebBrowser::spareRendererPid() const {
    return d->m_spare ? d->m_spare->renderProcessPid() : 0;
}

} // namespace anchortrawler::browser
