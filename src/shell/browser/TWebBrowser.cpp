#include "shell/browser/TWebBrowser.h"

#include "engine/BridgeScripts.h"
#include "engine/EngineProfile.h"
#include "engine/PageReader.h"
#include "engine/PageScripts.h"
#include "engine/SessionToken.h"
#include "engine/SilentWebPage.h"
#include "pagemodel/PageObjects.h"
#include "shell/browser/HeldNotifications.h"
#include "shell/browser/HeldPageView.h"
#include "shell/browser/PageSwap.h"
#include "shell/browser/RendererWatchdog.h"
#include "shell/browser/SpareSchedule.h"

#include <QPointer>
#include <QResizeEvent>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>

namespace anchortrawler::browser {

namespace {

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
    engine::SilentWebPage *createPage();
    void replaceStartedPage();
    void takeOver(engine::SilentWebPage *fresh);

    TWebBrowser &q;
    QString m_token;
    bool m_silent = false;
    QWebEngineProfile *m_profile = nullptr;
    bool m_ownsProfile = false;
    QWebEngineScript m_reportScript;
    QWebEngineScript m_createdScript;
    HeldPageView *m_view = nullptr;
    HeldPageView *m_arrivalView = nullptr;
    std::unique_ptr<engine::PageReader> m_reader;
    std::unique_ptr<PageSwap> m_pages;
    std::unique_ptr<SpareSchedule> m_spares;
    std::unique_ptr<RendererWatchdog> m_watchdog;
    std::unique_ptr<HeldNotifications> m_notifications;
    int m_collapsedViewWidth = 0;
    int m_shownWidth = 0;
    HiddenWhileArriving m_hiddenWhileArriving = HiddenWhileArriving::No;
    // The first page was only started, at the size the view had then, and is not loaded into.
    bool m_firstPageOnlyStarted = false;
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
    m_reader = std::make_unique<engine::PageReader>(nullptr);
    m_pages = std::make_unique<PageSwap>(*m_reader, *m_arrivalView, [this] {
        auto *page = new engine::SilentWebPage(m_profile, m_token, &q);
        page->setSilent(m_silent);
        return page;
    });
    QObject::connect(m_pages.get(), &PageSwap::takingOver, &q,
                     [this](engine::SilentWebPage *fresh) { takeOver(fresh); });
    QObject::connect(m_pages.get(), &PageSwap::shownDocumentReported, &q, [this] { documentReported(); });
    QObject::connect(m_pages.get(), &PageSwap::shownPageLoaded, &q, [this] { showArrivedPage(); });
    m_reader->setPage(createPage());
    // The view makes its render widget when its page starts, and the window that holds the view must
    // have seen it before it is first shown: a render widget that comes later has Qt WebEngine 6.4's
    // widgets destroy the shown window and make it anew with a surface that suits the widget, so the
    // desktop sees the window vanish and another one come. Any call into the page starts it at once.
    m_pages->shownPage()->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId);
    m_firstPageOnlyStarted = true;
    m_notifications = std::make_unique<HeldNotifications>([this] { return m_reader->isBusy(); });
    QObject::connect(m_notifications.get(), &HeldNotifications::delivered, &q,
                     &TWebBrowser::OnNavigateComplete2);
    // Engine notifications wait while a read is open; the reader says when it is free again.
    QObject::connect(m_reader.get(), &engine::PageReader::idle, &q, [this] {
        m_pages->takeCommittedArriving();
        m_notifications->resume();
    });
    m_spares = std::make_unique<SpareSchedule>(*m_reader, *m_pages);
    m_watchdog = std::make_unique<RendererWatchdog>(*m_reader, [this] { return createPage(); });
    QObject::connect(m_watchdog.get(), &RendererWatchdog::loadStarting, &q,
                     [this] { hideCollapsedArrivingPage(); });
}

TWebBrowser::Private::~Private() {
    m_spares.reset();
    m_watchdog.reset();
    m_notifications.reset();
    m_reader.reset();
    // The pages must go before their profile, and the views must not outlive their pages.
    delete m_arrivalView;
    engine::SilentWebPage *shown = m_pages->shownPage();
    m_pages.reset();
    delete m_view;
    delete shown;
    if (m_ownsProfile) {
        delete m_profile;
    } else if (m_profile) {
        m_profile->scripts()->remove(m_reportScript);
        m_profile->scripts()->remove(m_createdScript);
    }
}

