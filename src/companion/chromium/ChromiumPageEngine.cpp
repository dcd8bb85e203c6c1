#include "companion/chromium/ChromiumPageEngine.h"

#include "companion/chromium/ChromiumEngine.h"
#include "companion/chromium/ChromiumPageDump.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/DumpOptions.h"
#include "pagescripts/PageScripts.h"
#include "pagescripts/SessionToken.h"

#include <algorithm>

namespace anchortrawler::companion::chromium {

namespace {

QString fromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// The page scripts' one source, as this bridge hands them to the shell, taking each page's links as
// far as the options say.
ReadScripts readScripts(const DumpOptions &options) {
    const pagescripts::LinkReach reach = options.linkReach();
    // The frames' reads of themselves give links only for a read of every frame.
    const pagescripts::LinkReach frameReach =
        options.frames == FrameMode::AllFrames ? reach : pagescripts::LinkReach();
    ReadScripts scripts{
        fromUtf8(reach.any() ? pagescripts::pageReadScript(reach) : pagescripts::pageReadScript(true)),
        fromUtf8(pagescripts::unrenderedDocumentScript()), fromUtf8(pagescripts::renderedFramesScript()),
        [frameReach](const QString &secret, const QString &requestKey) {
            return fromUtf8(
                pagescripts::frameSelfReadScript(secret.toStdString(), requestKey.toStdString(), frameReach));
        },
        [](const QString &secret, const QString &readId, bool askOthers) {
            return fromUtf8(
                pagescripts::frameTreeRequestScript(secret.toStdString(), readId.toStdString(), askOthers));
        }};
    if (options.shadowTrees) {
        scripts.pageReadWithClosedRoots = fromUtf8(pagescripts::pageReadScript(reach, true));
        scripts.frameTreeRequestWithClosedRoots = [](const QString &secret, const QString &readId,
                                                     bool lightOnly) {
            return fromUtf8(pagescripts::frameTreeRequestScript(secret.toStdString(), readId.toStdString(),
                                                                false, true, lightOnly));
        };
        scripts.frameSelfReadRequest = [](const QString &secret, const QString &readId, bool lightOnly) {
            return fromUtf8(pagescripts::frameSelfReadRequestScript(secret.toStdString(),
                                                                    readId.toStdString(), lightOnly));
        };
        const pagescripts::LinkReach light{reach.details, false, reach.media, reach.mediaOnly};
        scripts.pageReadOutsideShadowTrees =
            fromUtf8(light.any() ? pagescripts::pageReadScript(light) : pagescripts::pageReadScript(true));
        scripts.lightLinkCount = fromUtf8(pagescripts::reachableLinkCountScript(true, reach));
        scripts.searchedTags.clear();
        for (const std::string &tag : pagescripts::reachedTagNames(reach))
            scripts.searchedTags << fromUtf8(tag);
        scripts.keepClosedRoots = [](const QString &secret) {
            // The call's text opens with its script's comment lines: bracketed, so that `return` takes it.
            return QStringLiteral("function () { return (%1); }")
                .arg(fromUtf8(pagescripts::frameClosedRootsScript(secret.toStdString())));
        };
    }
    scripts.reachableLinkCount = fromUtf8(pagescripts::reachableLinkCountScript(false, reach));
    return scripts;
}

// The proxy of --proxy, for every request: the shell would leave loopback addresses out of it.
QStringList proxyArguments(const DumpOptions &options) {
    if (!options.proxy)
        return {};
    return {QStringLiteral("--proxy-server=") + proxyServerSwitch(*options.proxy),
            QStringLiteral("--proxy-bypass-list=<-loopback>")};
}

} // namespace

ChromiumPageEngine::ChromiumPageEngine(const DumpOptions &options)
    : m_options(options)
    , m_scripts(readScripts(options))
    , m_identity(options)
    , m_secret(fromUtf8(pagescripts::randomSessionToken()))
    , m_requestKey(fromUtf8(pagescripts::randomSessionToken()))
    , m_formats(harvesting::DateTimeFormats::fromCurrentLocale()) {}

// The run's pages are gone by now: they speak to their engine as they go.
ChromiumPageEngine::~ChromiumPageEngine() = default;

std::unique_ptr<PageJob> ChromiumPageEngine::createJob(const QString &address) {
    ChromiumEngine &engine = currentEngine();
    ++m_jobsMade;
    // While pages are left to begin, as many blank targets as pages load at once stand ready, so
    // that a page's renderer has started before its turn comes.
    const qsizetype left = m_options.addresses.size() - m_jobsMade;
    engine.keepSpares(static_cast<int>(std::clamp<qsizetype>(left, 0, m_options.jobs)));
    return std::make_unique<ChromiumPageDump>(address, ChromiumPageDump::Context{m_options, engine, m_scripts,
                                                                                 m_identity, m_secret,
                                                                                 m_requestKey, m_formats});
}

std::vector<Cookie> ChromiumPageEngine::cookiesAtEnd() const {
    return {};
}

ChromiumEngine &ChromiumPageEngine::currentEngine() {
    // An engine that gave its product had started; one that ended before it never will, and is kept
    // so that the pages left fail with its reason.
    const bool needed =
        m_engines.empty() || (m_engines.back()->hasEnded() && !m_engines.back()->product().isEmpty());
    if (needed) {
        m_engines.push_back(std::make_unique<ChromiumEngine>(
            kProgramName, static_cast<std::uint64_t>(m_options.maxMemoryMegabytes) << 20,
            proxyArguments(m_options)));
        m_engines.back()->start();
    }
    return *m_engines.back();
}

} // namespace anchortrawler::companion::chromium
