#include "shell/desktop/MessageBoxes.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"
#include "storage/RescueCopy.h"
#include "support/FileBytes.h"
#include "support/QtTestMain.h"
#include "support/WorkingFolderTestCase.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

using namespace anchortrawler;
using shell::TForm1;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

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

enum class OpenBox { LoadFirst, ErrorAfterRefusedClose, OtherDialog };

constexpr QFile::Permissions kEveryPermission = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// The folder where this process's rescue copies go first.
QString firstRescueFolder() {
    return QString::fromStdString(storage::rescueFoldersForUser().front());
}

QStringList rescueCopiesIn(const QString &folder) {
    QStringList paths;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        paths << folder + QLatin1Char('/') + name;
    return paths;
}

// Points XDG_STATE_HOME and XDG_DATA_HOME elsewhere for a while.
class UserFoldersOverride {
public:
    UserFoldersOverride() = default;
    ~UserFoldersOverride() {
        if (!m_set)
            return;
        qputenv("XDG_STATE_HOME", m_state);
        qputenv("XDG_DATA_HOME", m_data);
    }
    UserFoldersOverride(const UserFoldersOverride &) = delete;
    UserFoldersOverride &operator=(const UserFoldersOverride &) = delete;

    void set(const QString &stateHome, const QString &dataHome) {
        m_state = qgetenv("XDG_STATE_HOME");
        m_data = qgetenv("XDG_DATA_HOME");
        m_set = true;
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    }

private:
    QByteArray m_state;
    QByteArray m_data;
    bool m_set = false;
};

} // namespace

Q_DECLARE_METATYPE(OpenBox)

class tst_TerminationSignals : public testsupport::WorkingFolderTestCase {
    Q_OBJECT

private slots:
    void signalClosesAndSaves_data();
    void signalClosesAndSaves();
    void signalWithAFailingSave();
    void endWithAFailingSaveRescuesTheList_data();
    void endWithAFailingSaveRescuesTheList();
    void signalEndsAnOpenBox_data();
    void signalEndsAnOpenBox();
    void signalDuringAHandlerWaitsForIt();
    void realProgramSavesOnSignal_data();
    void realProgramSavesOnSignal();
    void realProgramRescuesOnSignal_data();
    void realProgramRescuesOnSignal();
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

    // The user's close is refused while the save fails: the box, and the window stays open.
    QVERIFY(!form.close());
    QCOMPARE(m_folder->boxes().size(), 1);
    QVERIFY(m_folder->boxes().at(0).text.startsWith(QStringLiteral("Cannot create file \"")));
    QVERIFY(form.isVisible());
    QCOMPARE(form.txtLinks->linkList().lineCount(), std::size_t(1));

    // Mended, a signal saves and ends.
    QVERIFY(QDir().rmdir(QStringLiteral("links.txt")));
    QVERIFY(::raise(SIGHUP) == 0);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(QFile::exists(QStringLiteral("links.txt")));
    QCOMPARE(form.exitStatus(), 0);
}

void tst_TerminationSignals::endWithAFailingSaveRescuesTheList_data() {
    QTest::addColumn<int>("signalNumber"); // 0: the session manager's request, which takes the same way
    QTest::addColumn<bool>("linksIsDirectory");
    QTest::addColumn<bool>("rescueFolderUsable");
    QTest::newRow("SIGTERM, links.txt is a directory") << SIGTERM << true << true;
    QTest::newRow("SIGINT, links.txt is read-only") << SIGINT << false << true;
    QTest::newRow("the session's request, links.txt is a directory") << 0 << true << true;
    QTest::newRow("SIGTERM, and no folder takes a rescue copy") << SIGTERM << true << false;
}

