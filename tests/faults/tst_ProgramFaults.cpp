#include "shell/resources/ResourceLookup.h"
#include "support/HeldServer.h"
#include "support/ProgramChild.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace anchortrawler;
using namespace anchortrawler::faults;
using testsupport::HeldServer;

namespace {

constexpr int kPageLinks = 40;
const QString kReadme = QStringLiteral("Anchortrawler-readme.txt");

QByteArray pageOfLinks(int count) {
    QByteArray html = "<!DOCTYPE html><html><body>\n";
    for (int i = 0; i < count; ++i)
        html += "<a href=\"/link-" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</a>\n";
    return html + "</body></html>\n";
}

QStringList namesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// What the program is doing when the signal comes.
enum class Busy { PageLoading, RunOnStuckPage, LoadFirstBox, ErrorBoxAfterRefusedClose };

} // namespace

Q_DECLARE_METATYPE(Busy)

class tst_ProgramFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalWhileBusy_data();
    void signalWhileBusy();
    void twoCopiesInOneFolder_data();
    void twoCopiesInOneFolder();
    void linksOutsideTheCharacterSet();

private:
    QStringList pageLinks() const;

    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<HeldServer> m_held;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void tst_ProgramFaults::initTestCase() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    m_server->setHtmlRoute(QStringLiteral("/links"), pageOfLinks(kPageLinks));
    serveFaultPages(*m_server);
}

void tst_ProgramFaults::init() {
    m_held = std::make_unique<HeldServer>();
    QVERIFY(m_held->listen());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = QFileInfo(m_dir->path()).canonicalFilePath();
}

void tst_ProgramFaults::cleanup() {
    m_dir.reset();
    m_held.reset();
}

QStringList tst_ProgramFaults::pageLinks() const {
    QStringList links;
    for (int i = 0; i < kPageLinks; ++i)
        links << m_server->url(QStringLiteral("/link-%1").arg(i)).toString();
    return links;
}

void tst_ProgramFaults::signalWhileBusy_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<Busy>("busy");
    QTest::newRow("SIGTERM while a page loads") << SIGTERM << Busy::PageLoading;
    QTest::newRow("SIGHUP while a page loads") << SIGHUP << Busy::PageLoading;
    QTest::newRow("SIGINT while a page loads") << SIGINT << Busy::PageLoading;
    // The close waits for the run to end (its read gives up on the stuck page), then saves.
    QTest::newRow("SIGTERM during a run on a page stuck in a script loop") << SIGTERM << Busy::RunOnStuckPage;
    // The box is answered as with its OK button; the handler underneath returns, then the close saves.
    QTest::newRow("SIGTERM with the load-first box open") << SIGTERM << Busy::LoadFirstBox;
    QTest::newRow("SIGHUP with the load-first box open") << SIGHUP << Busy::LoadFirstBox;
    // The save still fails once the box is answered: the list goes to a rescue copy.
    QTest::newRow("SIGTERM with an error box after a refused close")
        << SIGTERM << Busy::ErrorBoxAfterRefusedClose;
}

