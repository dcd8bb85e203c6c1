/*
 * Runs a program as a child process and gathers what it writes. The constructor does the whole
 * launch: environment, redirections, start, stdin. Output then collects through signals while the
 * event loop runs, so the getters give the full text only after waitForExit() has returned true.
 * runDump() wraps that sequence in one call and copies the results out before the child object
 * goes.
 */
#include "DumpChild.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

namespace anchortrawler::dumptests {

namespace {

// errorLines() drops this line by exact comparison, so the text has to match the program's notice
// letter for letter.
const QString kSandboxNotice =
    QStringLiteral("anchortrawler-dump: running as root, starting the browser engine without its sandbox");

} // namespace

DumpChild::DumpChild(const Setup &setup)
    : m_process(std::make_unique<QProcess>()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removal comes before the insertions, so a name that is in both lists ends up set.
    for (const QString &name : setup.unsetEnvironment)
        environment.remove(name);
    for (const QString &pair : setup.environment) {
        // Only the first '=' splits the pair: "A=b=c" sets A to "b=c". Each pair needs one.
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        environment.insert(pair.left(at), pair.mid(at + 1));
    }
    m_process->setProcessEnvironment(environment);
    if (!setup.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(setup.workingDirectory);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, [this] { collect(); });
    // With stdout sent to a file, nothing of it reaches collect(), and output() stays empty.
    if (!setup.outputFile.isEmpty())
        m_process->setStandardOutputFile(setup.outputFile);
    const QString program = setup.program.isEmpty() ? dumpProgramPath() : setup.program;
    if (setup.shellPipe.isEmpty()) {
        m_process->start(program, setup.arguments);
    } else {
        // Single quotes keep the shell from expanding anything in an argument. A quote inside
        // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        QStringList quoted;
        for (const QString &argument : setup.arguments)
            quoted << QLatin1Char('\'') +
                          QString(argument).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                          QLatin1Char('\'');
        // In this form the child is the shell: pid() is the shell's, and exitCode() is that of the
        // last command in the pipe.
        m_process->start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("'%1' %2 | %3").arg(program, quoted.join(QLatin1Char(' ')), setup.shellPipe)});
    }
    m_process->waitForStarted();
    m_process->write(setup.input);
    // The channel closes once the pending input is written, so a program that reads stdin to its
    // end does not wait for more.
    m_process->closeWriteChannel();
}

DumpChild::~DumpChild() {
    // The process is ended here, while the buffers that collect() appends to still exist: they are
    // destroyed before m_process.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

void DumpChild::collect() {
    m_output += m_process->readAllStandardOutput();
    m_error += m_process->readAllStandardError();
}

bool DumpChild::waitForExit(int timeoutMs) {
    const bool ended =
        QTest::qWaitFor([this] { return m_process->state() == QProcess::NotRunning; }, timeoutMs);
    // Takes what arrived after the last read signal. On a timeout the process keeps running and
    // only the return value tells.
    collect();
    return ended;
}

bool DumpChild::running() const {
    return m_process->state() != QProcess::NotRunning;
}

qint64 DumpChild::pid() const {
    return m_process->processId();
}

int DumpChild::exitCode() const {
    return m_process->exitCode();
}

bool DumpChild::crashed() const {
    return m_process->exitStatus() == QProcess::CrashExit;
}

QByteArray DumpChild::output() const {
    return m_output;
}

QStringList DumpChild::outputLines() const {
    QStringList lines = QString::fromUtf8(m_output).split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one empty entry too many: "a\nb\n" gives a, b and
    // "". Only that one goes; blank lines in between stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList DumpChild::errorLines() const {
    QStringList lines;
    for (const QString &line : QString::fromUtf8(m_error).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && line != kSandboxNotice)
            lines << line;
    }
    return lines;
}

QString DumpChild::describe() const {
    return QStringLiteral("exit %1%2, stderr:\n%3")
        .arg(m_process->exitCode())
        .arg(crashed() ? QStringLiteral(" (by a signal)") : QString())
        .arg(QString::fromUtf8(m_error));
}

DumpResult runDump(const DumpChild::Setup &setup, int timeoutMs) {
    DumpChild child(setup);
    DumpResult result;
    // On a timeout the exit code stays -1 and the output fields stay empty. Leaving the function
    // destroys the child, which kills it.
    if (!child.waitForExit(timeoutMs)) {
        result.description = QStringLiteral("did not end: ") + child.describe();
        return result;
    }
    result.exitCode = child.exitCode();
    result.crashed = child.crashed();
    result.output = child.output();
    result.outputLines = child.outputLines();
    result.errorLines = child.errorLines();
    result.description = child.describe();
    return result;
}

DumpResult runDump(const QStringList &arguments) {
    DumpChild::Setup setup;
    setup.arguments = arguments;
    return runDump(setup);
}

QString dumpProgramPath() {
    return QStringLiteral(ANCHORTRAWLER_DUMP_PATH);
}

QStringList dumpEngines() {
    return {QStringLiteral("chromium"), QStringLiteral("qt")};
}

QStringList onEngine(const QString &engine, const QStringList &arguments) {
    return QStringList{QStringLiteral("--engine"), engine} + arguments;
}

} // namespace anchortrawler::dumptests