void tst_TerminationSignals::endWithAFailingSaveRescuesTheList() {
    QFETCH(int, signalNumber);
    QFETCH(bool, linksIsDirectory);
    QFETCH(bool, rescueFolderUsable);
    const QString links = m_folder->filePath(QStringLiteral("links.txt"));
    if (linksIsDirectory) {
        QVERIFY(QDir().mkdir(links));
    } else {
        QVERIFY(writeFileBytes(links, "earlier\r\n"));
        QVERIFY(QFile::setPermissions(links, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    const QString rescueFolder = firstRescueFolder();
    const QStringList before = rescueCopiesIn(rescueFolder);
    UserFoldersOverride blocked;
    if (!rescueFolderUsable) {
        // Both XDG homes lie below a file.
        QVERIFY(writeFileBytes(m_folder->filePath(QStringLiteral("file")), {}));
        blocked.set(m_folder->filePath(QStringLiteral("file/state")),
                    m_folder->filePath(QStringLiteral("file/data")));
    }

    TForm1 form;
    form.show();
    form.txtLinks->appendLines({u"http://example.test/a", u"second"});
    if (signalNumber == 0)
        form.endOnRequest();
    else
        QVERIFY(::raise(signalNumber) == 0);

    QTRY_VERIFY(!form.isVisible());
    QVERIFY(m_folder->boxes().isEmpty());
    if (linksIsDirectory)
        QVERIFY(QFileInfo(links).isDir());
    else
        QCOMPARE(readFileBytes(links), QByteArray("earlier\r\n"));
    QStringList added = rescueCopiesIn(rescueFolder);
    for (const QString &path : before)
        added.removeAll(path);
    if (!rescueFolderUsable) {
        QCOMPARE(form.exitStatus(), 1);
        QCOMPARE(added, QStringList());
        return;
    }
    QCOMPARE(form.exitStatus(), 0);
    QCOMPARE(added.size(), 1);
    QVERIFY(readFileBytes(added.first()).endsWith("http://example.test/a\r\nsecond\r\n"));
    QCOMPARE(QFileInfo(added.first()).permissions() & kEveryPermission, QFile::ReadOwner | QFile::WriteOwner);
}

void tst_TerminationSignals::signalEndsAnOpenBox_data() {
    QTest::addColumn<OpenBox>("openBox");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("the load-first box, SIGTERM") << OpenBox::LoadFirst << SIGTERM;
    QTest::newRow("the load-first box, SIGHUP") << OpenBox::LoadFirst << SIGHUP;
    QTest::newRow("an error box after a refused close, SIGTERM")
        << OpenBox::ErrorAfterRefusedClose << SIGTERM;
    // Stands for a box of the engine's: a modal dialog that is none of the program's boxes.
    QTest::newRow("another modal dialog, SIGINT") << OpenBox::OtherDialog << SIGINT;
}

void tst_TerminationSignals::signalEndsAnOpenBox() {
    QFETCH(OpenBox, openBox);
    QFETCH(int, signalNumber);
    shell::setMessageBoxInterceptor({}); // the boxes really show, modal
    const QString links = m_folder->filePath(QStringLiteral("links.txt"));
    if (openBox == OpenBox::ErrorAfterRefusedClose)
        QVERIFY(QDir().mkdir(links));
    const QString rescueFolder = firstRescueFolder();
    const QStringList before = rescueCopiesIn(rescueFolder);

    TForm1 form;
    form.show();
    form.txtLinks->appendLines({u"kept"});
    shell::PageLoaded = false;

    // The box's own loop runs from here on; the signal comes from inside it once the box shows.
    QString shownText;
    bool raised = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, &watcher, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const auto *box = qobject_cast<QMessageBox *>(modal);
        shownText = box ? box->text() : QStringLiteral("<dialog>");
        watcher.stop();
        raised = ::raise(signalNumber) == 0;
    });
    watcher.start(20);
    QTimer::singleShot(0, &form, [&form, openBox] {
        switch (openBox) {
        case OpenBox::LoadFirst:
            form.cmdGetLinks->click();
            break;
        case OpenBox::ErrorAfterRefusedClose:
            form.close();
            break;
        case OpenBox::OtherDialog:
            form.runHandler([&form] {
                QDialog dialog(&form);
                dialog.exec();
            });
            break;
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    QVERIFY(raised);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    switch (openBox) {
    case OpenBox::LoadFirst:
        QCOMPARE(shownText, QStringLiteral("Загрузите страницу сначала!"));
        break;
    case OpenBox::ErrorAfterRefusedClose:
        QVERIFY2(shownText.startsWith(QStringLiteral("Cannot create file \"")), qPrintable(shownText));
        break;
    case OpenBox::OtherDialog:
        QCOMPARE(shownText, QStringLiteral("<dialog>"));
        break;
    }
    QStringList added = rescueCopiesIn(rescueFolder);
    for (const QString &path : before)
        added.removeAll(path);
    if (openBox == OpenBox::ErrorAfterRefusedClose) {
        QVERIFY(QFileInfo(links).isDir());
        QCOMPARE(added.size(), 1);
        QVERIFY(readFileBytes(added.first()).endsWith("kept\r\n"));
    } else {
        QVERIFY(readFileBytes(links).endsWith("kept\r\n"));
        QCOMPARE(added, QStringList());
    }
    QCOMPARE(form.exitStatus(), 0);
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

void tst_TerminationSignals::realProgramRescuesOnSignal_data() {
    QTest::addColumn<bool>("rescueFolderUsable");
    QTest::newRow("links.txt is a directory: a rescue copy") << true;
    QTest::newRow("links.txt is a directory, and no folder takes a rescue copy") << false;
}

void tst_TerminationSignals::realProgramRescuesOnSignal() {
    QFETCH(bool, rescueFolderUsable);
    const QString program = QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH);
    QVERIFY2(QFile::exists(program), "the program must be built before its tests run");
    QVERIFY(QDir().mkdir(m_folder->filePath(QStringLiteral("links.txt"))));
    const QString rescueFolder = firstRescueFolder();
    const QStringList before = rescueCopiesIn(rescueFolder);

    QProcess process;
    process.setWorkingDirectory(m_folder->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    if (!rescueFolderUsable) {
        QVERIFY(writeFileBytes(m_folder->filePath(QStringLiteral("file")), {}));
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           m_folder->filePath(QStringLiteral("file/state")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder->filePath(QStringLiteral("file/data")));
    }
    process.setProcessEnvironment(environment);
    process.start(program, {});
    QVERIFY(process.waitForStarted(10000));
    const qint64 pid = process.processId();
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignals(pid, {SIGTERM, SIGHUP, SIGINT}), 60000);
    QVERIFY(::kill(static_cast<pid_t>(pid), SIGTERM) == 0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);

    QStringList reports;
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        if (line.startsWith("anchortrawler: links.txt could not be saved ("))
            reports << QString::fromLocal8Bit(line);
    }
    QCOMPARE(reports.size(), 1);
    const QString why = QStringLiteral("(Cannot create file \"%1\". Is a directory)")
                            .arg(m_folder->filePath(QStringLiteral("links.txt")));
    QVERIFY2(reports.first().contains(why), qPrintable(reports.first()));
    QStringList added = rescueCopiesIn(rescueFolder);
    for (const QString &path : before)
        added.removeAll(path);
    if (!rescueFolderUsable) {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(reports.first().endsWith(QStringLiteral("; the list is lost")), qPrintable(reports.first()));
        QCOMPARE(added, QStringList());
        return;
    }
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(added.size(), 1);
    QVERIFY2(reports.first().endsWith(QStringLiteral("; the list is saved in ") + added.first()),
             qPrintable(reports.first()));
    // The program's list is empty; in the C locale that is a file of no bytes.
    QCOMPARE(readFileBytes(added.first()), QByteArray());
    QVERIFY(QFileInfo(added.first()).fileName().endsWith(QStringLiteral("-%1.txt").arg(pid)));
}

ANCHORTRAWLER_QTEST_MAIN(tst_TerminationSignals)
#include "tst_TerminationSignals.moc"
