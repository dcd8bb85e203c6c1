/*
 * Runs the program in a process of its own and lets a test follow it from outside. In the child,
 * the normal start-up is called with a callback that, once the window shows, listens for commands
 * and plays a scenario read from the environment, reporting each step as a line on stdout. In the
 * parent, a QProcess starts that child, and its output is cut into lines that the tests search.
 * The parent's lines grow only when QProcess signals are delivered or waitForExit() collects the
 * rest, so waiting has to keep the event loop running.
 */
#include "support/ProgramChild.h"

#include "shell/browser/TWebBrowser.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/startup/Anchortrawler.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"
#include "support/EventWait.h"
#include "support/WindowSteps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <memory>
#include <unistd.h>

namespace anchortrawler::faults {

namespace {

const char kChildMode[] = "ANCHORTRAWLER_FAULTS_CHILD";

// The flush matters because stdout is a pipe here and would be buffered in blocks: the parent
// would wait for a line still held in the child, and a killed child would lose it.
void say(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString setting(const char *name) {
    return qEnvironmentVariable(name);
}

void sayWindowId(const QWidget &window, const QString &prefix) {
    say(prefix + QStringLiteral("0x") + QString::number(window.winId(), 16));
}

// Says every change of the window's native id: the window made anew.
class WindowIdWatch : public QObject {
public:
    // The watched window is also the parent, so the filter lives exactly as long as the window and
    // needs no other owner.
    explicit WindowIdWatch(QWidget &window)
        : QObject(&window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::WinIdChange)
            sayWindowId(*static_cast<QWidget *>(watched), QStringLiteral("recreated window "));
        // The event is only observed; returning true would keep it from the window.
        return false;
    }
};

// The scenario, run from the event loop once the window shows; false with a report when a step
// did not come out as it should.
bool runScenario(shell::TForm1 &form) {
    if (qEnvironmentVariableIsSet("FAULTS_READ_TIMEOUT"))
        form.WebBrowser1->setReadTimeout(setting("FAULTS_READ_TIMEOUT").toInt());
    const QString page = setting("FAULTS_PAGE");
    if (!page.isEmpty()) {
        const int links = setting("FAULTS_PAGE_LINKS").toInt();
        if (!loadPage(form, page, links, 0, 60000)) {
            say(QStringLiteral("failed: the page did not load: ") + form.cmdGetLinks->text());
            return false;
        }
        clickGetLinks(form);
        say(QStringLiteral("gathered %1").arg(form.txtLinks->linkList().lineCount()));
        if (qEnvironmentVariableIsSet("FAULTS_WINDOW_IDS")) {
            // The id is said only after the spare renderer has a process, so a window made anew up
            // to that moment shows as a different id from the first one.
            if (!testsupport::waitFor([&form] { return form.WebBrowser1->spareRendererPid() != 0; }, 30000)) {
                say(QStringLiteral("failed: no spare renderer started"));
                return false;
            }
            sayWindowId(form, QStringLiteral("window "));
        }
    }
    const QString extra = setting("FAULTS_LINES");
    if (!extra.isEmpty()) {
        // Only the first colon separates, so the prefix may hold colons itself: "2:a:b" gives
        // count 2 and prefix "a:b", and appends "a:b0" and "a:b1".
        const int count = extra.section(QLatin1Char(':'), 0, 0).toInt();
        const QString prefix = extra.section(QLatin1Char(':'), 1);
        std::vector<std::u16string> lines;
        lines.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            lines.push_back((prefix + QString::number(i)).toStdU16String());
        form.txtLinks->appendLines(std::move(lines));
    }
    const QString next = setting("FAULTS_NEXT");
    if (!next.isEmpty()) {
        // Without a link count the load is only started, and the scenario ends while it may still
        // be under way.
        if (qEnvironmentVariableIsSet("FAULTS_NEXT_LINKS")) {
            if (!loadPage(form, next, setting("FAULTS_NEXT_LINKS").toInt(), 0, 60000)) {
                say(QStringLiteral("failed: the next page did not load: ") + form.cmdGetLinks->text());
                return false;
            }
            if (qEnvironmentVariableIsSet("FAULTS_NEXT_LOOP")) {
                // The page's own function hangs its thread, so the run waits for an answer.
                form.WebBrowser1->view()->page()->runJavaScript(QStringLiteral("startLoop()"));
                // runJavaScript() returns before the script has run, so the event loop gets 300 ms
                // for the loop to take hold before the click.
                QTest::qWait(300);
            }
            // Said before the click because the click returns only when the run is over; the
            // parent can act on the program in between.
            say(QStringLiteral("gathering"));
            clickGetLinks(form);
            say(QStringLiteral("gathered %1").arg(form.txtLinks->linkList().lineCount()));
        } else {
            typeAddressAndEnter(form, next);
            say(QStringLiteral("navigating"));
        }
    }
    return true;
}

// Reports every modal box or dialog once, by its text (a dialog that is not a box by its class).
void watchModalWidgets(QObject *owner) {
    auto *timer = new QTimer(owner);
    // Shared between the timer's ticks, so a box that stays open is not reported every 20 ms. The
    // QPointer turns null when the box is deleted, so a later box at the same address still counts
    // as new.
    auto seen = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, owner, [seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == seen->data())
            return;
        *seen = modal;
        if (const auto *box = qobject_cast<QMessageBox *>(modal))
            say(QStringLiteral("modal: ") + box->text());
        else
            say(QStringLiteral("modal: ") + QString::fromLatin1(modal->metaObject()->className()));
    });
    // Polling works while a box is open, since a modal box runs an event loop of its own in which
    // the timer keeps firing.
    timer->start(20);
}

