/*
 * Runs the pages of all addresses on a ChromiumEngine and writes their blocks in address order.
 * start() launches an engine, whose ready signal fills the job slots through startNext; each page
 * that finishes hands its result to release() and starts the next. m_nextToStart only moves
 * forward, so an address is started or failed once, also across a change of engine. The slot in
 * m_pages is null before a page starts and after it has finished.
 */
#include "companion/chromium/ChromiumDumpRun.h"

#include "companion/chromium/ChromiumEngine.h"
#include "companion/chromium/ChromiumPageDump.h"
#include "companion/core/ExitStatus.h"
#include "companion/core/LinkWriter.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "pagescripts/PageScripts.h"
#include "pagescripts/SessionToken.h"

namespace anchortrawler::companion::chromium {

namespace {

QString fromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// The page scripts' one source, as this bridge hands them to the shell.
ReadScripts readScripts() {
    // Two scripts are fixed texts; the other two are built at each call, because they carry the
    // secret and a key or id.
    return ReadScripts{
        fromUtf8(pagescripts::pageReadScript(true)), fromUtf8(pagescripts::unrenderedDocumentScript()),
        [](const QString &secret, const QString &requestKey) {
            return fromUtf8(pagescripts::frameSelfReadScript(secret.toStdString(), requestKey.toStdString()));
        },
        [](const QString &secret, const QString &readId, bool askOthers) {
            return fromUtf8(
                pagescripts::frameTreeRequestScript(secret.toStdString(), readId.toStdString(), askOthers));
        }};
}

} // namespace

// The options are kept by reference and read as pages start, so they must outlive the run and
// their addresses must not change.
ChromiumDumpRun::ChromiumDumpRun(const DumpOptions &options, QObject *parent)
    : AddressRun(parent)
    , m_options(options)
    , m_scripts(readScripts())
    , m_secret(fromUtf8(pagescripts::randomSessionToken()))
    , m_requestKey(fromUtf8(pagescripts::randomSessionToken()))
    , m_formats(harvesting::DateTimeFormats::fromCurrentLocale())
    , m_release(static_cast<std::size_t>(options.addresses.size()))
    , m_pages(static_cast<std::size_t>(options.addresses.size()), nullptr) {}

ChromiumDumpRun::~ChromiumDumpRun() {
    // The pages first: they still speak to their engine as they go.
    for (ChromiumPageDump *page : m_pages)
        delete page;
    m_engines.clear();
}

void ChromiumDumpRun::start() {
    if (m_pages.empty()) {
        // Queued, so that with no addresses the caller of start() still gets control back before
        // finished() comes.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
        return;
    }
    startEngine();
}

void ChromiumDumpRun::startEngine() {
    auto engine = std::make_unique<ChromiumEngine>(kProgramName);
    ChromiumEngine *started = engine.get();
    m_engines.push_back(std::move(engine));
    connect(started, &ChromiumEngine::ready, this, [this] { engineReady(); });
    connect(started, &ChromiumEngine::ended, this, [this, started](const QString &reason) {
        // The product text is set just before ready is emitted, so an empty one means that this
        // engine never got that far.
        const bool wasReady = started->product().size() > 0;
        // Pages are told before the run decides how to go on. Their finished signals are connected
        // as queued, so m_pages does not change during this loop.
        for (ChromiumPageDump *page : m_pages) {
            if (page)
                page->engineEnded(reason);
        }
        if (!wasReady)
            failUnstarted(QStringLiteral("the engine could not be started (%1)").arg(reason));
        else
            engineEnded(reason);
    });
    started->start();
}

void ChromiumDumpRun::engineReady() {
    // Starts from the pages still loading: with 4 jobs and 1 page of an earlier engine not yet
    // finished, 3 are started.
    for (int i = m_loading; i < m_options.jobs; ++i)
        startNext();
}

void ChromiumDumpRun::engineEnded(const QString &) {
    // The pages in flight finish on their own, queued; the rest wait for the next engine.
    if (m_nextToStart < m_pages.size())
        QMetaObject::invokeMethod(
            this, [this] { startEngine(); }, Qt::QueuedConnection);
}

void ChromiumDumpRun::startNext() {
    if (m_nextToStart >= m_pages.size())
        return;
    ChromiumEngine &engine = *m_engines.back();
    // Between two engines nothing starts here; engineReady fills the free slots once the new one
    // answers.
    if (!engine.isReady())
        return;
    const std::size_t index = m_nextToStart++;
    ChromiumPageDump::Context context{m_options, engine.client(), m_scripts,
                                      m_secret,  m_requestKey,    m_formats};
    auto *page = new ChromiumPageDump(m_options.addresses.at(static_cast<qsizetype>(index)), context);
    m_pages[index] = page;
    ++m_loading;
    connect(
        page, &ChromiumPageDump::finished, this, [this, index] { pageFinished(index); },
        Qt::QueuedConnection);
    page->start();
}

void ChromiumDumpRun::pageFinished(std::size_t index) {
    ChromiumPageDump *page = m_pages[index];
    if (!page)
        return;
    // Cleared before anything else, so that a repeated finished signal for this index is ignored
    // and the engine's end no longer reaches the page.
    m_pages[index] = nullptr;
    --m_loading;
    for (const QString &notice : page->notices())
        writePageLine(page->address(), notice);
    if (!page->failure().isEmpty()) {
        m_someFailed = true;
        writePageLine(page->address(), page->failure());
    }
    // A failed page is released too, with whatever it gathered; an index left out would hold back
    // the blocks after it.
    release(index, page->result());
    // Deleted later, from the event loop, as other calls queued for the page may still be on their
    // way.
    page->deleteLater();
    startNext();
}

// Fails the addresses not yet started, each with an empty block so that the ordered output can
// still complete. Pages already started are left to finish by themselves.
void ChromiumDumpRun::failUnstarted(const QString &reason) {
    while (m_nextToStart < m_pages.size()) {
        const std::size_t index = m_nextToStart++;
        m_someFailed = true;
        writePageLine(m_options.addresses.at(static_cast<qsizetype>(index)), reason);
        release(index, {});
    }
}

void ChromiumDumpRun::release(std::size_t index, const DumpedPage &page) {
    // Completing one page can make several blocks due, or none while an earlier page is still out.
    for (const std::string &due : m_release.complete(index, writePage(page, m_options.format)))
        m_sink.write(due);
    // Queued, so that pageFinished can still delete its page and return before a listener reacts
    // to the end of the run.
    if (m_release.allReleased())
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
}

int ChromiumDumpRun::exitStatus() const {
    return m_someFailed ? kExitSomePageFailed : kExitAllGathered;
}

} // namespace anchortrawler::companion::chromium