void tst_ProgramFaults::signalWhileBusy() {
    QFETCH(int, signalNumber);
    QFETCH(Busy, busy);
    const bool realBoxes = busy == Busy::LoadFirstBox || busy == Busy::ErrorBoxAfterRefusedClose;
    const QString links = m_folder + QStringLiteral("/links.txt");

    ProgramChild::Setup setup;
    setup.workingDirectory = m_folder;
    setup.environment = {QStringLiteral("LC_ALL=C.UTF-8"),
                         QStringLiteral("FAULTS_PAGE=") + m_server->url(QStringLiteral("/links")).toString(),
                         QStringLiteral("FAULTS_PAGE_LINKS=%1").arg(kPageLinks)};
    switch (busy) {
    case Busy::PageLoading:
        setup.environment << QStringLiteral("FAULTS_NEXT=") +
                                 m_held->url(QStringLiteral("/slow.html")).toString();
        break;
    case Busy::RunOnStuckPage:
        setup.environment << QStringLiteral("FAULTS_NEXT=") +
                                 m_server->url(QStringLiteral("/loop_after_load.html")).toString()
                          << QStringLiteral("FAULTS_NEXT_LINKS=2") << QStringLiteral("FAULTS_NEXT_LOOP=1")
                          << QStringLiteral("FAULTS_READ_TIMEOUT=3000");
        break;
    case Busy::LoadFirstBox:
        setup.environment << QStringLiteral("FAULTS_REAL_BOXES=1") << QStringLiteral("FAULTS_THEN_CLICK=1");
        break;
    case Busy::ErrorBoxAfterRefusedClose:
        setup.environment << QStringLiteral("FAULTS_REAL_BOXES=1");
        break;
    }
    ProgramChild program(setup);
    QVERIFY(program.started());
    switch (busy) {
    case Busy::PageLoading:
        QVERIFY2(program.waitForLine(QStringLiteral("ready"), 90000), qPrintable(program.describe()));
        // The page is loading: its request has come and gets no answer.
        QTRY_VERIFY_WITH_TIMEOUT(m_held->requestCount() >= 1, 20000);
        break;
    case Busy::RunOnStuckPage:
        QVERIFY2(program.waitForLine(QStringLiteral("gathering"), 90000), qPrintable(program.describe()));
        QTest::qWait(300);
        break;
    case Busy::LoadFirstBox:
        QVERIFY2(program.waitForLine(QStringLiteral("modal: "), 90000), qPrintable(program.describe()));
        QCOMPARE(program.linesStartingWith(QStringLiteral("modal: ")),
                 QStringList{QStringLiteral("modal: Загрузите страницу сначала!")});
        break;
    case Busy::ErrorBoxAfterRefusedClose:
        QVERIFY2(program.waitForLine(QStringLiteral("ready"), 90000), qPrintable(program.describe()));
        QVERIFY(QDir().mkdir(links));
        QVERIFY(program.closeWindow());
        QVERIFY2(program.waitForLine(QStringLiteral("modal: ")), qPrintable(program.describe()));
        QCOMPARE(program.linesStartingWith(QStringLiteral("modal: ")),
                 QStringList{QStringLiteral("modal: Cannot create file \"%1\". Is a directory.").arg(links)});
        break;
    }
    // Still open: the box waits for an answer, the run for its page.
    QVERIFY2(program.running(), qPrintable(program.describe()));
    QVERIFY(program.waitUntilCatchingSignals());
    QVERIFY(program.sendSignal(signalNumber));

    // Within a few seconds, well before a session would kill the program.
    QVERIFY2(program.waitForExit(busy == Busy::PageLoading ? 60000 : 10000), qPrintable(program.describe()));
    QVERIFY2(program.exitedWithZero(), qPrintable(program.describe()));
    QCOMPARE(program.linesStartingWith(QStringLiteral("box: ")), QStringList());
    if (realBoxes)
        QCOMPARE(program.linesStartingWith(QStringLiteral("modal: ")).size(), 1); // no box after the signal
    QString savedAt = links;
    if (busy == Busy::ErrorBoxAfterRefusedClose) {
        QVERIFY(QFileInfo(links).isDir());
        savedAt = program.rescueCopyNamed();
        QVERIFY2(!savedAt.isEmpty(), qPrintable(program.describe()));
    }
    const SavedList saved = readSavedList(savedAt, true);
    QVERIFY(saved.whole);
    QStringList expected = QStringList{QStringLiteral("<header>")} + pageLinks();
    if (busy == Busy::RunOnStuckPage)
        expected << QStringLiteral("<header>"); // the run on the stuck page: its header line alone
    QCOMPARE(withHeadersMarked(saved.lines), expected);
}

void tst_ProgramFaults::twoCopiesInOneFolder_data() {
    QTest::addColumn<bool>("realProgram");
    QTest::newRow("the program itself (empty lists)") << true;
    QTest::newRow("the program with lists of its own") << false;
}

