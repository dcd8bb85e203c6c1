#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <sys/types.h>

namespace anchortrawler::companion::chromium {

class DevToolsClient;
class EngineProcess;
class UserDataFolder;

// One headless shell driven over its pipe: started by start(), ready once it has answered its
// first command (which gives its version), ended when its pipe closes (the process died or was
// killed) or when the engine is destroyed, which takes the process and its user-data folder along.
class ChromiumEngine : public QObject {
    Q_OBJECT

public:
    explicit ChromiumEngine(const char *programName, QObject *parent = nullptr);
    ~ChromiumEngine() override;

    void start();

    bool isReady() const { return m_ready; }
    bool hasEnded() const { return m_ended; }
    // The shell's product text ("HeadlessChrome/156.0.7500.1"), once ready.
    const QString &product() const { return m_product; }
    // Why it ended, once it has.
    const QString &endReason() const { return m_endReason; }
    pid_t pid() const;
    // Only while ready and not ended.
    DevToolsClient &client();

signals:
    void ready();
    // The start failed or the engine went away; `reason` says why, in a few words.
    void ended(const QString &reason);

private:
    void end(const QString &reason);

    const char *m_programName;
    std::unique_ptr<UserDataFolder> m_folder;
    std::unique_ptr<EngineProcess> m_process;
    std::unique_ptr<DevToolsClient> m_client;
    QString m_product;
    QString m_endReason;
    bool m_ready = false;
    bool m_ended = false;
};

} // namespace anchortrawler::companion::chromium
