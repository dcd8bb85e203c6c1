#include "support/ProgramChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace anchortrawler;
using namespace anchortrawler::faults;

namespace {

// Set by main(): the test process has a mount namespace of its own, so small disks it mounts are
// seen by the programs it starts and by no one else.
bool g_privateMounts = false;

constexpr int kPageLinks = 40;
// An end the desktop asks for comes well within the few seconds before a session's SIGKILL.
constexpr int kEndBoundMs = 10000;

constexpr QFile::Permissions kEveryPermission = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

enum class Fault {
    DiskFull,
    FolderUnwritable,
    FolderUnwritableLinksWritable,
    LinksIsDirectory,
    LinksReadOnly,
    FolderDeleted,
    FolderDeletedAndMadeAgain,
};

QByteArray pageOfLinks(int count) {
    QByteArray html = "<!DOCTYPE html><html><body>\n";
    for (int i = 0; i < count; ++i)
        html += "<a href=\"/link-" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</a>\n";
    return html + "</body></html>\n";
}

bool chmodPath(const QString &path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

ino_t inodeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What the folder holds besides the program's readme and the test's filler.
QStringList leftIn(const QString &folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(QStringLiteral("Anchortrawler-readme.txt"));
    names.removeAll(QStringLiteral("filler"));
    return names;
}

// Fills the file system under `folder` to the last byte.
bool fillDisk(const QString &path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    for (int i = 0; i < (1 << 20); ++i) {
        if (::write(fd, block.constData(), static_cast<size_t>(block.size())) < 0) {
            const bool full = errno == ENOSPC;
            // The last partial block.
            while (::write(fd, block.constData(), 1) == 1) {
            }
            ::close(fd);
            return full;
        }
    }
    ::close(fd);
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class tst_DiskFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closeWhileTheDiskFails_data();
    void closeWhileTheDiskFails();

private:
    std::unique_ptr<testsupport::TestHttpServer> m_server;
};

void tst_DiskFaults::initTestCase() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    m_server->setHtmlRoute(QStringLiteral("/links"), pageOfLinks(kPageLinks));
}

void tst_DiskFaults::closeWhileTheDiskFails_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("expectedBox"); // "%1": the full path of links.txt; empty: the save succeeds
    // Where the box was shown, whether the cause is mended before the desktop asks the program to end.
    QTest::addColumn<bool>("mended");
    const struct {
        const char *name;
        Fault fault;
        QString box;
    } failing[] = {
        {"the disk fills", Fault::DiskFull, QStringLiteral("Stream write error.")},
        {"the folder is not writable, no links.txt yet", Fault::FolderUnwritable,
         QStringLiteral("Cannot create file \"%1\". Permission denied.")},
        {"links.txt is a directory", Fault::LinksIsDirectory,
         QStringLiteral("Cannot create file \"%1\". Is a directory.")},
        {"links.txt is read-only", Fault::LinksReadOnly,
         QStringLiteral("Cannot create file \"%1\". Permission denied.")},
        {"the working directory was deleted", Fault::FolderDeleted,
         QStringLiteral("Cannot create file \"%1\". No such file or directory.")},
    };
    for (const auto &row : failing) {
        QTest::addRow("%s, mended, SIGTERM", row.name) << row.fault << row.box << true;
        QTest::addRow("%s, SIGTERM: a rescue copy", row.name) << row.fault << row.box << false;
    }
    // No temporary file can be made beside it, so the file the user may write is written in place.
    QTest::newRow("the folder is not writable, links.txt is")
        << Fault::FolderUnwritableLinksWritable << QString() << true;
    QTest::newRow("the working directory was deleted and made again")
        << Fault::FolderDeletedAndMadeAgain << QString() << true;
}