void tst_ProgramFaults::twoCopiesInOneFolder() {
    QFETCH(bool, realProgram);
    const QByteArray readme = shell::findResource(u"QORV", u"ANCHORTRAWLER");
    QCOMPARE(readme.size(), 901);
    constexpr int kLines = 20000;

    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<ProgramChild>> copies;
        for (const char *name : {"first", "second"}) {
            ProgramChild::Setup setup;
            setup.workingDirectory = m_folder;
            setup.environment = {QStringLiteral("LC_ALL=C.UTF-8")};
            if (realProgram)
                setup.program = QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH);
            else
                setup.environment
                    << QStringLiteral("FAULTS_LINES=%1:%2-").arg(kLines).arg(QLatin1String(name));
            copies.push_back(std::make_unique<ProgramChild>(setup));
            QVERIFY(copies.back()->started());
        }
        for (const auto &copy : copies) {
            if (!realProgram)
                QVERIFY2(copy->waitForLine(QStringLiteral("ready"), 90000), qPrintable(copy->describe()));
            QVERIFY(copy->waitUntilCatchingSignals());
        }
        // Both run, and the readme that both wrote is whole.
        QCOMPARE(readFileBytes(m_folder + QLatin1Char('/') + kReadme), readme);

        for (const auto &copy : copies)
            QVERIFY(copy->sendSignal(SIGTERM));
        for (const auto &copy : copies) {
            QVERIFY2(copy->waitForExit(), qPrintable(copy->describe()));
            QVERIFY2(copy->exitedWithZero(), qPrintable(copy->describe()));
            QCOMPARE(copy->linesStartingWith(QStringLiteral("box: ")), QStringList());
        }

        // links.txt is one writer's list, whole: never a mixture of the two.
        QCOMPARE(readFileBytes(m_folder + QLatin1Char('/') + kReadme), readme);
        const SavedList saved = readSavedList(m_folder + QStringLiteral("/links.txt"), true);
        QVERIFY(saved.whole);
        if (realProgram) {
            QVERIFY(saved.lines.isEmpty());
        } else {
            QCOMPARE(saved.lines.size(), kLines);
            const QString prefix = saved.lines.first().section(QLatin1Char('-'), 0, 0) + QLatin1Char('-');
            QVERIFY(prefix == QStringLiteral("first-") || prefix == QStringLiteral("second-"));
            for (int i = 0; i < kLines; ++i) {
                if (saved.lines.at(i) != prefix + QString::number(i))
                    QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(i).arg(saved.lines.at(i))));
            }
        }
        // No temporary file of either writer is left behind.
        QCOMPARE(namesIn(m_folder), (QStringList{kReadme, QStringLiteral("links.txt")}));
    }
}

void tst_ProgramFaults::linksOutsideTheCharacterSet() {
    // The engine hands every address over in ASCII (percent-encoded, host names in punycode), so
    // text outside ASCII reaches the list through lines of another kind here, placed in the list.
    constexpr int kOtherLines = 3;
    const QString otherPrefix = QStringLiteral("Привет é € 日本 ");
    ProgramChild::Setup setup;
    setup.workingDirectory = m_folder;
    setup.environment = {QStringLiteral("LC_ALL=C"),
                         QStringLiteral("FAULTS_PAGE=") +
                             m_server->url(QStringLiteral("/outside_charset.html")).toString(),
                         QStringLiteral("FAULTS_PAGE_LINKS=4"),
                         QStringLiteral("FAULTS_LINES=%1:%2").arg(kOtherLines).arg(otherPrefix)};
    ProgramChild program(setup);
    QVERIFY(program.started());
    QVERIFY2(program.waitForLine(QStringLiteral("ready"), 90000), qPrintable(program.describe()));
    QVERIFY(program.waitUntilCatchingSignals());
    QVERIFY(program.sendSignal(SIGTERM));
    QVERIFY2(program.waitForExit(), qPrintable(program.describe()));
    QVERIFY2(program.exitedWithZero(), qPrintable(program.describe()));

    const QByteArray bytes = readFileBytes(m_folder + QStringLiteral("/links.txt"));
    QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 1 + 4 + kOtherLines + 1); // nothing after the last CR LF
    QVERIFY(lines.takeLast().isEmpty());
    for (QByteArray &line : lines) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
    }
    QVERIFY(lines.at(0).startsWith("-------------- "));

    // The page's addresses, as written once their escapes are undone.
    const QStringList written{QStringLiteral("http://exa mple/é"), QStringLiteral("http://exa mple/Привет"),
                              QStringLiteral("http://exa mple/€ and 日本"),
                              m_server->url(QStringLiteral("/plain-ascii.html")).toString()};
    for (int i = 0; i < written.size(); ++i)
        QCOMPARE(QUrl::fromPercentEncoding(lines.at(1 + i)), written.at(i));

    // In ASCII, one conversion with substitutes: no byte outside it, every line still whole.
    for (char byte : bytes)
        QVERIFY(static_cast<unsigned char>(byte) < 0x80);
    // The substitutes are the converter's own under the C locale (a transliteration or "?"), so
    // only their shape is fixed: every character gives something, and the ASCII around it stays.
    for (int i = 0; i < kOtherLines; ++i) {
        const QList<QByteArray> words = lines.at(1 + 4 + i).split(' ');
        QCOMPARE(words.size(), 5);
        for (int w = 0; w < 4; ++w)
            QVERIFY(!words.at(w).isEmpty());
        QCOMPARE(words.at(4), QByteArray::number(i));
    }
}

int main(int argc, char **argv) {
    if (isProgramChild())
        return runProgramChild(argc, argv);
    return testsupport::runQtTest<tst_ProgramFaults>(argc, argv);
}

#include "tst_ProgramFaults.moc"
