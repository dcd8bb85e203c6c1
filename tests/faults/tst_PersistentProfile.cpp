#include "support/ProgramChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace anchortrawler;
using namespace anchortrawler::faults;

namespace {

// Every page below has this many links, logged in or not, so that a copy waits for the same count.
constexpr int kMembersLinks = 3;
const QString kFallbackPrefix = QStringLiteral("anchortrawler: cannot use the profile (");
const QString kInUsePrefix = QStringLiteral("anchortrawler: the profile ");

bool g_privateMounts = false;

QByteArray linksPage(const QList<QByteArray> &paths) {
    QByteArray html = "<!DOCTYPE html><html><body>\n";
    for (const QByteArray &path : paths)
        html += "<a href=\"" + path + "\">" + path + "</a>\n";
    return html + "</body></html>\n";
}

// The members' page shows what the request's cookies say: the members' link only with the lasting
// cookie, and whether the session cookie came.
testsupport::TestHttpServer::Response membersPage(const QByteArray &requestHead) {
    const QByteArray cookies = testsupport::TestHttpServer::headerValue(requestHead, "Cookie");
    testsupport::TestHttpServer::Response response;
    response.body = linksPage({"/public", cookies.contains("member=yes") ? "/members-only" : "/login",
                               cookies.contains("visit=1") ? "/session-cookie-came" : "/no-session-cookie"});
    return response;
}

enum class Damage {
    ProfileIsAFile,
    CacheIsAFile,
    ReadOnlyDataFolder,
    FullDisk,
    GarbageFiles,
    TruncatedFiles
};

bool chmodPath(const QString &path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString &path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Every regular file below `folder`.
QStringList filesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class tst_PersistentProfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginSurvivesARestart();
    void twoCopiesAtOnce();
    void aKilledHolderIsTakenOver();
    void damagedProfile_data();
    void damagedProfile();

private:
    // A copy of the program that loads `page` and gathers it, in a working folder of its own.
    std::unique_ptr<ProgramChild> startCopy(const QString &page, const QString &next = {});
    QString members(const QString &path) const { return m_server->url(path).toString(); }
    QString dataHome() const { return m_home + QStringLiteral("/.local/share"); }
    QString cacheHome() const { return m_home + QStringLiteral("/.cache"); }
    QString profileFolder() const { return dataHome() + QStringLiteral("/anchortrawler/profile"); }
    QString cacheFolder() const { return cacheHome() + QStringLiteral("/anchortrawler/profile"); }

    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QStringList m_extraEnvironment;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    int m_copies = 0;
};

void tst_PersistentProfile::initTestCase() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    testsupport::TestHttpServer::Response login;
    login.body = linksPage({"/public"});
    login.headers = {{"Set-Cookie", "member=yes; Max-Age=86400; Path=/"}, {"Set-Cookie", "visit=1; Path=/"}};
    m_server->setRoute(QStringLiteral("/login"), login);
    m_server->setHandler(QStringLiteral("/members"), membersPage);
}

void tst_PersistentProfile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(chmodPath(m_dir->path(), 0755)); // nobody must reach the folders of its row
    m_home = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(m_home));
    m_extraEnvironment.clear();
    m_copies = 0;
    m_uid = 0;
    m_gid = 0;
}

void tst_PersistentProfile::cleanup() {
    if (g_privateMounts)
        ::umount2(QFile::encodeName(dataHome()).constData(), MNT_DETACH);
    m_dir.reset();
}

