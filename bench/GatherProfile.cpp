#include "GatherProfile.h"

#include "BenchClock.h"
#include "ProcessTreeMemory.h"
#include "WindowDriver.h"
#include "engine/PageScripts.h"
#include "harvesting/LinkGathering.h"
#include "pagemodel/PageObjects.h"
#include "pagemodel/PageRecordDecoder.h"
#include "shell/browser/TWebBrowser.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace anchortrawler::bench {

namespace {

struct Reply {
    QVariant value;
    double ms = 0;
};

Reply runScript(QWebEnginePage &page, const QString &script, quint32 world) {
    Reply reply;
    bool answered = false;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const double start = monotonicMs();
    page.runJavaScript(script, world, [&](const QVariant &value) {
        reply.value = value;
        reply.ms = monotonicMs() - start;
        answered = true;
        loop.quit();
    });
    if (!answered) {
        timeout.start(60000);
        loop.exec();
    }
    if (!answered)
        throw std::runtime_error("the page did not answer the profiling script");
    return reply;
}

// The page shown now: a typed address loads in a page of its own, which replaces the one shown
// before once it commits, so no page is kept from one navigation to the next.
QWebEnginePage &shownPage(shell::TForm1 &form) {
    QWebEnginePage *page = form.WebBrowser1->view()->page();
    if (!page)
        throw std::runtime_error("the browser shows no page");
    return *page;
}

// The script's own time in the renderer, kept in its world beside the reply, so that the reply is
// the one the bridge gets; read back by a second script once the first has answered.
QString timedInRenderer(const QString &script) {
    return QStringLiteral("(function () { var start = performance.now(); var reply = (") + script +
           QStringLiteral(
               "); globalThis.anchortrawlerBenchScriptMs = performance.now() - start; return reply; })()");
}

double rendererScriptMs(QWebEnginePage &page, quint32 world) {
    const Reply reply = runScript(page, QStringLiteral("globalThis.anchortrawlerBenchScriptMs"), world);
    bool isNumber = false;
    const double ms = reply.value.toDouble(&isNumber);
    if (!isNumber)
        throw std::runtime_error("the profiling script left no time of its own");
    return ms;
}

double pssMB(const char *role) {
    const auto roles = treePssByRole(getpid());
    const auto found = roles.find(role);
    return found == roles.end() ? 0.0 : static_cast<double>(found->second) / 1024.0;
}

// Other ways of reading the same links, to see what each part of the read costs.
struct Variant {
    const char *name;
    QString script;
    quint32 world;
};

} // namespace

