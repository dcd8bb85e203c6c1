#include "companion/qtengine/QtPageEngine.h"

#include "companion/qtengine/FrameScripts.h"
#include "companion/qtengine/PageDump.h"
#include "companion/qtengine/UnrenderedDocumentScript.h"
#include "companion/run/DumpOptions.h"
#include "engine/BridgeScripts.h"
#include "engine/SessionToken.h"

#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <algorithm>
#include <utility>

namespace anchortrawler::companion {

namespace {

// Runs `source` in every document, frames included, as it is created: before any script of the page,
// so that a message listener it adds is the document's first.
void insertEveryDocumentScript(QWebEngineProfile *profile, const QString &name, const QString &source) {
    engine::insertBridgeScript(profile, name, source, QWebEngineScript::DocumentCreation,
                               engine::ScriptReach::EveryDocument);
}

} // namespace

QtPageEngine::QtPageEngine(const DumpOptions &options, std::unique_ptr<QWebEngineProfile> profile)
    : m_profile(std::move(profile))
    , m_identity(std::make_unique<ProfileIdentity>(m_profile.get(), options))
    , m_options(options)
    , m_secret(engine::randomSessionToken())
    , m_formats(harvesting::DateTimeFormats::fromCurrentLocale())
    , m_spares(m_profile.get(), m_secret,
               options.layout ? QSize(options.viewportWidth, options.viewportHeight) : QSize()) {
    // Pages not to be laid out are read without a layout of their documents.
    if (!options.layout)
        insertEveryDocumentScript(m_profile.get(), QStringLiteral("anchortrawler-unrendered"),
                                  unrenderedDocumentScript());
    // Every frame of every page gets its read of itself, when frames are read in their own context or
    // their addresses are wanted; only the first gives its links.
    if (options.frames == FrameMode::AllFrames)
        insertEveryDocumentScript(
            m_profile.get(), QStringLiteral("anchortrawler-frame-read"),
            frameSelfReadScriptReaching(m_secret, engine::randomSessionToken(), options.linkReach()));
    else if (options.frames == FrameMode::Frames && options.format == OutputFormat::Json)
        insertEveryDocumentScript(m_profile.get(), QStringLiteral("anchortrawler-frame-read"),
                                  frameSelfReadScript(m_secret, engine::randomSessionToken()));
}

// The run's pages are gone by now: the profile must outlive them.
QtPageEngine::~QtPageEngine() = default;

std::unique_ptr<PageJob> QtPageEngine::createJob(const QString &address) {
    ++m_jobsMade;
    // While pages are left to begin, as many spares as pages load at once stand ready.
    const qsizetype left = m_options.addresses.size() - m_jobsMade;
    m_spares.keep(static_cast<int>(std::clamp<qsizetype>(left, 0, m_options.jobs)));
    m_identity->preparePage(QUrl::fromUserInput(address));
    return std::make_unique<PageDump>(
        address, PageDump::Context{m_options, m_profile.get(), m_spares, m_secret, m_formats});
}

std::vector<Cookie> QtPageEngine::cookiesAtEnd() const {
    return m_identity->cookies();
}

} // namespace anchortrawler::companion
