/*
 * Runs the engine with site isolation on and checks what becomes of a frame from another site: its
 * documents are still reported, even when it navigates by itself, while the harvesting walk stops
 * at it with an AutomationError and keeps the links found so far. main() has to put the switch
 * into the environment before the engine starts. The helpers read Linux's /proc to count the
 * renderer processes.
 */
#include "BrowserTestCase.h"
#include "automation/AutomationError.h"
#include "harvesting/LinkGathering.h"
#include "support/QtTestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <unistd.h>

using anchortrawler::automation::AutomationError;
using anchortrawler::browser::TWebBrowser;
using anchortrawler::harvesting::Lines;
using namespace anchortrawler::testsupport;

namespace {

// Returns -1 when the file cannot be opened, as happens when a process ends between the listing of
// /proc and this read.
qint64 parentOf(const QString &pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid ...": the name may hold spaces, so count from its closing parenthesis.
    const QByteArray line = stat.readAll();
    // From "42 (a b) S 7 1" the part kept is "S 7 1", so field 1 is the parent, 7.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// Arguments in cmdline are separated by NUL bytes, so the switch is searched for in the raw bytes.
// A process forked without a new exec keeps its parent's command line, so the test also fits a
// zygote's children.
bool isZygote(const QString &pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=zygote");
}

// The engine's renderers of this process: the children of the zygotes it started.
int rendererCount() {
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    QList<qint64> zygotes;
    for (const QString &pid : pids) {
        if (parentOf(pid) == ::getpid() && isZygote(pid))
            zygotes << pid.toLongLong();
    }
    // A second pass, as the list of zygotes must be complete first: the order of /proc entries
    // does not promise parents before children.
    int renderers = 0;
    for (const QString &pid : pids) {
        if (zygotes.contains(parentOf(pid)) && isZygote(pid))
            ++renderers;
    }
    return renderers;
}

} // namespace

// Strict site isolation puts a frame of another site into a renderer process of its own; the
// bridge's reports and reads must still reach it.
class tst_OutOfProcessFrames : public BrowserTestCase {
    Q_OBJECT

private slots:
    void crossSiteFrameReportsFromItsOwnProcess();
    void walkEndsAtTheCrossSiteFrame();
    void navigationInsideTheCrossSiteFrame();
};

void tst_OutOfProcessFrames::crossSiteFrameReportsFromItsOwnProcess() {
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/cross_site.html"), 4), 4);
    // A lower bound, one renderer for the page's site and one for the frame's, since the engine
    // may run more.
    QVERIFY2(rendererCount() >= 2, "the cross-site frame is not in a process of its own");
    QCOMPARE(m_fixture->other().requestCount(QStringLiteral("/frame_b.html")), 1);
}

void tst_OutOfProcessFrames::walkEndsAtTheCrossSiteFrame() {
    TWebBrowser &browser = m_fixture->browser();
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/cross_site.html"), 4), 4);

    Lines lines;
    bool failed = false;
    {
        auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Full);
        // The cross-site frame still counts in frames.length, although the walk cannot get past
        // it.
        QCOMPARE(browser.Document().get(u"frames").get(u"length").asInteger(), 3);
        try {
            anchortrawler::harvesting::GatherDocumentLinks(browser.Document(), lines);
        } catch (const AutomationError &) {
            failed = true;
        }
    }
    QVERIFY(failed);
    // Lines added before the exception stay in the list, so it ends with the last link gathered
    // ahead of the cross-site frame.
    QCOMPARE(toStringList(lines), m_fixture->expand(strings({"{{ORIGIN}}/top-link.html",
                                                             "{{ORIGIN}}/a-1.html", "{{ORIGIN}}/a-2.html"})));
}

void tst_OutOfProcessFrames::navigationInsideTheCrossSiteFrame() {
    // The delay of 1.5 s puts the frame's own navigation after the first two documents have been
    // counted; a quicker one could raise that count to 3.
    m_fixture->other().setHtmlRoute(
        QStringLiteral("/moving.html"),
        "<body><script>setTimeout(function () { location.href = '/frame_a.html'; }, "
        "1500);</script></body>");
    m_fixture->server().setHtmlRoute(QStringLiteral("/holder.html"),
                                     "<body><iframe src='{{OTHER_SITE}}/moving.html'></iframe></body>");
    QCOMPARE(m_fixture->navigateAndSettle(QStringLiteral("/holder.html"), 2), 2);
    QVERIFY(m_fixture->waitForNavigations(3));
    QTest::qWait(400);
    QCOMPARE(m_fixture->navigations(), 3);
    QCOMPARE(m_fixture->other().requestCount(QStringLiteral("/frame_a.html")), 1);
}

int main(int argc, char **argv) {
    // Must happen before runQtTest, as the engine reads the variable when it starts. Flags already
    // set are kept, and trimmed() drops the leading space when there were none.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --site-per-process";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    return anchortrawler::testsupport::runQtTest<tst_OutOfProcessFrames>(argc, argv);
}

#include "tst_OutOfProcessFrames.moc"
