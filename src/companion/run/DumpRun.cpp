#include "companion/run/DumpRun.h"

#include "companion/core/ExitStatus.h"
#include "companion/core/LinkWriter.h"
#include "companion/qtengine/FrameScripts.h"
#include "companion/qtengine/PageDump.h"
#include "companion/qtengine/UnrenderedDocumentScript.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "engine/BridgeScripts.h"
#include "engine/PageScripts.h"
#include "engine/SessionToken.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace anchortrawler::companion {

namespace {

// Runs `source` in every document, frames included, as it is created: before any script of the page,
// so that a message listener it adds is the document's first.
void insertEveryDocumentScript(QWebEngineProfile *profile, const QString &name, const QString &source) {
    engine::insertBridgeScript(profile, name, source, QWebEngineScript::DocumentCreation,
                               engine::ScriptReach::EveryDocument);
}

} // namespace

DumpRun::DumpRun(const DumpOptions &options, QWebEngineProfile *profile, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_profile(profile)
    , m_secret(engine::randomSessionToken())
    , m_formats(harvesting::DateTimeFormats::fromCurrentLocale())
    , m_release(static_cast<std::size_t>(options.addresses.size()))
    , m_pages(static_cast<std::size_t>(options.addresses.size()), nullptr) {
    // No page is ever shown: its documents are read without being laid out.
    insertEveryDocumentScript(m_profile, QStringLiteral("anchortrawler-unrendered"),
                              unrenderedDocumentScript());
    // Every frame of every page gets its read of itself, when frames are read in their own context or
    // their addresses are wanted.
    if (options.frames == FrameMode::AllFrames ||
        (options.frames == FrameMode::Frames && options.format == OutputFormat::Json))
        insertEveryDocumentScript(m_profile, QStringLiteral("anchortrawler-frame-read"),
                                  frameSelfReadScript(m_secret, engine::randomSessionToken()));
}

DumpRun::~DumpRun() {
    for (PageDump *page : m_pages)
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
    PageDump::Context context{m_options, m_profile, m_secret, m_gate, m_formats};
    auto *page = new PageDump(m_options.addresses.at(static_cast<qsizetype>(index)), context);
    m_pages[index] = page;
    ++m_loading;
    connect(
        page, &PageDump::finished, this, [this, index] { pageFinished(index); }, Qt::QueuedConnection);
    page->start();
}

void DumpRun::pageFinished(std::size_t index) {
    PageDump *page = m_pages[index];
    m_pages[index] = nullptr;
    --m_loading;
    for (const QString &notice : page->notices())
        writePageLine(page->address(), notice);
    if (!page->failure().isEmpty()) {
        m_someFailed = true;
        writePageLine(page->address(), page->failure());
    }
    const std::string block = writePage(page->result(), m_options.format);
    page->deleteLater();
    for (const std::string &due : m_release.complete(index, block))
        m_sink.write(due);
    startNext();
    if (m_release.allReleased())
        emit finished();
}

int DumpRun::exitStatus() const {
    return m_someFailed ? kExitSomePageFailed : kExitAllGathered;
}

} // namespace anchortrawler::companion
