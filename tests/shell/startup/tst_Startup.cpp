#include "shell/desktop/MessageBoxes.h"
#include "shell/resources/ResourceLookup.h"
#include "shell/startup/Anchortrawler.h"
#include "shell/startup/LargeBlockMapping.h"
#include "shell/startup/TApplication.h"
#include "support/EngineProcesses.h"
#include "support/FileBytes.h"
#include "support/ProcessSignals.h"
#include "support/QtTestMain.h"
#include "support/ReadmeFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace anchortrawler::shell;
using namespace anchortrawler::testsupport;

namespace {

// This test program runs itself again in one of these modes to watch a whole process start.
const char kChildMode[] = "ANCHORTRAWLER_TST_STARTUP_CHILD";
const char kChildReadme[] = "ANCHORTRAWLER_TST_STARTUP_README";

void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void recordBoxes() {
    setMessageBoxInterceptor([](const MessageBoxRequest &request) {
        say(QStringLiteral("box: %1 | %2 | %3").arg(request.caption, request.text).arg(request.icon));
    });
}

// The start-up sequence as the program runs it; the window is reported once shown, then the event
// loop ends by itself (quitting, not closing, so that nothing else is written).
int childStartup(int argc, char **argv) {
    recordBoxes();
    StartupOptions options;
    if (qEnvironmentVariableIsSet(kChildReadme))
        options.readmeName = qEnvironmentVariable(kChildReadme);
    options.windowShown = [](QWidget &window) {
        say(QStringLiteral("window shown: %1 visible=%2")
                .arg(QString::fromLatin1(window.metaObject()->className()))
                .arg(window.isVisible()));
        // What the toolkit took from the command line and the environment.
        say(QStringLiteral("toolkit: platform=%1 direction=%2 ratio=%3 arguments=%4")
                .arg(QGuiApplication::platformName(), window.layoutDirection() == Qt::RightToLeft
                                                          ? QStringLiteral("rtl")
                                                          : QStringLiteral("ltr"))
                .arg(window.devicePixelRatioF())
                .arg(QCoreApplication::arguments().size()));
        QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
    };
    return anchortrawlerMain(argc, argv, options);
}

class ThrowingObject : public QObject {
public:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Handler failed");
        if (event->type() == QEvent::User + 1)
            throw 42;
        return QObject::event(event);
    }
};

class ThrowingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent *) override { throw std::runtime_error("Cannot close."); }
};

// An error leaving an event handler shows the error box, and the program goes on.
int childNotify(const char *programName) {
    anchortrawler::testsupport::prepareQtTestProcess();
    TApplication application(programName);
    recordBoxes();
    ThrowingObject thrower;
    ThrowingWindow window;
    window.show();
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    QTimer::singleShot(100, [&window] {
        const bool closed = window.close();
        say(QStringLiteral("closed=%1 visible=%2").arg(closed).arg(window.isVisible()));
        say(QStringLiteral("still running"));
        QCoreApplication::exit(0);
    });
    return application.exec();
}

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList out;
    QString err;
};

struct ChildSetup {
    QString program;
    QStringList environment; // NAME=value pairs added to this process's environment, NAME removes one
    QString workingDirectory;
    uid_t uid = 0; // 0: keep this process's user
    gid_t gid = 0;
    QStringList arguments{};
};

ChildRun runChild(const ChildSetup &setup) {
    QProcess process;
    process.setProgram(setup.program.isEmpty() ? QCoreApplication::applicationFilePath() : setup.program);
    process.setArguments(setup.arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : setup.environment) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0)
            environment.remove(pair);
        else
            environment.insert(pair.left(equals), pair.mid(equals + 1));
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(setup.workingDirectory);
    if (setup.uid != 0) {
        const uid_t uid = setup.uid;
        const gid_t gid = setup.gid;
        process.setChildProcessModifier([uid, gid] {
            // Between fork and exec: only async-signal-safe calls, and no way back to root.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
                _exit(97);
        });
    }
    process.start();
    ChildRun run;
    run.finished = process.waitForFinished(90000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A port on 127.0.0.1 that nothing listens on just now.
quint16 freePort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// Read from the system's socket tables rather than by connecting, which the engine's debugging
// server may answer by closing.
bool portListens(quint16 port) {
    const QString local = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QString &table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "sl local_address rem_address st ...": state 0A is LISTEN.
        for (const QByteArray &row : file.readAll().split('\n')) {
            const QStringList fields = QString::fromLatin1(row).simplified().split(QLatin1Char(' '));
            if (fields.size() > 3 && (fields[1] + QLatin1Char(' ')).endsWith(local) &&
                fields[3] == QLatin1String("0A"))
                return true;
        }
    }
    return false;
}