QJsonObject profileGathering(shell::TForm1 &form, WindowDriver &driver, const QString &url, int links,
                             int frames) {
    QJsonObject result;

    const QString hrefJson =
        QStringLiteral("JSON.stringify(Array.from(document.links, function (l) { return l.href; }))");
    const QString hrefJoin =
        QStringLiteral("Array.from(document.links, function (l) { return l.href; }).join('\\n')");
    // The bridge's per-link work, but walked by Array.from instead of an indexed loop, with and
    // without the second read of each link (String(link), which in this world is its href again).
    const QString bridgeFrom = QStringLiteral(
        "JSON.stringify(Array.from(document.links, function (l) { var h = String(l.href); var t = String(l); "
        "return t === h ? h : {href: h, text: t}; }))");
    const QString indexedLoop = QStringLiteral(
        "(function () { var links = document.links; var n = links.length; var out = new Array(n); "
        "for (var i = 0; i < n; ++i) out[i] = String(links[i].href); return JSON.stringify(out); })()");
    const QString countOnly = QStringLiteral("document.links.length");
    // What resolving costs: the written attributes alone, against the indexed loop's hrefs.
    const QString rawAttribute = QStringLiteral(
        "(function () { var get = Element.prototype.getAttribute; var links = document.links; var n = "
        "links.length; "
        "var out = new Array(n); for (var i = 0; i < n; ++i) out[i] = String(get.call(links[i], 'href')); "
        "return JSON.stringify(out); })()");
    const std::vector<Variant> variants{
        {"bridgeFull", engine::pageReadScript(true), engine::kBridgeWorldId},
        {"bridgeCounts", engine::pageReadScript(false), engine::kBridgeWorldId},
        {"hrefJsonIsolated", hrefJson, engine::kBridgeWorldId},
        {"hrefJoinIsolated", hrefJoin, engine::kBridgeWorldId},
        {"hrefJoinMain", hrefJoin, QWebEngineScript::MainWorld},
        {"countIsolated", countOnly, engine::kBridgeWorldId},
        {"bridgeWorkFromIsolated", bridgeFrom, engine::kBridgeWorldId},
        {"indexedLoopIsolated", indexedLoop, engine::kBridgeWorldId},
        {"rawAttributeIsolated", rawAttribute, engine::kBridgeWorldId},
    };
    QString bridgeText;
    for (const Variant &variant : variants) {
        // A fresh document for each, so that the first read is as cold as a click's.
        driver.navigate(url, links, frames, 60000);
        QWebEnginePage &page = shownPage(form);
        const double rendererBefore = pssMB("renderer");
        const Reply cold = runScript(page, timedInRenderer(variant.script), variant.world);
        const double coldScript = rendererScriptMs(page, variant.world);
        const double rendererAfter = pssMB("renderer");
        const Reply warm = runScript(page, timedInRenderer(variant.script), variant.world);
        const double warmScript = rendererScriptMs(page, variant.world);
        const QString name = QString::fromLatin1(variant.name);
        result[name + QStringLiteral("RendererGrowthMB")] = rendererAfter - rendererBefore;
        result[name + QStringLiteral("Cold")] = cold.ms;
        result[name + QStringLiteral("ColdScript")] = coldScript;
        result[name + QStringLiteral("Warm")] = warm.ms;
        result[name + QStringLiteral("WarmScript")] = warmScript;
        if (cold.value.typeId() == QMetaType::QString)
            result[name + QStringLiteral("Chars")] = static_cast<double>(cold.value.toString().size());
        if (variant.name == std::string("bridgeFull"))
            bridgeText = cold.value.toString();
    }

    // The same first read once the page has settled, as a user's click after seeing the page meets it.
    driver.navigate(url, links, frames, 60000);
    result[QStringLiteral("settleWait")] = driver.settle(60000);
    QWebEnginePage &settledPage = shownPage(form);
    result[QStringLiteral("bridgeFullSettled")] =
        runScript(settledPage, timedInRenderer(engine::pageReadScript(true)), engine::kBridgeWorldId).ms;
    result[QStringLiteral("bridgeFullSettledScript")] = rendererScriptMs(settledPage, engine::kBridgeWorldId);

    // The decode of the bridge's reply.
    double start = monotonicMs();
    const std::u16string_view json(QStringView(bridgeText).utf16(),
                                   static_cast<std::size_t>(bridgeText.size()));
    auto record = std::make_shared<const pagemodel::PageRecord>(pagemodel::decodePageRecord(json));
    result[QStringLiteral("decode")] = monotonicMs() - start;

    // The algorithms over the decoded page, as a click runs them.
    const pagemodel::PageRecordSource source = [record] { return record; };
    harvesting::Lines pageLines;
    start = monotonicMs();
    harvesting::gatherPageLinks(automation::AutomationValue::object(pagemodel::makeBrowserObject(source)),
                                pageLines);
    result[QStringLiteral("algorithmPage")] = monotonicMs() - start;
    harvesting::Lines frameLines;
    start = monotonicMs();
    harvesting::GatherDocumentLinks(automation::AutomationValue::object(pagemodel::makeTopDocument(source)),
                                    frameLines);
    result[QStringLiteral("algorithmFrames")] = monotonicMs() - start;
    if (pageLines.size() != static_cast<std::size_t>(links))
        throw std::runtime_error("the algorithm gathered another number of links than the page holds");

    // The append to a list view of the window's size, shown, and its first paint.
    shell::LinkMemo memo;
    memo.resize(form.txtLinks->size());
    memo.show();
    if (!waitUntil([&] { return memo.windowHandle() && memo.windowHandle()->isExposed(); }, 10000))
        throw std::runtime_error("the list view was never exposed");
    // A run's lines are moved into the list, as the window hands them over; the copy for the second
    // append is made before the clock starts.
    const std::size_t lineCount = pageLines.size();
    harvesting::Lines secondBatch = pageLines;
    const double selfBefore = pssMB("self");
    start = monotonicMs();
    memo.appendLines(std::move(pageLines));
    result[QStringLiteral("append")] = monotonicMs() - start;
    result[QStringLiteral("appendSelfGrowthMB")] = pssMB("self") - selfBefore;
    // The lines are painted on the viewport; the view itself paints only its frame.
    start = monotonicMs();
    memo.viewport()->repaint();
    result[QStringLiteral("paint")] = monotonicMs() - start;
    start = monotonicMs();
    memo.appendLines(std::move(secondBatch));
    result[QStringLiteral("appendSecond")] = monotonicMs() - start;
    start = monotonicMs();
    memo.viewport()->repaint();
    result[QStringLiteral("paintSecond")] = monotonicMs() - start;

    // And the whole click for comparison: right after the load, and once the page has settled.
    driver.navigate(url, links, frames, 60000);
    result[QStringLiteral("click")] =
        driver.gather(WindowDriver::Button::GetLinks, lineCount + 1, 60000).toPainted;
    driver.navigate(url, links, frames, 60000);
    driver.settle(60000);
    result[QStringLiteral("clickSettled")] =
        driver.gather(WindowDriver::Button::GetLinks, lineCount + 1, 60000).toPainted;
    return result;
}

} // namespace anchortrawler::bench
