#include "browser/TWebBrowser.h"

#include "browser/EngineProfile.h"
#include "browser/PageReader.h"
#include "browser/PageScripts.h"
#include "browser/RendererWatchdog.h"
#include "browser/SilentWebPage.h"
#include "pagemodel/PageObjects.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>

namespace anchortrawler::browser {

namespace {

// Not zero: a zero timeout is turned into a posted event.
constexpr int kDeliveryDelayMs = 1;

// The profile that browsers made from now on share; null: each makes an off-the-record one.
QPointer<QWebEngineProfile> g_profileForNewBrowsers;

QString randomToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

} // namespace

class TWebBrowser::Private {
public:
    explicit Private(TWebBrowser &owner);
    ~Private();

    void placeView();
    void hideArrivingPage();
    void showArrivedPage();
    void documentReported();
    SilentWebPage *createPage();
    void scheduleDelivery();
    void deliverOne();

    TWebBrowser &q;
    QString m_token;
    bool m_silent = false;
    QWebEngineProfile *m_profile = nullptr;
    bool m_ownsProfile = false;
    QWebEngineScript m_reportScript;
    SilentWebPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    std::unique_ptr<PageReader> m_reader;
    std::unique_ptr<RendererWatchdog> m_watchdog;
    int m_collapsedViewWidth = 0;
    int m_shownWidth = 0;
    bool m_hiddenWhileArriving = false;
    int m_heldNotifications = 0;
    bool m_deliveryScheduled = false;
};

void TWebBrowser::setProfileForNewBrowsers(QWebEngineProfile *profile) {
    g_profileForNewBrowsers = profile;
}

TWebBrowser::Private::Private(TWebBrowser &owner)
    : q(owner)
    , m_token(randomToken()) {
    m_profile = g_profileForNewBrowsers;
    if (!m_profile) {
        m_profile = createOffTheRecordProfile(&q);
        m_ownsProfile = true;
    }

    // DOM ready rather than commit: a report then means the document is parsed, so the counts read
    // in response reflect the whole page rather than an empty document just committed. On the
    // profile rather than the page: in this engine a page's scripts do not reliably reach the frames
    // of its main renderer once other sites' frames have processes of their own. A shared profile
    // carries one such script per browser, each with its browser's token; a page heeds only its own.
    m_reportScript.setName(QStringLiteral("anchortrawler-document-report-") + m_token);
    m_reportScript.setSourceCode(documentReportScript(m_token));
    m_reportScript.setInjectionPoint(QWebEngineScript::DocumentReady);
    m_reportScript.setWorldId(kBridgeWorldId);
    m_reportScript.setRunsOnSubFrames(true);
    m_profile->scripts()->insert(m_reportScript);

    // No layout: the view is placed by placeView(), which keeps its width while the control has none.
    m_view = new QWebEngineView(&q);
    placeView();
    m_reader = std::make_unique<PageReader>(createPage());
    // Engine notifications wait while a read is open; the reader says when it is free again.
    QObject::connect(m_reader.get(), &PageReader::idle, &q, [this] { scheduleDelivery(); });
    m_watchdog = std::make_unique<RendererWatchdog>(*m_reader, [this] { return createPage(); });
    QObject::connect(m_watchdog.get(), &RendererWatchdog::loadStarting, &q, [this] { hideArrivingPage(); });
}

TWebBrowser::Private::~Private() {
    m_watchdog.reset();
    m_reader.reset();
    // The page must go before its profile, and the view must not outlive its page.
    delete m_view;
    delete m_page;
    if (m_ownsProfile)
        delete m_profile;
    else if (m_profile)
        m_profile->scripts()->remove(m_reportScript);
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

SilentWebPage *TWebBrowser::Private::createPage() {
    m_hiddenWhileArriving = false;
    m_page = new SilentWebPage(m_profile, m_token, &q);
    m_page->setSilent(m_silent);
    m_view->setPage(m_page);
    QObject::connect(m_page, &SilentWebPage::documentReported, &q, [this] { documentReported(); });
    QObject::connect(m_page, &QWebEnginePage::loadFinished, &q, [this] { showArrivedPage(); });
    return m_page;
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
}

void TWebBrowser::Navigate(const QString &url) {
    // The text goes as typed; only the engine's own reading of a user's address applies, which turns
    // a bare host name into an address. Text that gives no address at all loads nothing.
    const QUrl target = QUrl::fromUserInput(url);
    if (target.isEmpty() || !target.isValid())
        return;
    d->m_watchdog->load(target);
}

automation::AutomationValue TWebBrowser::OleObject() {
    return automation::AutomationValue::object(pagemodel::makeBrowserObject(d->m_reader->recordSource()));
}

automation::AutomationValue TWebBrowser::Document() {
    if (!d->m_reader->hasDocument())
        return automation::AutomationValue::object(nullptr);
    return automation::AutomationValue::object(pagemodel::makeTopDocument(d->m_reader->recordSource()));
}

std::unique_ptr<PageReadSession> TWebBrowser::beginPageRead(ReadDepth depth) {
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

} // namespace anchortrawler::browser
