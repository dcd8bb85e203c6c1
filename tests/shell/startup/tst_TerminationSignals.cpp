#include "shell/desktop/MessageBoxes.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"
#include "support/QtTestMain.h"
#include "support/WorkingFolderTestCase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace anchortrawler;
using shell::TForm1;

namespace {

// Whether the process at `pid` catches every one of the given signals (from /proc/<pid>/status).
bool catchesSignals(qint64 pid, const QList<int> &signalNumbers) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            for (int signalNumber : signalNumbers) {
                if (!ok || !(mask & (quint64(1) << (signalNumber - 1)))) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

} // namespace

class tst_TerminationSignals : public testsupport::WorkingFolderTestCase {
    Q_OBJECT

private slots:
    void signalClosesAndSaves_data();
    void signalClosesAndSaves();
    void signalWithAFailingSave();
    void signalDuringAHandlerWaitsForIt();
    void realProgramSavesOnSignal_data();
    void realProgramSavesOnSignal();
};

void tst_TerminationSignals::signalClosesAndSaves_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void tst_TerminationSignals::signalClosesAndSaves() {
    QFETCH(int, signalNumber);
    TForm1 form;
    form.show();
    form.txtLinks->appendLines({u"http://example.test/a", u"http://example.test/b"});
    QVERIFY(::raise(signalNumber) == 0);
    QTRY_VERIFY(!form.isVisible());
    QFile saved(QStringLiteral("links.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().endsWith("http://example.test/a\r\nhttp://example.test/b\r\n"));
    QVERIFY(m_folder->boxes().isEmpty());
}

void tst_TerminationSignals::signalWithAFailingSave() {
    TForm1 form;
    form.show();
    form.txtLinks->appendLines({u"kept"});
    QVERIFY(QDir().mkdir(QStringLiteral("links.txt")));

    QVERIFY(::raise(SIGTERM) == 0);
    QTRY_COMPARE(m_folder->boxes().size(), 1);
    QVERIFY(m_folder->boxes().at(0).text.startsWith(QStringLiteral("Cannot create file \"")));
    QVERIFY(form.isVisible());
    QCOMPARE(form.txtLinks->linkList().lineCount(), std::size_t(1));

    QVERIFY(QDir().rmdir(QStringLiteral("links.txt")));
    QVERIFY(::raise(SIGHUP) == 0);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(QFile::exists(QStringLiteral("links.txt")));
}

void tst_TerminationSignals::signalDuringAHandlerWaitsForIt() {
    TForm1 form;
    form.show();
    bool openDuringHandler = false;
    bool savedDuringHandler = true;
    form.runHandler([&] {
        form.txtLinks->appendLines({u"first"});
        QVERIFY(::raise(SIGTERM) == 0);
        // A nested wait, as the browser's read runs one: the signal is seen but the close waits.
        QTest::qWait(300);
        openDuringHandler = form.isVisible();
        savedDuringHandler = QFile::exists(QStringLiteral("links.txt"));
        form.txtLinks->appendLines({u"second"});
    });
    QVERIFY(openDuringHandler);
    QVERIFY(!savedDuringHandler);
    QTRY_VERIFY(!form.isVisible());
    QFile saved(QStringLiteral("links.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().endsWith("first\r\nsecond\r\n"));
}

void tst_TerminationSignals::realProgramSavesOnSignal_data() {
    // The locale decides the character set of links.txt: only a UTF-8 one gets the byte-order mark.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("SIGTERM, C locale") << SIGTERM << QStringLiteral("C") << QByteArray();
    QTest::newRow("SIGHUP, C locale") << SIGHUP << QStringLiteral("C") << QByteArray();
    QTest::newRow("SIGINT, C locale") << SIGINT << QStringLiteral("C") << QByteArray();
    QTest::newRow("SIGTERM, UTF-8 locale")
        << SIGTERM << QStringLiteral("C.UTF-8") << QByteArray("\xEF\xBB\xBF");
}

void tst_TerminationSignals::realProgramSavesOnSignal() {
    QFETCH(int, signalNumber);
    QFETCH(QString, locale);
    QFETCH(QByteArray, expected);
    const QString program = QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH);
    QVERIFY2(QFile::exists(program), "the program must be built before its tests run");

    QProcess process;
    process.setWorkingDirectory(m_folder->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    QVERIFY(process.waitForStarted(10000));

    // The window is up once the program catches the signals it saves on.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(process.processId(), {SIGTERM, SIGHUP, SIGINT}), 60000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), signalNumber) == 0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QFile saved(m_folder->filePath(QStringLiteral("links.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
}

ANCHORTRAWLER_QTEST_MAIN(tst_TerminationSignals)
#include "tst_TerminationSignals.moc"