// Lines on stdin are commands from the test: "close" closes the window as its close button does.
void listenForCommands(shell::TForm1 *form) {
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, form);
    // Keeps an unfinished line between reads, as one read may end in the middle of a command or
    // bring several.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, form, [form, notifier, pending] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of file the descriptor stays readable, so a notifier left enabled would fire
        // without pause.
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QByteArray command = pending->left(end);
            pending->remove(0, end + 1);
            // From the event loop, as a click on the close button comes.
            if (command == "close")
                QMetaObject::invokeMethod(
                    form, [form] { form->close(); }, Qt::QueuedConnection);
        }
    });
}

} // namespace

// The ProgramChild constructor sets this variable when its setup names no other program.
bool isProgramChild() {
    return qgetenv(kChildMode) == "program";
}

int runProgramChild(int argc, char **argv) {
    const bool realBoxes = qEnvironmentVariableIsSet("FAULTS_REAL_BOXES");
    // Installed before start-up, so a box that comes before the window exists is reported too. The
    // watch for real boxes has to wait for the window, which owns its timer.
    if (!realBoxes) {
        shell::setMessageBoxInterceptor(
            [](const shell::MessageBoxRequest &request) { say(QStringLiteral("box: ") + request.text); });
    }
    shell::StartupOptions options;
    options.windowShown = [realBoxes](QWidget &window) {
        auto *form = qobject_cast<shell::TForm1 *>(&window);
        if (qEnvironmentVariableIsSet("FAULTS_WINDOW_IDS")) {
            sayWindowId(*form, QStringLiteral("window "));
            new WindowIdWatch(*form);
        }
        if (realBoxes)
            watchModalWidgets(form);
        // Comes before the scenario, so that "close" is also heard while a step of the scenario is
        // waiting in the event loop.
        listenForCommands(form);
        // The zero timer lets this callback return first, so the scenario runs from the event
        // loop. With the form as context, it is dropped if the window goes before it fires.
        QTimer::singleShot(0, form, [form] {
            if (!runScenario(*form))
                return;
            say(QStringLiteral("ready"));
            // "ready" goes out first and the click gets a turn of its own, because a click that
            // opens a real box does not return until the box is closed.
            if (qEnvironmentVariableIsSet("FAULTS_THEN_CLICK"))
                QTimer::singleShot(0, form, [form] { clickGetLinks(*form); });
        });
    };
    const int code = shell::anchortrawlerMain(argc, argv, options);
    say(QStringLiteral("ended"));
    return code;
}

ProgramChild::ProgramChild(const Setup &setup)
    : m_process(std::make_unique<QProcess>()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (setup.program.isEmpty())
        environment.insert(QString::fromLatin1(kChildMode), QStringLiteral("program"));
    // Applied last, so a test's pairs override both the inherited environment and the values set
    // above. The cut is at the first equals sign: "A=b=c" sets A to "b=c".
    for (const QString &pair : setup.environment) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        environment.insert(pair.left(equals), pair.mid(equals + 1));
    }
    m_process->setProcessEnvironment(environment);
    m_process->setWorkingDirectory(setup.workingDirectory);
    m_process->setProgram(setup.program.isEmpty() ? QCoreApplication::applicationFilePath() : setup.program);
    // Keeps stderr out of stdout, where a stray piece of text could break up a report line.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Zero means no change of user. In the modifier the groups go first, because a process that
    // has given up root may no longer change them; if any step fails, the child exits with 97
    // rather than run the program as root.
    if (setup.uid != 0) {
        const uid_t uid = setup.uid;
        const gid_t gid = setup.gid;
        m_process->setChildProcessModifier([uid, gid] {
            // Between fork and exec: only async-signal-safe calls, and no way back to root.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
                _exit(97);
        });
    }
    // Connected before start(), so no output can arrive unnoticed.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                     [this] { readOutput(); });
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { readErrors(); });
    m_process->start();
    m_process->waitForStarted(10000);
}