std::unique_ptr<ProgramChild> tst_PersistentProfile::startCopy(const QString &page, const QString &next) {
    const QString folder = m_dir->path() + QStringLiteral("/work-%1").arg(++m_copies);
    QDir().mkpath(folder);
    if (m_uid != 0) {
        ::chown(QFile::encodeName(folder).constData(), m_uid, m_gid);
        ::chown(QFile::encodeName(m_home).constData(), m_uid, m_gid);
    }
    ProgramChild::Setup setup;
    setup.workingDirectory = folder;
    setup.uid = m_uid;
    setup.gid = m_gid;
    setup.environment = {QStringLiteral("LC_ALL=C.UTF-8"),
                         QStringLiteral("HOME=") + m_home,
                         QStringLiteral("XDG_DATA_HOME=") + dataHome(),
                         QStringLiteral("XDG_CACHE_HOME=") + cacheHome(),
                         QStringLiteral("XDG_STATE_HOME=") + m_home + QStringLiteral("/.local/state"),
                         QStringLiteral("FAULTS_PAGE=") + page,
                         QStringLiteral("FAULTS_PAGE_LINKS=%1")
                             .arg(page.endsWith(QLatin1String("/login")) ? 1 : kMembersLinks)};
    if (!next.isEmpty())
        setup.environment << QStringLiteral("FAULTS_NEXT=") + next
                          << QStringLiteral("FAULTS_NEXT_LINKS=%1").arg(kMembersLinks);
    setup.environment << m_extraEnvironment;
    auto copy = std::make_unique<ProgramChild>(setup);
    return copy;
}

void tst_PersistentProfile::loginSurvivesARestart() {
    auto first = startCopy(members(QStringLiteral("/login")), members(QStringLiteral("/members")));
    QVERIFY(first->started());
    QVERIFY2(first->waitForLine(QStringLiteral("gathered 6"), 90000), qPrintable(first->describe()));
    QVERIFY(first->closeWindow());
    QVERIFY2(first->waitForExit(), qPrintable(first->describe()));
    QVERIFY2(first->exitedWithZero(), qPrintable(first->describe()));
    QCOMPARE(first->errorLinesStartingWith(kFallbackPrefix) + first->errorLinesStartingWith(kInUsePrefix),
             QStringList());
    const SavedList firstList = readSavedList(m_dir->path() + QStringLiteral("/work-1/links.txt"), true);
    QVERIFY(firstList.whole);
    // Within one run both cookies come along.
    QVERIFY(firstList.lines.contains(members(QStringLiteral("/members-only"))));
    QVERIFY(firstList.lines.contains(members(QStringLiteral("/session-cookie-came"))));

    auto second = startCopy(members(QStringLiteral("/members")));
    QVERIFY(second->started());
    QVERIFY2(second->waitForLine(QStringLiteral("gathered 4"), 90000), qPrintable(second->describe()));
    QVERIFY(second->closeWindow());
    QVERIFY2(second->waitForExit(), qPrintable(second->describe()));
    const SavedList secondList = readSavedList(m_dir->path() + QStringLiteral("/work-2/links.txt"), true);
    QVERIFY(secondList.whole);
    QCOMPARE(withHeadersMarked(secondList.lines),
             (QStringList{QStringLiteral("<header>"), members(QStringLiteral("/public")),
                          members(QStringLiteral("/members-only")),
                          members(QStringLiteral("/no-session-cookie"))}));

    // The profile is the user's alone, and nothing of it is in the working folders.
    for (const QString &folder :
         {profileFolder(), cacheFolder(), dataHome() + QStringLiteral("/anchortrawler"),
          cacheHome() + QStringLiteral("/anchortrawler")})
        QCOMPARE(modeOf(folder), 0700u);
    for (const QString &work : {QStringLiteral("/work-1"), QStringLiteral("/work-2")})
        QCOMPARE(QDir(m_dir->path() + work)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("Anchortrawler-readme.txt"), QStringLiteral("links.txt")}));
}

