#include "shell/desktop/ApplicationTitle.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace anchortrawler::shell;

namespace {

// This test program runs itself again, renamed, in this mode to watch the title of a whole process.
const char kChildMode[] = "ANCHORTRAWLER_TST_TITLE_CHILD";

void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int childTitle(int argc, char **argv) {
    say(QStringLiteral("before: ") + applicationTitle());
    QCoreApplication application(argc, argv);
    say(QStringLiteral("after: ") + applicationTitle());
    return 0;
}

} // namespace

class tst_ApplicationTitle : public QObject {
    Q_OBJECT

private slots:
    void titleRule_data();
    void titleRule();
    void renamedProgramFollowsItsName();
};

void tst_ApplicationTitle::titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("the program") << "/usr/bin/anchortrawler"
                                 << "anchortrawler";
    QTest::newRow("capital kept") << "Anchortrawler"
                                  << "Anchortrawler";
    QTest::newRow("cut at the first full stop") << "/tmp/Some.Renamed.bin"
                                                << "Some";
    QTest::newRow("rest lowered") << "/opt/ANCHOR.TRAWLER.EXE"
                                  << "Anchor";
    QTest::newRow("first kept as it is") << "/opt/myProgram"
                                         << "myprogram";
    QTest::newRow("dots in the folder only") << "/home/a.b/c.d/Prog"
                                             << "Prog";
    QTest::newRow("Cyrillic") << "/opt/ПРОГРАММА.exe"
                              << "Программа";
    QTest::newRow("starts with a full stop") << "/opt/.hidden"
                                             << "";
    QTest::newRow("ends with a full stop") << "/opt/Name."
                                           << "Name";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("folder only") << "/opt/"
                                 << "";
}

void tst_ApplicationTitle::titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(applicationTitleFor(path), title);
}

void tst_ApplicationTitle::renamedProgramFollowsItsName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("Some.Renamed.bin"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess process;
    process.setProgram(copy);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildMode), QStringLiteral("title"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    process.start();
    const bool finished = process.waitForFinished(90000);
    if (!finished)
        process.kill();
    QVERIFY2(finished, qPrintable(QString::fromUtf8(process.readAllStandardError())));
    QCOMPARE(process.exitCode(), 0);
    const QStringList out =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(out, (QStringList{QStringLiteral("before: Some"), QStringLiteral("after: Some")}));
}

int main(int argc, char **argv) {
    if (qgetenv(kChildMode) == "title")
        return childTitle(argc, argv);
    return anchortrawler::testsupport::runQtTest<tst_ApplicationTitle>(argc, argv);
}

#include "tst_ApplicationTitle.moc"