// Chromium's own log lines start with "[pid:tid:date/time.micros:".
bool hasChromiumLogLine(const QString &text) {
    static const QRegularExpression line(QStringLiteral("(^|\n)\\[\\d+:\\d+:\\d+/\\d+\\.\\d+:"));
    return line.match(text).hasMatch();
}

QStringList linesStartingWith(const QStringList &lines, const QString &start) {
    QStringList found;
    for (const QString &line : lines)
        if (line.startsWith(start))
            found.append(line);
    return found;
}

} // namespace

class tst_Startup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void readmeAtStartup_data();
    void readmeAtStartup();
    void unwritableFolder();
    void missingReadmeResourceEndsBeforeAnyWindow();
    void realProgramInAnotherFolder();
    void noDisplayEndsBeforeWritingAnything_data();
    void noDisplayEndsBeforeWritingAnything();
    void argumentsReachNeitherToolkitNorEngine_data();
    void argumentsReachNeitherToolkitNorEngine();
    void realProgramIgnoresItsArguments_data();
    void realProgramIgnoresItsArguments();
    void programKeepsTheRisingBlockThreshold();
    void usersTunablesWinInTheEngine_data();
    void usersTunablesWinInTheEngine();
    void engineProcessesGetTheBlockThreshold();

    void errorLeavingHandlerShowsBoxAndRunsOn();

private:
    QByteArray m_readme;
};

void tst_Startup::initTestCase() {
    m_readme = findResource(u"QORV", u"ANCHORTRAWLER");
    QCOMPARE(m_readme.size(), 901);
}

void tst_Startup::readmeAtStartup_data() {
    addReadmePlaceRows({ReadmePlace::Absent, ReadmePlace::OtherContent, ReadmePlace::ReadOnly,
                        ReadmePlace::Directory, ReadmePlace::LinkToFile});
}

void tst_Startup::readmeAtStartup() {
    QFETCH(ReadmePlace, place);

    const ReadmeFolder folder(QStringLiteral("target.txt"), "earlier\r\n");
    QVERIFY(folder.isValid());
    QVERIFY(folder.plant(place));

    const ChildRun run =
        runChild({{}, {QStringLiteral("%1=startup").arg(QLatin1String(kChildMode))}, folder.path()});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("window shown:")),
             QStringList{QStringLiteral("window shown: anchortrawler::shell::TForm1 visible=1")});
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("box:")), QStringList());

    folder.verifyAfterWrite(place, m_readme);
    if (QTest::currentTestFailed())
        return;
    if (place == ReadmePlace::Directory)
        QVERIFY(QDir(folder.readme()).isEmpty());
}

void tst_Startup::unwritableFolder() {
    if (geteuid() != 0)
        QSKIP("needs root to start the program as another user");
    const passwd *nobody = getpwnam("nobody");
    QVERIFY(nobody != nullptr);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString folder = dir.filePath(QStringLiteral("unwritable"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("unwritable")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("home")));
    QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    QVERIFY(chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid) == 0);

    const ChildRun run = runChild({{},
                                   {QStringLiteral("%1=startup").arg(QLatin1String(kChildMode)),
                                    QStringLiteral("HOME=") + home, QStringLiteral("XDG_RUNTIME_DIR=") + home,
                                    QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")},
                                   folder,
                                   nobody->pw_uid,
                                   nobody->pw_gid});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("window shown:")),
             QStringList{QStringLiteral("window shown: anchortrawler::shell::TForm1 visible=1")});
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("box:")), QStringList());
    QVERIFY(QDir(folder).isEmpty());
}