void tst_DiskFaults::closeWhileTheDiskFails() {
    QFETCH(Fault, fault);
    QFETCH(QString, expectedBox);
    QFETCH(bool, mended);

    const bool asNobody = fault == Fault::FolderUnwritable || fault == Fault::FolderUnwritableLinksWritable;
    if ((fault == Fault::DiskFull || asNobody) && geteuid() != 0)
        QSKIP("needs root: a small disk of its own, or starting the program as another user");
    if (fault == Fault::DiskFull && !g_privateMounts)
        QSKIP("no mount namespace of its own");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(chmodPath(base.path(), 0755)); // nobody must reach the folder
    const QString folder = QFileInfo(base.path()).canonicalFilePath() + QStringLiteral("/work");
    QVERIFY(QDir().mkdir(folder));
    if (fault == Fault::DiskFull)
        QVERIFY(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0);
    const QString links = folder + QStringLiteral("/links.txt");
    const QByteArray earlier = "\xEF\xBB\xBF"
                               "earlier list\r\n";
    if (fault != Fault::FolderUnwritable)
        QVERIFY(writeFileBytes(links, earlier));

    ProgramChild::Setup setup;
    setup.workingDirectory = folder;
    setup.environment = {QStringLiteral("LC_ALL=C.UTF-8"),
                         QStringLiteral("FAULTS_PAGE=") + m_server->url(QStringLiteral("/links")).toString(),
                         QStringLiteral("FAULTS_PAGE_LINKS=%1").arg(kPageLinks)};
    if (asNobody) {
        const passwd *nobody = getpwnam("nobody");
        QVERIFY(nobody != nullptr);
        const QString home = base.path() + QStringLiteral("/home");
        QVERIFY(QDir().mkdir(home));
        QVERIFY(::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        setup.environment << QStringLiteral("HOME=") + home << QStringLiteral("XDG_RUNTIME_DIR=") + home
                          << QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")
                          << QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/.local/state");
        setup.uid = nobody->pw_uid;
        setup.gid = nobody->pw_gid;
        if (fault == Fault::FolderUnwritableLinksWritable)
            QVERIFY(chmodPath(links, 0666)); // root's file, but open to every user
        QVERIFY(chmodPath(folder, 0555));
    }
    const ino_t linksInode = inodeOf(links);

    ProgramChild program(setup);
    QVERIFY(program.started());
    QVERIFY2(program.waitForLine(QStringLiteral("ready"), 90000), qPrintable(program.describe()));
    QCOMPARE(program.linesStartingWith(QStringLiteral("gathered")),
             QStringList{QStringLiteral("gathered %1").arg(kPageLinks + 1)});
    QVERIFY(program.waitUntilCatchingSignals());

    switch (fault) {
    case Fault::DiskFull:
        QVERIFY(fillDisk(folder + QStringLiteral("/filler")));
        break;
    case Fault::FolderUnwritable:
    case Fault::FolderUnwritableLinksWritable:
        break;
    case Fault::LinksIsDirectory:
        QVERIFY(QFile::remove(links));
        QVERIFY(QDir().mkdir(links));
        break;
    case Fault::LinksReadOnly:
        QVERIFY(chmodPath(links, 0444));
        break;
    case Fault::FolderDeleted:
    case Fault::FolderDeletedAndMadeAgain:
        QVERIFY(QDir(folder).removeRecursively());
        if (fault == Fault::FolderDeletedAndMadeAgain)
            QVERIFY(QDir().mkdir(folder));
        break;
    }

    QString savedAt = links;
    if (expectedBox.isEmpty()) {
        // The desktop asks the program to end: it saves, like a close of the window.
        QVERIFY(program.sendSignal(SIGTERM));
    } else {
        // The user closes the window: the save fails, the box shows, the window stays open.
        QVERIFY(program.closeWindow());
        QVERIFY2(program.waitForLine(QStringLiteral("box: ")), qPrintable(program.describe()));
        QCOMPARE(program.linesStartingWith(QStringLiteral("box: ")),
                 QStringList{QStringLiteral("box: ") + expectedBox.arg(links)});
        // The window stays open with its list, and the earlier file and folder are as they were.
        QTest::qWait(500);
        QVERIFY2(program.running(), qPrintable(program.describe()));
        const auto folderAsItWas = [&] {
            const QStringList leftInFolder = leftIn(folder);
            switch (fault) {
            case Fault::DiskFull:
            case Fault::LinksReadOnly:
                QCOMPARE(readFileBytes(links), earlier);
                QCOMPARE(leftInFolder, QStringList{QStringLiteral("links.txt")});
                break;
            case Fault::FolderUnwritable:
                QCOMPARE(leftInFolder, QStringList());
                break;
            case Fault::LinksIsDirectory:
                QVERIFY(QFileInfo(links).isDir());
                QCOMPARE(leftInFolder, QStringList{QStringLiteral("links.txt")});
                break;
            default:
                QVERIFY(!QFileInfo::exists(folder));
                break;
            }
        };
        folderAsItWas();
        if (QTest::currentTestFailed())
            return;

        if (mended) {
            // The cause goes away; the next request to end saves everything.
            switch (fault) {
            case Fault::DiskFull:
                QVERIFY(QFile::remove(folder + QStringLiteral("/filler")));
                break;
            case Fault::FolderUnwritable:
                QVERIFY(chmodPath(folder, 0777));
                break;
            case Fault::LinksIsDirectory:
                QVERIFY(QDir().rmdir(links));
                break;
            case Fault::LinksReadOnly:
                QVERIFY(chmodPath(links, 0644));
                break;
            default:
                QVERIFY(QDir().mkdir(folder));
                break;
            }
            QVERIFY(program.sendSignal(SIGTERM));
        } else {
            // Asked to end with the cause still there, the program ends all the same: the list goes
            // to a rescue copy in the user's state folder, and links.txt and its folder stay as they were.
            QVERIFY(program.sendSignal(SIGTERM));
            QVERIFY2(program.waitForExit(kEndBoundMs), qPrintable(program.describe()));
            savedAt = program.rescueCopyNamed();
            QVERIFY2(!savedAt.isEmpty(), qPrintable(program.describe()));
            const QString stateHome = asNobody ? base.path() + QStringLiteral("/home/.local/state")
                                               : qEnvironmentVariable("XDG_STATE_HOME");
            QCOMPARE(QFileInfo(savedAt).path(), stateHome + QStringLiteral("/anchortrawler/rescue"));
            QCOMPARE(QFileInfo(savedAt).permissions() & kEveryPermission,
                     QFile::ReadOwner | QFile::WriteOwner);
            QVERIFY2(program.errorLinesStartingWith(
                                QStringLiteral("anchortrawler: links.txt could not be saved (") +
                                expectedBox.arg(links).chopped(1) + QStringLiteral(")"))
                             .size() == 1,
                     qPrintable(program.describe()));
            folderAsItWas();
        }
    }

    QVERIFY2(program.waitForExit(), qPrintable(program.describe()));
    QVERIFY2(program.exitedWithZero(), qPrintable(program.describe()));
    QCOMPARE(program.linesStartingWith(QStringLiteral("box: ")).size(), expectedBox.isEmpty() ? 0 : 1);
    const SavedList saved = readSavedList(savedAt, true);
    QVERIFY(saved.whole);
    QCOMPARE(saved.lines.size(), kPageLinks + 1);
    QVERIFY(isRunHeader(saved.lines.first()));
    QCOMPARE(saved.lines.at(1), m_server->url(QStringLiteral("/link-0")).toString());
    QCOMPARE(saved.lines.last(), m_server->url(QStringLiteral("/link-%1").arg(kPageLinks - 1)).toString());
    if (fault == Fault::FolderUnwritableLinksWritable) {
        // Written where it was: the same file, and nothing left beside it.
        QCOMPARE(inodeOf(links), linksInode);
        QCOMPARE(leftIn(folder), QStringList{QStringLiteral("links.txt")});
    }

    if (fault == Fault::DiskFull)
        QVERIFY(::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0);
}

int main(int argc, char **argv) {
    if (isProgramChild())
        return runProgramChild(argc, argv);
    // Still one thread here, as a new mount namespace requires.
    if (geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        g_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return testsupport::runQtTest<tst_DiskFaults>(argc, argv);
}

#include "tst_DiskFaults.moc"
