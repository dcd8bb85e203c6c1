#include "companion/chromium/ChromiumEngine.h"

#include "companion/chromium/DevToolsClient.h"
#include "companion/chromium/EngineProcess.h"
#include "companion/chromium/HeadlessShell.h"
#include "companion/chromium/PipeTransport.h"
#include "companion/chromium/RendererMemoryWatch.h"
#include "companion/run/ForcedEndCleanup.h"
#include "sandbox/SandboxRule.h"

#include <QPointer>
#include <utility>

namespace anchortrawler::companion::chromium {

ChromiumEngine::ChromiumEngine(const char *programName, std::uint64_t rendererBoundBytes,
                               QStringList extraArguments, QObject *parent)
    : QObject(parent)
    , m_programName(programName)
    , m_rendererBoundBytes(rendererBoundBytes)
    , m_extraArguments(std::move(extraArguments)) {}

ChromiumEngine::~ChromiumEngine() {
    m_forcedEndCleanup.reset();
    // The client goes first: nobody is told of the pipe's end now.
    m_memoryWatch.reset();
    m_client.reset();
    m_process.reset();
    m_folder.reset();
}

pid_t ChromiumEngine::pid() const {
    return m_process ? m_process->pid() : -1;
}

DevToolsClient &ChromiumEngine::client() {
    return *m_client;
}

bool ChromiumEngine::takeRendererEndedForMemory() {
    return m_memoryWatch && m_memoryWatch->takeRecentEnd();
}

void ChromiumEngine::start() {
    auto fail = [this](const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { end(reason); }, Qt::QueuedConnection);
    };
    m_folder = std::make_unique<UserDataFolder>();
    if (!m_folder->made())
        return fail(QStringLiteral("no folder for the engine's data"));
    const bool withoutSandbox = sandbox::engineSandboxMustBeOff(m_programName);
    m_process = std::make_unique<EngineProcess>(
        headlessShellPath(), headlessShellArguments(m_folder->path(), withoutSandbox) + m_extraArguments);
    if (m_process->failed())
        return fail(m_process->failure());
    m_forcedEndCleanup = std::make_unique<ForcedEndCleanup>([this] {
        m_process->kill();
        m_folder.reset();
    });
    // The shell leads its own process group, which holds every process it starts.
    m_memoryWatch = std::make_unique<RendererMemoryWatch>(m_process->pid(), m_rendererBoundBytes);
    m_client = std::make_unique<DevToolsClient>(m_process->takeTransport());
    connect(m_client.get(), &DevToolsClient::closed, this, [this](const QString &reason) { end(reason); });
    m_client->send(QStringLiteral("Browser.getVersion"), {}, [this](const DevToolsReply &reply) {
        if (!reply.ok() || m_ended)
            return;
        m_product = reply.result.value(QStringLiteral("product")).toString();
        m_userAgent = reply.result.value(QStringLiteral("userAgent")).toString();
        m_ready = true;
        emit ready();
        makeSpares();
    });
}

void ChromiumEngine::keepSpares(int count) {
    m_sparesWanted = count;
    makeSpares();
}

std::optional<ChromiumEngine::SpareTarget> ChromiumEngine::takeSpare() {
    if (m_spares.empty())
        return std::nullopt;
    SpareTarget spare = m_spares.front();
    m_spares.pop_front();
    makeSpares();
    return spare;
}

void ChromiumEngine::makeSpares() {
    if (!m_ready)
        return;
    QPointer<ChromiumEngine> self(this);
    while (static_cast<int>(m_spares.size()) + m_sparesComing < m_sparesWanted) {
        ++m_sparesComing;
        m_client->send(
            QStringLiteral("Target.createBrowserContext"), {}, [self](const DevToolsReply &context) {
                if (!self || !self->m_ready)
                    return;
                const QString contextId = context.result.value(QStringLiteral("browserContextId")).toString();
                if (!context.ok() || contextId.isEmpty()) {
                    --self->m_sparesComing;
                    return;
                }
                self->m_client->send(QStringLiteral("Target.createTarget"),
                                     {{QStringLiteral("url"), QStringLiteral("about:blank")},
                                      {QStringLiteral("browserContextId"), contextId}},
                                     [self, contextId](const DevToolsReply &target) {
                                         if (!self || !self->m_ready)
                                             return;
                                         --self->m_sparesComing;
                                         const QString targetId =
                                             target.result.value(QStringLiteral("targetId")).toString();
                                         if (target.ok() && !targetId.isEmpty())
                                             self->m_spares.push_back({contextId, targetId});
                                     });
            });
    }
}

void ChromiumEngine::end(const QString &reason) {
    if (m_ended)
        return;
    m_ended = true;
    m_ready = false;
    m_memoryWatch.reset();
    // Whatever is left of the process (its helpers) goes now, before anyone starts another.
    if (m_process)
        m_process->kill();
    m_endReason = reason.isEmpty() ? QStringLiteral("the engine ended") : reason;
    emit ended(m_endReason);
}

} // namespace anchortrawler::companion::chromium