void tst_Startup::missingReadmeResourceEndsBeforeAnyWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ChildRun run = runChild({{},
                                   {QStringLiteral("%1=startup").arg(QLatin1String(kChildMode)),
                                    QStringLiteral("%1=NoSuchReadme").arg(QLatin1String(kChildReadme))},
                                   dir.path()});
    QVERIFY(run.finished);
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(QStringLiteral("anchortrawler: Resource NoSuchReadme not found\n")),
             qPrintable(run.err));
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("window shown:")), QStringList());
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("box:")), QStringList());
    QVERIFY(QDir(dir.path()).isEmpty());
}

void tst_Startup::realProgramInAnotherFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    program.setProgram(QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH));
    program.setWorkingDirectory(dir.path());
    program.start();
    QVERIFY(program.waitForStarted(10000));

    // The readme comes first, before any window; then the program keeps running until told to end.
    const QString readme = dir.filePath(kReadmeName);
    QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(readme) == m_readme, 20000);
    QVERIFY(!program.waitForFinished(2000));
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    if (geteuid() == 0) {
        const QString notice =
            QStringLiteral("anchortrawler: running as root, starting the browser engine without its sandbox");
        QCOMPARE(err.count(notice), 1);
    }
}

void tst_Startup::noDisplayEndsBeforeWritingAnything_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("missing");

    // No session of any kind: the toolkit would pick X11.
    const QStringList bare{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                           QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XDG_SESSION_TYPE")};
    int unusedDisplay = 4000;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unusedDisplay)))
        ++unusedDisplay;

    QTest::newRow("nothing set") << bare << QStringList() << QStringLiteral("DISPLAY is not set");
    QTest::newRow("nothing set, --help")
        << bare << QStringList{QStringLiteral("--help")} << QStringLiteral("DISPLAY is not set");
    QTest::newRow("X11 asked for") << bare + QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
                                   << QStringList() << QStringLiteral("DISPLAY is not set");
    QTest::newRow("X server gone")
        << bare + QStringList{QStringLiteral("DISPLAY=:%1").arg(unusedDisplay)} << QStringList()
        << QStringLiteral("cannot connect to the X display :%1").arg(unusedDisplay);
    // A Wayland session is tried first and X11 after it, as the toolkit does.
    QTest::newRow("Wayland session, no compositor")
        << bare + QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland")} << QStringList()
        << QStringLiteral("WAYLAND_DISPLAY is not set, DISPLAY is not set");
    QTest::newRow("Wayland asked for, compositor gone")
        << bare + QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"),
                              QStringLiteral("WAYLAND_DISPLAY=/nonexistent/wayland-0")}
        << QStringList() << QStringLiteral("cannot connect to the Wayland display /nonexistent/wayland-0");
}

void tst_Startup::noDisplayEndsBeforeWritingAnything() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, missing);

    QTemporaryDir folder;
    QTemporaryDir home;
    QVERIFY(folder.isValid() && home.isValid());
    // The user's folders too: neither the profile nor anything of the toolkit's may appear.
    environment << QStringLiteral("HOME=") + home.path() << QStringLiteral("XDG_DATA_HOME=") + home.path()
                << QStringLiteral("XDG_CACHE_HOME=") + home.path()
                << QStringLiteral("XDG_STATE_HOME=") + home.path()
                << QStringLiteral("XDG_CONFIG_HOME=") + home.path();
    ChildSetup setup{QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH), environment, folder.path()};
    setup.arguments = arguments;
    const ChildRun run = runChild(setup);
    QVERIFY(run.finished);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("anchortrawler: no display to show the window on (%1); start it in a "
                                     "graphical session, or under Xvfb: xvfb-run anchortrawler\n")
                          .arg(missing));
    QCOMPARE(run.out, QStringList());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void tst_Startup::argumentsReachNeitherToolkitNorEngine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("toolkit");

    const QString plain = QStringLiteral("toolkit: platform=offscreen direction=ltr ratio=1 arguments=1");
    QTest::newRow("none") << QStringList() << QStringList() << plain;
    QTest::newRow("-platform") << QStringList{QStringLiteral("-platform"), QStringLiteral("nonesuch")}
                               << QStringList() << plain;
    QTest::newRow("-reverse") << QStringList{QStringLiteral("-reverse")} << QStringList() << plain;
    QTest::newRow("several") << QStringList{QStringLiteral("-reverse"),
                                            QStringLiteral("-qwindowtitle"),
                                            QStringLiteral("Other"),
                                            QStringLiteral("--webEngineArgs"),
                                            QStringLiteral("--disable-gpu"),
                                            QStringLiteral("links.html")}
                             << QStringList() << plain;
    // The desktop's settings come through the environment, which still applies.
    QTest::newRow("QT_SCALE_FACTOR") << QStringList{QStringLiteral("-reverse")}
                                     << QStringList{QStringLiteral("QT_SCALE_FACTOR=2")}
                                     << QStringLiteral(
                                            "toolkit: platform=offscreen direction=ltr ratio=2 arguments=1");
}

