#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace anchortrawler::companion {
class ForcedEndCleanup;
} // namespace anchortrawler::companion

namespace anchortrawler::companion::chromium {

class DevToolsClient;
class EngineProcess;
class RendererMemoryWatch;
class UserDataFolder;

// One headless shell driven over its pipe: started by start(), ready once it has answered its
// first command (which gives its version), ended when its pipe closes (the process died or was
// killed) or when the engine is destroyed, which takes the process and its user-data folder along.
class ChromiumEngine : public QObject {
    Q_OBJECT

public:
    // A blank page in a browser context of its own, made before a page asks for it, so that its
    // renderer starts while other pages load. It holds nothing of any page yet.
    struct SpareTarget {
        QString browserContext;
        QString target;
    };

    // A renderer of the engine that holds more than `rendererBoundBytes` is ended.
    // `extraArguments` go to the shell after its own.
    ChromiumEngine(const char *programName, std::uint64_t rendererBoundBytes, QStringList extraArguments = {},
                   QObject *parent = nullptr);
    ~ChromiumEngine() override;

    void start();

    bool isReady() const { return m_ready; }
    bool hasEnded() const { return m_ended; }
    // The shell's product text ("HeadlessChrome/156.0.7500.1"), once ready.
    const QString &product() const { return m_product; }
    // The shell's own User-Agent, once ready.
    const QString &userAgent() const { return m_userAgent; }
    // Why it ended, once it has.
    const QString &endReason() const { return m_endReason; }
    pid_t pid() const;
    // Only while ready and not ended.
    DevToolsClient &client();
    // Whether a renderer was ended for its memory just now; true once for each.
    bool takeRendererEndedForMemory();

    // How many spare targets to keep made (as pages will still begin); made once ready.
    void keepSpares(int count);
    // A spare target for a page that begins now, if one is made; another is made in its place.
    std::optional<SpareTarget> takeSpare();

signals:
    void ready();
    // The start failed or the engine went away; `reason` says why, in a few words.
    void ended(const QString &reason);

private:
    void end(const QString &reason);
    void makeSpares();

    const char *m_programName;
    std::uint64_t m_rendererBoundBytes;
    QStringList m_extraArguments;
    std::unique_ptr<UserDataFolder> m_folder;
    std::unique_ptr<EngineProcess> m_process;
    std::unique_ptr<DevToolsClient> m_client;
    std::unique_ptr<RendererMemoryWatch> m_memoryWatch;
    // The shell and its folder go even when the program ends without unwinding.
    std::unique_ptr<ForcedEndCleanup> m_forcedEndCleanup;
    QString m_product;
    QString m_userAgent;
    QString m_endReason;
    std::deque<SpareTarget> m_spares;
    int m_sparesWanted = 0;
    int m_sparesComing = 0;
    bool m_ready = false;
    bool m_ended = false;
};

} // namespace anchortrawler::companion::chromium
