#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

namespace anchortrawler::companion::chromium {

class PipeTransport;

// One headless shell process with its DevTools pipe on fds 3 (commands) and 4 (replies and events)
// and nothing else inherited: stdin and stdout are /dev/null and so is stderr, which carries only
// the engine's own chatter. The child gets SIGKILL when the companion ends in any way (its parent's
// death signal), leads a process group of its own so that its helpers go with it, and works in a
// fresh user-data folder removed when the process is gone.
class EngineProcess {
public:
    // Starts the shell; failed() says whether it did.
    EngineProcess(const QString &program, const QStringList &arguments);
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    bool failed() const { return m_pid <= 0; }
    const QString &failure() const { return m_failure; }
    pid_t pid() const { return m_pid; }
    // The pipe, owned by the caller from here on, framed as the shell's switches ask; null after the
    // first call or when the start failed.
    std::unique_ptr<PipeTransport> takeTransport();

    // Ends the process group at once and waits for the shell.
    void kill();

private:
    pid_t m_pid = -1;
    int m_toEngine = -1;
    int m_fromEngine = -1;
    QString m_failure;
};

// A folder of its own under the temporary folder ($TMPDIR/anchortrawler-dump-XXXXXX), made when
// constructed and removed (with all the engine wrote in it) when destroyed. The process holds a lock
// on it while it lives, so that a folder an ended run left behind (a SIGKILL cannot be caught) is
// known by its lock being free: such folders are removed before a new one is made.
class UserDataFolder {
public:
    UserDataFolder();
    ~UserDataFolder();
    UserDataFolder(const UserDataFolder &) = delete;
    UserDataFolder &operator=(const UserDataFolder &) = delete;

    bool made() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }

    // Removes the folders under `parent` of runs whose process is gone.
    static void clearLeftFolders(const QString &parent);

private:
    QString m_path;
    int m_lock = -1;
};

} // namespace anchortrawler::companion::chromium