void tst_Startup::argumentsReachNeitherToolkitNorEngine() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, toolkit);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    environment << QStringLiteral("%1=startup").arg(QLatin1String(kChildMode))
                << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    ChildSetup setup{{}, environment, dir.path()};
    setup.arguments = arguments;
    const ChildRun run = runChild(setup);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(linesStartingWith(run.out, QStringLiteral("toolkit:")), QStringList{toolkit});
}

void tst_Startup::realProgramIgnoresItsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("debuggingPort");
    QTest::addColumn<bool>("engineReport");

    // %PORT% stands for a free port on 127.0.0.1.
    QTest::newRow("none") << QStringList() << QStringList() << false << false;
    QTest::newRow("-platform nonesuch")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("nonesuch")} << QStringList() << false
        << false;
    QTest::newRow("debugging port as argument")
        << QStringList{QStringLiteral("--webEngineArgs"), QStringLiteral("--remote-debugging-port=%PORT%")}
        << QStringList() << false << false;
    // The environment is the desktop's, and the engine still reads it.
    QTest::newRow("debugging port in the environment")
        << QStringList()
        << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--remote-debugging-port=%PORT%")} << true
        << false;
    // Every level of the category: Qt WebEngine 6.4 gives its report as information, 6.8 as debug.
    QTest::newRow("the user's logging rules")
        << QStringList() << QStringList{QStringLiteral("QT_LOGGING_RULES=qt.webenginecontext=true")} << false
        << true;
}

void tst_Startup::realProgramIgnoresItsArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, debuggingPort);
    QFETCH(bool, engineReport);

    const quint16 port = freePort();
    QVERIFY(port != 0);
    const QString portText = QString::number(port);
    const bool watchesPort =
        (arguments + environment).join(QLatin1Char(' ')).contains(QStringLiteral("%PORT%"));
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%PORT%"), portText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    variables.remove(QStringLiteral("QT_LOGGING_RULES"));
    variables.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    for (QString pair : environment) {
        pair.replace(QStringLiteral("%PORT%"), portText);
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        variables.insert(pair.left(equals), pair.mid(equals + 1));
    }
    program.setProcessEnvironment(variables);
    program.setProgram(QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH));
    program.setArguments(arguments);
    program.setWorkingDirectory(dir.path());
    program.start();
    QVERIFY(program.waitForStarted(10000));

    QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(dir.filePath(kReadmeName)) == m_readme, 20000);
    // Once it watches the signals, its window is up and a signal ends it through its save.
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminationSignals(program.processId()), 30000);
    if (watchesPort) {
        if (debuggingPort) {
            QTRY_VERIFY_WITH_TIMEOUT(portListens(port), 30000);
        } else {
            // The engine opens the port as it starts, which the row above sees within moments.
            QTest::qWait(4000);
            QVERIFY(!portListens(port));
        }
    }
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    // A quiet terminal: the engine's report only when the user's rules ask for it, never Chromium's
    // own log lines.
    QVERIFY2(err.contains(QStringLiteral("qt.webenginecontext:")) == engineReport, qPrintable(err));
    QVERIFY2(!hasChromiumLogLine(err), qPrintable(err));
    // Nor V8's word that --jitless turned WebAssembly off: the window's renderer starts with it.
    QVERIFY2(!err.contains(QStringLiteral("due to conflicting flags")), qPrintable(err));
}