ProgramChild::~ProgramChild() {
    // Killing and then waiting means a test that stops halfway leaves no program running behind
    // it.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

bool ProgramChild::started() const {
    // A process that has already ended still counts as started; only a failed launch does not.
    return m_process->state() != QProcess::NotRunning || m_process->error() != QProcess::FailedToStart;
}

qint64 ProgramChild::pid() const {
    return m_process->processId();
}

void ProgramChild::readOutput() {
    // Chunks need not end at line ends: "gath" followed by "ered 3\nrea" gives the line "gathered
    // 3" and leaves "rea" pending. Decoding whole lines also keeps a UTF-8 character split between
    // two reads intact.
    m_pending += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

void ProgramChild::readErrors() {
    m_pendingErrors += m_process->readAllStandardError();
    qsizetype end;
    while ((end = m_pendingErrors.indexOf('\n')) >= 0) {
        m_errorLines << QString::fromUtf8(m_pendingErrors.left(end));
        m_pendingErrors.remove(0, end + 1);
    }
}

QStringList ProgramChild::errorLinesStartingWith(const QString &prefix) const {
    QStringList found;
    for (const QString &line : m_errorLines) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

QString ProgramChild::rescueCopyNamed() const {
    const QString marker = QStringLiteral("; the list is saved in ");
    for (const QString &line :
         errorLinesStartingWith(QStringLiteral("anchortrawler: links.txt could not be saved ("))) {
        // The last marker is taken, so the same words earlier in the line do not cut the path
        // short; the path is everything after it.
        const qsizetype at = line.lastIndexOf(marker);
        if (at >= 0)
            return line.mid(at + marker.size());
    }
    return {};
}

bool ProgramChild::closeWindow() {
    // 6 is the length of "close\n". True means the command was written to the pipe, not that the
    // window has closed; waitForExit() tells that.
    return running() && m_process->write("close\n") == 6 && m_process->waitForBytesWritten(5000);
}

bool ProgramChild::waitForLine(const QString &prefix, int timeoutMs) {
    // The wait runs the event loop, which lets readOutput() add lines. Old lines count: after one
    // "gathered 3", waiting for "gathered" again succeeds at once, even if a second run is still
    // going.
    return QTest::qWaitFor([&] { return !linesStartingWith(prefix).isEmpty(); }, timeoutMs);
}

QStringList ProgramChild::lines() const {
    return m_lines;
}

QStringList ProgramChild::linesStartingWith(const QString &prefix) const {
    QStringList found;
    for (const QString &line : m_lines) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

bool ProgramChild::waitUntilCatchingSignals(int timeoutMs) {
    return QTest::qWaitFor([this] { return running() && catchesTerminationSignals(pid()); }, timeoutMs);
}

bool ProgramChild::sendSignal(int signalNumber) {
    // processId() is 0 for a process that is not running, and kill() with 0 would signal the
    // test's own process group, so running() must be asked first.
    return running() && ::kill(static_cast<pid_t>(pid()), signalNumber) == 0;
}

bool ProgramChild::waitForExit(int timeoutMs) {
    const bool finished = QTest::qWaitFor([this] { return !running(); }, timeoutMs);
    // Takes in what is still unread, such as a final "ended", so the lines can be searched right
    // after this returns. A last piece without a line end stays pending.
    readOutput();
    readErrors();
    return finished;
}

bool ProgramChild::running() const {
    return m_process->state() != QProcess::NotRunning;
}

bool ProgramChild::exitedWithZero() const {
    // A process still running or ended by a signal gives -1 and so does not count as zero.
    return exitCode() == 0;
}

int ProgramChild::exitCode() const {
    return !running() && m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString ProgramChild::describe() const {
    // The program's own lines on stderr; the engine's chatter is left out.
    const QStringList errors = errorLinesStartingWith(QStringLiteral("anchortrawler"));
    // Both texts go into one arg() call, so a "%5" in the program's output is not mistaken for the
    // place of the errors.
    return QStringLiteral("state %1, exit status %2, code %3, output:\n%4\nstderr:\n%5")
        .arg(m_process->state())
        .arg(m_process->exitStatus())
        .arg(m_process->exitCode())
        .arg(m_lines.join(QLatin1Char('\n')), errors.join(QLatin1Char('\n')));
}

} // namespace anchortrawler::faults