void TWebBrowser::Private::placeView() {
    // The page is laid out at the view's width, and a change of width lays out the whole page again,
    // during which nothing else (a read included) gets through. So while the control is collapsed
    // the view keeps the width it was last shown at, clipped away by the control; before it was
    // ever shown, the width it is expected to open at.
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
// nothing of it, and a page that replaces another (takeOver) is better shown whole than
// half-parsed, so until its document is ready the page is hidden to the engine, which then draws no
// frames, and is laid out once when it is shown again.
void TWebBrowser::Private::hideCollapsedArrivingPage() {
    // With a width, a page that loads over its own document is seen as it arrives.
    if (q.width() > 0)
        return;
    // A page just put into the view may not have been shown to the engine yet; it is hidden anyway.
    if (!m_pages->shownPage()->isVisible())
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

engine::SilentWebPage *TWebBrowser::Private::createPage() {
    m_hiddenWhileArriving = HiddenWhileArriving::No;
    engine::SilentWebPage *page = m_pages->makePage();
    m_pages->setShownPage(page);
    m_view->setPage(page);
    m_view->releasePage();
    return page;
}

// A renderer keeps the size it began with until a resize reaches it, which a document that comes at
// once may beat; the page started with the window began before the control was placed. So the first
// address loads in a page whose render widget is made at the view's size, hidden to the engine while
// it arrives when the control has no width, as any first page is.
void TWebBrowser::Private::replaceStartedPage() {
    m_firstPageOnlyStarted = false;
    engine::SilentWebPage *page = m_pages->makePage();
    m_pages->setShownPage(page);
    // Qt WebEngine 6.4 shows a page that is hidden before it has started once its render widget
    // comes; started first, it stays as it is put.
    page->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId);
    if (q.width() == 0) {
        m_view->setPageHeldHidden(page);
        m_hiddenWhileArriving = HiddenWhileArriving::Collapsed;
    } else {
        m_hiddenWhileArriving = HiddenWhileArriving::No;
        m_view->setPage(page);
        m_view->releasePage();
    }
    m_watchdog->adoptPage(page);
}

void TWebBrowser::Private::takeOver(engine::SilentWebPage *fresh) {
    // Into the view hidden to the engine until its document is ready (see hideCollapsedArrivingPage).
    m_view->setPageHeldHidden(fresh);
    m_hiddenWhileArriving = q.width() == 0 ? HiddenWhileArriving::Collapsed : HiddenWhileArriving::Replacing;
    // The view forwards the signals of its own page only, and this one started its load outside it:
    // whoever watches the view learns of the load now, before anything of the new document.
    emit m_view->loadStarted();
    m_watchdog->adoptPage(fresh);
}

void TWebBrowser::Private::documentReported() {
    m_reader->markDocumentReady();
    // Shown before the report is delivered, so that the page's one layout comes before the reads of
    // whoever handles it.
    showArrivedPage();
    m_notifications->add();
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
    for (engine::SilentWebPage *page :
         {d->m_pages->shownPage(), d->m_pages->arrivingPage(), d->m_pages->sparePage()}) {
        if (page)
            page->setSilent(silent);
    }
}

void TWebBrowser::Navigate(const QString &url) {
    // The text goes as typed; only the engine's own reading of a user's address applies, which turns
    // a bare host name into an address. Text that gives no address at all loads nothing.
    const QUrl target = QUrl::fromUserInput(url);
    if (target.isEmpty() || !target.isValid())
        return;
    if (d->m_firstPageOnlyStarted)
        d->replaceStartedPage();
    // After a page that has held a document, the address loads beside it (see PageSwap). While a
    // read is in progress the page loads over itself, as the first one does.
    if (!d->m_reader->hasDocument() || d->m_reader->isBusy()) {
        d->m_pages->discardArriving();
        d->m_watchdog->load(target);
        return;
    }
    d->m_pages->loadArriving(target);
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
    if (depth == ReadDepth::Full)
        d->m_spares->gatheringBegan();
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
    const engine::SilentWebPage *spare = d->m_pages->sparePage();
    return spare ? spare->renderProcessPid() : 0;
}

} // namespace anchortrawler::browser
