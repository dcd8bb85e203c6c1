#include "shell/browser/RendererWatchdog.h"

#include "engine/PageReader.h"
#include "engine/PageScripts.h"

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <csignal>
#include <memory>

namespace anchortrawler::browser {

namespace {

constexpr int kRendererEndGraceMs = 2000;

} // namespace

RendererWatchdog::RendererWatchdog(engine::PageReader &reader, PageFactory makePage, QObject *parent)
    : QObject(parent)
    , m_reader(reader)
    , m_makePage(std::move(makePage)) {
    connect(&m_reader, &engine::PageReader::timedOut, this, [this] { m_unresponsive = true; });
    connect(&m_reader, &engine::PageReader::answered, this, [this] { m_unresponsive = false; });
    connect(&m_reader, &engine::PageReader::documentArrived, this, [this] { ++m_documentsSinceNavigation; });
    watchPage();
}

RendererWatchdog::~RendererWatchdog() = default;

void RendererWatchdog::watchPage() {
    disconnect(m_endConnection);
    if (QWebEnginePage *page = m_reader.page())
        m_endConnection =
            connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { rendererEnded(); });
}

void RendererWatchdog::rendererEnded() {
    m_unresponsive = false;
    // Not from within the ended page's own signal; by then a fresh page may have taken its place.
    QPointer<QWebEnginePage> ended = m_reader.page();
    QMetaObject::invokeMethod(
        this,
        [this, ended] {
            if (ended && ended == m_reader.page())
                replacePage();
        },
        Qt::QueuedConnection);
}

void RendererWatchdog::replacePage() {
    QWebEnginePage *ended = m_reader.page();
    m_reader.setPage(m_makePage());
    watchPage();
    delete ended;
    m_unresponsive = false;
    if (!m_loadAfterRendererEnds.isEmpty()) {
        const QUrl target = m_loadAfterRendererEnds;
        m_loadAfterRendererEnds.clear();
        startLoad(target);
    }
}

void RendererWatchdog::load(const QUrl &target) {
    if (m_unresponsive && m_reader.page() && endStuckRenderer(m_reader.page()->renderProcessPid(), target))
        return;
    startLoad(target);
    watchNavigation(target);
}

void RendererWatchdog::adoptPage(QWebEnginePage *fresh) {
    QWebEnginePage *old = m_reader.page();
    if (old == fresh)
        return;
    if (old && m_unresponsive && old->renderProcessPid() > 0)
        ::kill(static_cast<pid_t>(old->renderProcessPid()), SIGKILL);
    m_unresponsive = false;
    m_loadAfterRendererEnds.clear();
    // A probe still pending for the old page no longer counts.
    ++m_navigationGeneration;
    m_reader.setPage(fresh);
    watchPage();
    delete old;
}

void RendererWatchdog::startLoad(const QUrl &target) {
    QWebEnginePage *page = m_reader.page();
    if (!page)
        return;
    emit loadStarting();
    page->load(target);
}

bool RendererWatchdog::endStuckRenderer(qint64 pid, const QUrl &then) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return false;
    m_unresponsive = false;
    m_loadAfterRendererEnds = then;
    // The load follows once the engine has noticed the end, or after a grace period if it does not.
    QTimer::singleShot(kRendererEndGraceMs, this, [this, then] {
        if (m_loadAfterRendererEnds == then) {
            m_loadAfterRendererEnds.clear();
            startLoad(then);
        }
    });
    return true;
}

void RendererWatchdog::watchNavigation(const QUrl &target) {
    // The page may be stuck without any read having noticed (a script loop while parsing). A
    // renderer that is not stuck answers this probe at once; one that neither answers nor lets a
    // document arrive within the read timeout, and is still the page's renderer, is stuck.
    QWebEnginePage *page = m_reader.page();
    if (!page || !m_reader.hasDocument())
        return;
    const qint64 pid = page->renderProcessPid();
    if (pid <= 0)
        return;
    const std::uint64_t generation = ++m_navigationGeneration;
    m_documentsSinceNavigation = 0;
    auto answered = std::make_shared<bool>(false);
    page->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId,
                        [answered](const QVariant &) { *answered = true; });
    QTimer::singleShot(m_reader.timeout(), this, [this, generation, answered, pid, target] {
        QWebEnginePage *current = m_reader.page();
        if (*answered || generation != m_navigationGeneration || m_documentsSinceNavigation > 0 || !current ||
            current->renderProcessPid() != pid)
            return;
        endStuckRenderer(pid, target);
    });
}

} // namespace anchortrawler::browser