void tst_PersistentProfile::twoCopiesAtOnce() {
    auto holder = startCopy(members(QStringLiteral("/login")), members(QStringLiteral("/members")));
    QVERIFY(holder->started());
    QVERIFY2(holder->waitForLine(QStringLiteral("gathered 6"), 90000), qPrintable(holder->describe()));

    // The second copy runs off the record: the holder's cookies are not its own.
    auto second = startCopy(members(QStringLiteral("/members")));
    QVERIFY(second->started());
    QVERIFY2(second->waitForLine(QStringLiteral("gathered 4"), 90000), qPrintable(second->describe()));
    QCOMPARE(
        second->errorLinesStartingWith(kInUsePrefix),
        QStringList{kInUsePrefix + profileFolder() +
                    QStringLiteral(" is in use by another running copy; this one runs without it (nothing of "
                                   "its visits is kept)")});
    for (ProgramChild *copy : {holder.get(), second.get()}) {
        QVERIFY(copy->closeWindow());
        QVERIFY2(copy->waitForExit(), qPrintable(copy->describe()));
        QVERIFY2(copy->exitedWithZero(), qPrintable(copy->describe()));
    }
    const SavedList secondList = readSavedList(m_dir->path() + QStringLiteral("/work-2/links.txt"), true);
    QVERIFY(secondList.whole);
    QVERIFY(secondList.lines.contains(members(QStringLiteral("/login"))));
    QVERIFY(readSavedList(m_dir->path() + QStringLiteral("/work-1/links.txt"), true).whole);

    // Neither spoilt the other's cookies: the next single start is still logged in.
    auto next = startCopy(members(QStringLiteral("/members")));
    QVERIFY(next->started());
    QVERIFY2(next->waitForLine(QStringLiteral("gathered 4"), 90000), qPrintable(next->describe()));
    QCOMPARE(next->errorLinesStartingWith(kInUsePrefix), QStringList());
    QVERIFY(next->closeWindow());
    QVERIFY2(next->waitForExit(), qPrintable(next->describe()));
    QVERIFY(readSavedList(m_dir->path() + QStringLiteral("/work-3/links.txt"), true)
                .lines.contains(members(QStringLiteral("/members-only"))));
}

void tst_PersistentProfile::aKilledHolderIsTakenOver() {
    auto holder = startCopy(members(QStringLiteral("/members")));
    QVERIFY(holder->started());
    QVERIFY2(holder->waitForLine(QStringLiteral("gathered 4"), 90000), qPrintable(holder->describe()));
    QCOMPARE(readFileBytes(profileFolder() + QStringLiteral("/lock")).trimmed(),
             QByteArray::number(holder->pid()));
    QVERIFY(holder->sendSignal(SIGKILL));
    QVERIFY(holder->waitForExit());

    auto next = startCopy(members(QStringLiteral("/members")));
    QVERIFY(next->started());
    QVERIFY2(next->waitForLine(QStringLiteral("gathered 4"), 90000), qPrintable(next->describe()));
    QCOMPARE(next->errorLinesStartingWith(kInUsePrefix) + next->errorLinesStartingWith(kFallbackPrefix),
             QStringList());
    QCOMPARE(readFileBytes(profileFolder() + QStringLiteral("/lock")).trimmed(),
             QByteArray::number(next->pid()));
    QVERIFY(next->closeWindow());
    QVERIFY2(next->waitForExit(), qPrintable(next->describe()));
    QVERIFY(readSavedList(m_dir->path() + QStringLiteral("/work-2/links.txt"), true).whole);
}

void tst_PersistentProfile::damagedProfile_data() {
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("expectedNotice"); // empty: the profile is used, nothing said
    QTest::newRow("a file where the profile folder goes")
        << Damage::ProfileIsAFile
        << QStringLiteral("/anchortrawler/profile: Not a directory); running without it");
    QTest::newRow("a file where the cache folder goes")
        << Damage::CacheIsAFile
        << QStringLiteral("/anchortrawler/profile: Not a directory); running without it");
    QTest::newRow("a read-only data folder (as nobody)")
        << Damage::ReadOnlyDataFolder << QStringLiteral(": Permission denied); running without it");
    QTest::newRow("a full disk")
        << Damage::FullDisk
        << QStringLiteral("/anchortrawler/profile: No space left on device); running without it");
    // The engine rebuilds or ignores what it cannot read.
    QTest::newRow("every file of the profile garbage") << Damage::GarbageFiles << QString();
    QTest::newRow("every file of the profile cut in half") << Damage::TruncatedFiles << QString();
}

