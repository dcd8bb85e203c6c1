#include "shell/browser/SpareSchedule.h"

#include "engine/PageReader.h"
#include "engine/SilentWebPage.h"
#include "shell/browser/PageSwap.h"

namespace anchortrawler::browser {

SpareSchedule::SpareSchedule(engine::PageReader &reader, PageSwap &pages, QObject *parent)
    : QObject(parent)
    , m_reader(reader)
    , m_pages(pages) {
    // On the event loop's next turn: after a run, the list's paint it asked for comes first.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &SpareSchedule::makeSpareIfQuiet);
    connect(&m_pages, &PageSwap::shownPageLoaded, &m_soon, qOverload<>(&QTimer::start));
    connect(&m_reader, &engine::PageReader::idle, &m_soon, qOverload<>(&QTimer::start));
}

void SpareSchedule::gatheringBegan() {
    m_soon.stop();
    m_pages.dropStartingSpare();
}

void SpareSchedule::makeSpareIfQuiet() {
    // A read open now ends with the reader free, and a load with the shown page loaded; either asks
    // again.
    if (m_reader.isBusy())
        return;
    const engine::SilentWebPage *shown = m_pages.shownPage();
    if (shown && shown->isLoading())
        return;
    m_pages.prepareSpare();
}

} // namespace anchortrawler::browser
