// Not a test: prints how long the bridge takes to read a page of many links, from the first
// late-bound call to the decoded record and through a whole top-document gathering run.
#include "harvesting/LinkGathering.h"
#include "shell/browser/BrowserFixture.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <vector>

using anchortrawler::browser::TWebBrowser;

int main(int argc, char **argv) {
    anchortrawler::testsupport::prepareQtTestProcess();
    QApplication application(argc, argv);
    const int linkCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = 7;

    anchortrawler::testsupport::BrowserFixture fixture;
    QByteArray html = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < linkCount; ++i)
        html += "<a href=\"/link-" + QByteArray::number(i) + ".html\">" + QByteArray::number(i) + "</a>\n";
    html += "</body></html>";
    fixture.server().setHtmlRoute(QStringLiteral("/many.html"), html);
    if (fixture.navigateAndSettle(QStringLiteral("/many.html"), 1) != 1) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    TWebBrowser &browser = fixture.browser();
    browser.setReadTimeout(60000);

    std::vector<qint64> recordTimes;
    std::vector<qint64> runTimes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto session = browser.beginPageRead(TWebBrowser::ReadDepth::Full);
        const auto count = browser.OleObject().get(u"Document").get(u"links").get(u"Length").asInteger();
        const qint64 recordMs = timer.elapsed();
        anchortrawler::harvesting::Lines lines;
        anchortrawler::harvesting::gatherPageLinks(browser.OleObject(), lines);
        const qint64 runMs = timer.elapsed();
        recordTimes.push_back(recordMs);
        runTimes.push_back(runMs);
        std::printf(
            "links %lld: first call to decoded record %lld ms, whole gathering run %lld ms (%zu lines)\n",
            static_cast<long long>(count), static_cast<long long>(recordMs), static_cast<long long>(runMs),
            lines.size());
    }
    std::sort(recordTimes.begin(), recordTimes.end());
    std::sort(runTimes.begin(), runTimes.end());
    std::printf("record: min %lld ms, median %lld ms; run: min %lld ms, median %lld ms\n",
                static_cast<long long>(recordTimes.front()),
                static_cast<long long>(recordTimes[recordTimes.size() / 2]),
                static_cast<long long>(runTimes.front()),
                static_cast<long long>(runTimes[runTimes.size() / 2]));
    return 0;
}
