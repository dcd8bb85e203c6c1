#include "companion/run/DumpRun.h"

#include "companion/core/ExitStatus.h"
#include "companion/core/LinkWriter.h"
#include "companion/run/CookieJarFile.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "companion/run/PageEngine.h"
#include "companion/run/PageJob.h"
#include "companion/run/RefusedPage.h"

#include <utility>

namespace anchortrawler::companion {

DumpRun::DumpRun(const DumpOptions &options, std::unique_ptr<PageEngine> engine, QObject *parent)
    : AddressRun(parent)
    , m_engine(std::move(engine))
    , m_options(options)
    , m_filter(options.filters)
    , m_release(static_cast<std::size_t>(options.addresses.size()))
    , m_finished(static_cast<std::size_t>(options.addresses.size()))
    , m_pages(static_cast<std::size_t>(options.addresses.size()), nullptr) {}

DumpRun::~DumpRun() {
    for (PageJob *page : m_pages)
        delete page;
}

void DumpRun::start() {
    if (m_pages.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
        return;
    }
    for (int i = 0; i < m_options.jobs; ++i)
        startNext();
}

void DumpRun::startNext() {
    if (m_nextToStart >= m_pages.size())
        return;
    const std::size_t index = m_nextToStart++;
    const QString &address = m_options.addresses.at(static_cast<qsizetype>(index));
    const QString refusal = refusalOf(address);
    PageJob *page =
        refusal.isEmpty() ? m_engine->createJob(address).release() : new RefusedPage(address, refusal);
    m_pages[index] = page;
    ++m_loading;
    connect(
        page, &PageJob::finished, this, [this, index] { pageFinished(index); }, Qt::QueuedConnection);
    page->start();
}

void DumpRun::pageFinished(std::size_t index) {
    PageJob *page = m_pages[index];
    m_pages[index] = nullptr;
    --m_loading;
    for (const QString &notice : page->notices())
        writePageLine(page->address(), notice);
    if (!page->failure().isEmpty()) {
        m_someFailed = true;
        writePageLine(page->address(), page->failure());
    }
    m_cookieJar.take(page->cookies());
    m_finished[index] = page->takeResult();
    page->deleteLater();
    const std::size_t firstDue = m_release.released();
    m_release.complete(index, std::string());
    for (std::size_t due = firstDue; due < m_release.released(); ++due) {
        DumpedPage finished = std::move(*m_finished[due]);
        m_finished[due].reset();
        m_filter.apply(finished);
        m_sink.write(writePage(finished, m_options.format));
    }
    startNext();
    if (m_release.allReleased()) {
        writeCookieJar();
        emit finished();
    }
}

void DumpRun::writeCookieJar() {
    if (m_options.cookieJar.isEmpty())
        return;
    m_cookieJar.take(m_engine->cookiesAtEnd());
    if (!writeCookieJarFile(m_options.cookieJar, m_cookieJar.cookies()))
        m_someFailed = true;
}

int DumpRun::exitStatus() const {
    return m_someFailed ? kExitSomePageFailed : kExitAllGathered;
}

} // namespace anchortrawler::companion
