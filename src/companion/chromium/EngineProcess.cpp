#include "companion/chromium/EngineProcess.h"

#include "companion/chromium/HeadlessShell.h"
#include "companion/chromium/PipeTransport.h"
#include "system/ErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace anchortrawler::companion::chromium {

namespace {

// The protocol's fixed descriptors in the child.
constexpr int kCommandFd = 3;
constexpr int kReplyFd = 4;

constexpr char kFolderPrefix[] = "anchortrawler-dump-";

QString errnoText() {
    return QString::fromLocal8Bit(system::describeError(errno).c_str());
}

void closeFrom(int lowest) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(lowest), ~0U, 0) == 0)
        return;
#endif
    // Reached where the system call is absent or fails: closes one by one up to the descriptor
    // limit, or up to 65536 when sysconf gives no positive one.
    const long highest = ::sysconf(_SC_OPEN_MAX);
    for (long fd = lowest; fd < (highest > 0 ? highest : 65536); ++fd)
        ::close(static_cast<int>(fd));
}

// Only async-signal-safe calls from here to exec: the companion has threads.
[[noreturn]] void becomeEngine(pid_t parent, int commandRead, int replyWrite, const char *program,
                               char *const *argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and prctl, and then no death signal would come; a
    // changed parent id shows it.
    if (::getppid() != parent)
        ::_exit(127);
    ::setpgid(0, 0);
    // Above every descriptor the protocol needs, so that neither end is closed by the other's dup2.
    const int command = ::fcntl(commandRead, F_DUPFD, 10);
    // If replyWrite were 3, the dup2 onto 3 below would close it before it was moved to 4. The
    // copies also matter when an end already has its final number: dup2 of a descriptor onto
    // itself keeps O_CLOEXEC, and exec would close it.
    const int reply = ::fcntl(replyWrite, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    if (command < 0 || reply < 0 || null < 0)
        ::_exit(127);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::dup2(command, kCommandFd);
    ::dup2(reply, kReplyFd);
    closeFrom(kReplyFd + 1);
    // The signal mask survives exec, so signals blocked in the forking thread would stay blocked
    // in the engine.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program, argv);
    ::_exit(127);
}

} // namespace

EngineProcess::EngineProcess(const QString &program, const QStringList &arguments) {
    int commands[2];
    int replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        m_failure = QStringLiteral("no pipe for the engine: %1").arg(errnoText());
        return;
    }
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        m_failure = QStringLiteral("no pipe for the engine: %1").arg(errnoText());
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    const std::string programPath = program.toStdString();
    std::vector<std::string> texts{programPath};
    for (const QString &argument : arguments)
        texts.push_back(argument.toStdString());
    // Built before the fork, since allocating memory is not allowed in the child. The pointers
    // lead into `texts`, which must not change from here on. The arguments {"--headless"} give the
    // program path, "--headless" and the closing null.
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        becomeEngine(parent, commands[0], replies[1], programPath.c_str(), argv.data());
    ::close(commands[0]);
    ::close(replies[1]);
    if (child < 0) {
        m_failure = QStringLiteral("the engine could not be started: %1").arg(errnoText());
        ::close(commands[1]);
        ::close(replies[0]);
        return;
    }
    // Set from this side as well, so that a kill of the group right after the start reaches it.
    ::setpgid(child, child);
    // Set only after a successful fork; on the earlier returns all three stay -1, which failed(),
    // takeTransport() and the destructor go by.
    m_pid = child;
    m_toEngine = commands[1];
    m_fromEngine = replies[0];
}

EngineProcess::~EngineProcess() {
    kill();
    if (m_toEngine >= 0)
        ::close(m_toEngine);
    if (m_fromEngine >= 0)
        ::close(m_fromEngine);
}

std::unique_ptr<PipeTransport> EngineProcess::takeTransport() {
    if (m_toEngine < 0 || m_fromEngine < 0)
        return nullptr;
    auto transport = std::make_unique<PipeTransport>(m_toEngine, m_fromEngine, kHeadlessShellFraming);
    // Given up here, or the destructor would close descriptors that the transport now uses.
    m_toEngine = -1;
    m_fromEngine = -1;
    return transport;
}

void EngineProcess::kill() {
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    // Waiting reaps the child; a signal may interrupt it, so it is repeated. Clearing m_pid then
    // makes a second call harmless, as the number may soon belong to another process.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

void UserDataFolder::clearLeftFolders(const QString &parent) {
    const QDir folder(parent);
    const QFileInfoList entries = folder.entryInfoList({QLatin1String(kFolderPrefix) + QLatin1Char('*')},
                                                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || entry.ownerId() != ::geteuid())
            continue;
        const int descriptor = ::open(QFile::encodeName(entry.filePath()).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            QDir(entry.filePath()).removeRecursively();
        ::close(descriptor);
    }
}

UserDataFolder::UserDataFolder() {
    const QString parent = QDir::tempPath();
    clearLeftFolders(parent);
    // Made under a name the clearing passes by, and named only once locked: a run starting at the
    // same moment never takes it for a left one.
    QByteArray pattern = QFile::encodeName(parent) + "/." + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return;
    const QString unnamed = QFile::decodeName(pattern);
    m_lock = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const QString named = parent + QLatin1Char('/') + QFileInfo(unnamed).fileName().mid(1);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(pattern.constData(), QFile::encodeName(named).constData()) != 0) {
        QDir(unnamed).removeRecursively();
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        return;
    }
    m_path = named;
}

UserDataFolder::~UserDataFolder() {
    if (made())
        QDir(m_path).removeRecursively();
    if (m_lock >= 0)
        ::close(m_lock);
}

} // namespace anchortrawler::companion::chromium
