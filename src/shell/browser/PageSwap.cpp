#include "shell/browser/PageSwap.h"

#include "engine/PageReader.h"
#include "engine/PageScripts.h"
#include "engine/SilentWebPage.h"
#include "shell/browser/HeldPageView.h"

#include <QPointer>
#include <utility>

namespace anchortrawler::browser {

PageSwap::PageSwap(engine::PageReader &reader, HeldPageView &arrivalView, PageFactory makePage,
                   QObject *parent)
    : QObject(parent)
    , m_reader(reader)
    , m_arrivalView(arrivalView)
    , m_makePage(std::move(makePage)) {}

PageSwap::~PageSwap() {
    delete std::exchange(m_arriving, nullptr);
    delete std::exchange(m_spare, nullptr);
}

engine::SilentWebPage *PageSwap::makePage() {
    engine::SilentWebPage *page = m_makePage();
    connect(page, &engine::SilentWebPage::documentCreated, this, [this, page] {
        if (page == m_arriving)
            takeArriving();
    });
    connect(page, &engine::SilentWebPage::documentReported, this, [this, page] {
        if (page == m_arriving) {
            ++m_arrivingReports;
            takeArriving();
        } else if (page == m_shown) {
            emit shownDocumentReported();
        }
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page] {
        if (page == m_arriving) {
            // Without word of its commit: an engine error page (which holds the address) takes the
            // shown page's place; a navigation that committed nothing leaves the shown page.
            if (page->url().isEmpty()) {
                // Not deleted from within its own signal: the engine goes on with the page once the
                // signal returns (Qt 6.8 tells of the finished load again, in loadingChanged).
                dropArrivingRole()->deleteLater();
            } else {
                takeArriving();
            }
        }
        if (page == m_shown)
            emit shownPageLoaded();
    });
    return page;
}
engine::SilentWebPage *PageSwap::shownPage() const {
    return m_shown;
}

void PageSwap::setShownPage(engine::SilentWebPage *page) {
    m_shown = page;
}

engine::SilentWebPage *PageSwap::arrivingPage() const {
    return m_arriving;
}

engine::SilentWebPage *PageSwap::sparePage() const {
    return m_spare;
}

void PageSwap::loadArriving(const QUrl &target) {
    discardArriving();
    m_arriving = m_spare ? std::exchange(m_spare, nullptr) : makePage();
    m_arrivalView.setPage(m_arriving);
    m_arriving->load(target);
}

void PageSwap::discardArriving() {
    delete dropArrivingRole();
}

engine::SilentWebPage *PageSwap::dropArrivingRole() {
    m_arrivingCommitted = false;
    m_arrivingReports = 0;
    return std::exchange(m_arriving, nullptr);
}

void PageSwap::takeCommittedArriving() {
    if (m_arriving && m_arrivingCommitted)
        takeArriving();
}

void PageSwap::takeArriving() {
    if (!m_arriving)
        return;
    m_arrivingCommitted = true;
    if (m_reader.isBusy())
        return;
    engine::SilentWebPage *fresh = std::exchange(m_arriving, nullptr);
    const int reports = std::exchange(m_arrivingReports, 0);
    m_arrivingCommitted = false;
    // The page read so far held a document, and so does this one from its commit on, as a page that
    // loads over its own document does.
    const bool hadDocument = m_reader.hasDocument();
    m_shown = fresh;
    emit takingOver(fresh);
    if (hadDocument)
        m_reader.markDocumentReady();
    for (int i = 0; i < reports; ++i)
        emit shownDocumentReported();
}

void PageSwap::prepareSpare() {
    // Only beside a page that holds a document: the first address loads in the page there is.
    if (m_spare || m_arriving || !m_reader.hasDocument())
        return;
    m_spare = makePage();
    m_spareStarted = false;
    m_arrivalView.setPage(m_spare);
    // Any call into the page starts its renderer, with the empty document every page begins with;
    // the answer says it has started.
    QPointer<PageSwap> swap(this);
    QPointer<engine::SilentWebPage> spare(m_spare);
    m_spare->runJavaScript(QStringLiteral("0"), engine::kBridgeWorldId, [swap, spare](const QVariant &) {
        if (swap && spare && spare == swap->m_spare)
            swap->m_spareStarted = true;
    });
}

bool PageSwap::isSpareStarted() const {
    return m_spare && m_spareStarted;
}

void PageSwap::dropStartingSpare() {
    if (m_spare && !m_spareStarted)
        delete std::exchange(m_spare, nullptr);
}

} // namespace anchortrawler::browser