void tst_PersistentProfile::damagedProfile() {
    QFETCH(Damage, damage);
    QFETCH(QString, expectedNotice);

    switch (damage) {
    case Damage::ProfileIsAFile:
        QVERIFY(QDir().mkpath(dataHome() + QStringLiteral("/anchortrawler")));
        QVERIFY(writeFileBytes(profileFolder(), "not a folder"));
        break;
    case Damage::CacheIsAFile:
        QVERIFY(QDir().mkpath(cacheHome() + QStringLiteral("/anchortrawler")));
        QVERIFY(writeFileBytes(cacheFolder(), "not a folder"));
        break;
    case Damage::ReadOnlyDataFolder: {
        if (geteuid() != 0)
            QSKIP("needs root: starting the program as another user");
        const passwd *nobody = getpwnam("nobody");
        QVERIFY(nobody != nullptr);
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        // Root's folder, which nobody may read but not write.
        QVERIFY(QDir().mkpath(dataHome()));
        QVERIFY(chmodPath(m_home + QStringLiteral("/.local"), 0755));
        QVERIFY(chmodPath(dataHome(), 0555));
        break;
    }
    case Damage::FullDisk: {
        if (!g_privateMounts)
            QSKIP("needs root and a mount namespace of its own");
        QVERIFY(QDir().mkpath(dataHome()));
        QVERIFY(::mount("tmpfs", QFile::encodeName(dataHome()).constData(), "tmpfs", 0, "size=256k") == 0);
        QFile filler(dataHome() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        break;
    }
    case Damage::GarbageFiles:
    case Damage::TruncatedFiles: {
        // A profile in use first, closed, then spoilt file by file.
        auto before = startCopy(members(QStringLiteral("/login")), members(QStringLiteral("/members")));
        QVERIFY(before->started());
        QVERIFY2(before->waitForLine(QStringLiteral("gathered 6"), 90000), qPrintable(before->describe()));
        QVERIFY(before->closeWindow());
        QVERIFY2(before->waitForExit(), qPrintable(before->describe()));
        const QStringList files = filesBelow(profileFolder()) + filesBelow(cacheFolder());
        QVERIFY(files.size() > 3);
        for (const QString &file : files) {
            QByteArray bytes = readFileBytes(file);
            if (damage == Damage::TruncatedFiles)
                bytes.truncate(bytes.size() / 2);
            else
                bytes = QByteArray(qMax<qsizetype>(bytes.size(), 64), '\x5A');
            QVERIFY(writeFileBytes(file, bytes));
        }
        break;
    }
    }

    auto copy = startCopy(members(QStringLiteral("/members")));
    QVERIFY(copy->started());
    QVERIFY2(copy->waitForLine(QStringLiteral("gathered 4"), 90000), qPrintable(copy->describe()));
    QVERIFY(copy->closeWindow());
    QVERIFY2(copy->waitForExit(), qPrintable(copy->describe()));
    QVERIFY2(copy->exitedWithZero(), qPrintable(copy->describe()));
    const SavedList saved =
        readSavedList(m_dir->path() + QStringLiteral("/work-%1/links.txt").arg(m_copies), true);
    QVERIFY(saved.whole);
    QCOMPARE(saved.lines.size(), 4);

    const QStringList notices = copy->errorLinesStartingWith(kFallbackPrefix);
    if (expectedNotice.isEmpty()) {
        QCOMPARE(notices, QStringList());
    } else {
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(expectedNotice), qPrintable(notices.first()));
        // Off the record: not logged in, whatever the folders held.
        QVERIFY(saved.lines.contains(members(QStringLiteral("/login"))));
    }
}

int main(int argc, char **argv) {
    if (isProgramChild())
        return runProgramChild(argc, argv);
    // Still one thread here, as a new mount namespace requires.
    if (geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        g_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return testsupport::runQtTest<tst_PersistentProfile>(argc, argv);
}

#include "tst_PersistentProfile.moc"