void tst_Startup::programKeepsTheRisingBlockThreshold() {
#if !defined(__GLIBC__)
    QSKIP("glibc's heap only");
#else
    if (qgetenv("GLIBC_TUNABLES").contains("glibc.malloc.mmap_threshold"))
        QSKIP("this test's own environment sets the threshold");
    keepEngineLargeBlocksMapped();
    // Freeing a mapped block of 8 MiB raises the threshold above the next block, which then comes
    // from the heap: a run's next buffers reuse pages instead of a fresh mapping each.
    void *big = std::malloc(8 << 20);
    QVERIFY(big);
    std::memset(big, 1, 8 << 20);
    std::free(big);
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void *next = std::malloc(1 << 20);
    QVERIFY(next);
    const std::size_t mappedWhileHeld = mallinfo2().hblkhd;
    std::free(next);
    QVERIFY2(mappedWhileHeld < mappedBefore + (1 << 20),
             qPrintable(QStringLiteral("%1 -> %2 bytes mapped").arg(mappedBefore).arg(mappedWhileHeld)));
#endif
}

void tst_Startup::usersTunablesWinInTheEngine_data() {
    QTest::addColumn<QByteArray>("users");
    QTest::addColumn<QByteArray>("forEngine");
    const QByteArray ours = "glibc.malloc.mmap_threshold=131072";
    QTest::newRow("none of the user's") << QByteArray() << ours;
    QTest::newRow("the user's other tunables kept")
        << QByteArray("glibc.malloc.arena_max=2") << QByteArray("glibc.malloc.arena_max=2:" + ours);
    QTest::newRow("the user's own threshold") << QByteArray("glibc.malloc.mmap_threshold=1048576")
                                              << QByteArray("glibc.malloc.mmap_threshold=1048576");
}

void tst_Startup::usersTunablesWinInTheEngine() {
    QFETCH(QByteArray, users);
    QFETCH(QByteArray, forEngine);
    QCOMPARE(tunablesWithLargeBlocksMapped(users), forEngine);
}

void tst_Startup::engineProcessesGetTheBlockThreshold() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    variables.remove(QStringLiteral("GLIBC_TUNABLES"));
    program.setProcessEnvironment(variables);
    program.setProgram(QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH));
    program.setWorkingDirectory(dir.path());
    program.start();
    QVERIFY(program.waitForStarted(10000));

    // The window's first page has its renderer from the start, forked from the engine's zygote,
    // which started with the environment the program gave it.
    QList<qint64> renderers;
    QTRY_VERIFY_WITH_TIMEOUT(!(renderers = rendererProcesses(program.processId())).isEmpty(), 30000);
    QFile environ(QStringLiteral("/proc/%1/environ").arg(renderers.first()));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    const QByteArrayList variablesSeen = environ.readAll().split('\0');
    QVERIFY(variablesSeen.contains("GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072"));

    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminationSignals(program.processId()), 30000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_Startup::errorLeavingHandlerShowsBoxAndRunsOn() {
    const ChildRun run =
        runChild({{}, {QStringLiteral("%1=notify").arg(QLatin1String(kChildMode))}, QDir::tempPath()});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    const int critical = QMessageBox::Critical;
    QCOMPARE(run.out, (QStringList{
                          QStringLiteral("box: tst_startup | Handler failed. | %1").arg(critical),
                          QStringLiteral("box: tst_startup | Unknown error. | %1").arg(critical),
                          QStringLiteral("box: tst_startup | Cannot close. | %1").arg(critical),
                          QStringLiteral("closed=0 visible=1"),
                          QStringLiteral("still running"),
                      }));
}

int main(int argc, char **argv) {
    const QByteArray mode = qgetenv(kChildMode);
    if (mode == "startup")
        return childStartup(argc, argv);
    if (mode == "notify")
        return childNotify(argv[0]);
    return anchortrawler::testsupport::runQtTest<tst_Startup>(argc, argv);
}

#include "tst_Startup.moc"
