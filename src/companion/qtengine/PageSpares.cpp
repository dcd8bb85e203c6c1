#include "companion/qtengine/PageSpares.h"

#include "companion/qtengine/FrameReportPage.h"
#include "engine/PageScripts.h"
#include "system/ProcessMemory.h"

#include <algorithm>
#include <utility>

namespace anchortrawler::companion {

PageSpares::PageSpares(QWebEngineProfile *profile, QString secret, QSize viewport, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_secret(std::move(secret))
    , m_viewport(viewport) {}

PageSpares::~PageSpares() {
    for (FrameReportPage *spare : m_spares)
        delete spare;
}

void PageSpares::keep(int count) {
    m_wanted = std::max(count, 0);
    queueAdjusting();
}

FrameReportPage *PageSpares::take() {
    while (!m_spares.empty()) {
        FrameReportPage *spare = m_spares.front();
        m_spares.pop_front();
        // A renderer killed a moment ago is told of only later; a spare whose pid is not known yet
        // is still starting its renderer.
        const qint64 pid = spare->renderProcessPid();
        if (pid > 0 && !system::processIsRunning(static_cast<pid_t>(pid))) {
            delete spare;
            continue;
        }
        disconnect(spare, nullptr, this, nullptr);
        queueAdjusting();
        return spare;
    }
    return makePage();
}

FrameReportPage *PageSpares::makePage() {
    auto *page = new FrameReportPage(m_profile, m_secret);
    page->setSilent(true);
    if (!m_viewport.isEmpty()) {
        page->layOutIn(m_viewport);
        return page;
    }
    // A page without a view is hidden to the engine, whose scheduler then treats it as a background
    // tab's: a big page loads a fifth slower.
    page->setVisible(true);
    return page;
}

void PageSpares::queueAdjusting() {
    if (m_adjustingQueued || static_cast<int>(m_spares.size()) == m_wanted)
        return;
    m_adjustingQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { adjust(); }, Qt::QueuedConnection);
}

void PageSpares::adjust() {
    m_adjustingQueued = false;
    // Spares no page will take: fewer pages began than were made (an address that was none).
    while (static_cast<int>(m_spares.size()) > m_wanted) {
        delete m_spares.back();
        m_spares.pop_back();
    }
    while (static_cast<int>(m_spares.size()) < m_wanted) {
        FrameReportPage *spare = makePage();
        connect(spare, &QWebEnginePage::renderProcessTerminated, this, [this, spare] { giveUp(spare); });
        // Any call into the page starts its renderer.
        spare->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId);
        m_spares.push_back(spare);
    }
}

void PageSpares::giveUp(FrameReportPage *spare) {
    const auto found = std::find(m_spares.begin(), m_spares.end(), spare);
    if (found == m_spares.end())
        return;
    m_spares.erase(found);
    // Not from within its own signal; and with this at the latest, before the profile goes.
    spare->setParent(this);
    spare->deleteLater();
    queueAdjusting();
}

} // namespace anchortrawler::companion
