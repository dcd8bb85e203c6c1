/*
 * Drives web pages for tests and reads them through the automation objects. Pages share one
 * in-memory profile and load from the fixture's server, while successful loads are logged by URL
 * so that a wait can count them. The free functions read through a reader's record source or run
 * script directly in a page.
 */
#include "BarePageFixture.h"

#include "automation/AutomationError.h"
#include "pagemodel/PageObjects.h"
#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <memory>
#include <utility>

namespace anchortrawler::testsupport {

namespace {

// A page's thread that leaves a probe unanswered this long is busy with a script of the page's.
constexpr int kBusyProbeMs = 250;

} // namespace

BarePageFixture::BarePageFixture()
    : m_profile(std::make_unique<QWebEngineProfile>())
    , m_pages(std::make_unique<QObject>()) {
    // Kept outside the assert, whose expression is not evaluated in release builds.
    const bool listening = m_server.listen();
    Q_ASSERT(listening);
    Q_UNUSED(listening);
    m_reader = std::make_unique<engine::PageReader>(makePage());
}

BarePageFixture::~BarePageFixture() {
    // The reader goes before the page it reads, and the pages before the profile, which Qt
    // requires to outlive them.
    m_reader.reset();
    m_pages.reset();
    m_profile.reset();
}

QWebEnginePage *BarePageFixture::makePage() {
    auto *page = new QWebEnginePage(m_profile.get(), m_pages.get());
    // With m_pages as context, the connection ends when the pages' owner is destroyed. Failed
    // loads are not logged.
    QObject::connect(page, &QWebEnginePage::loadFinished, m_pages.get(), [this, page](bool ok) {
        if (ok)
            m_finishedLoads << page->url();
    });
    return page;
}

void BarePageFixture::replaceReader() {
    // Fetched before the reset, since the pointer comes from the reader. The page itself belongs
    // to m_pages.
    QWebEnginePage *current = m_reader->page();
    m_reader.reset();
    m_reader = std::make_unique<engine::PageReader>(current);
}

bool BarePageFixture::load(const QString &path, int timeoutMs) {
    const QUrl url = m_server.url(path);
    // Counted before loading, so earlier loads of the same URL don't satisfy the wait: after two,
    // it waits for a third. A load that ends on a different URL is not counted.
    const int before = finishedLoads(url);
    page().load(url);
    return waitForFinishedLoads(url, before + 1, timeoutMs);
}

// Sends trivial scripts until one goes unanswered for kBusyProbeMs. The deadline is checked only
// between probes, so a timeout of 0 returns false without probing.
bool BarePageFixture::waitUntilBusy(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Held by the callback too: a probe that is answered late finds it still there.
        auto answered = std::make_shared<bool>(false);
        page().runJavaScript(QStringLiteral("0"), 0, [answered](const QVariant &) { *answered = true; });
        if (!waitFor([&answered] { return *answered; }, kBusyProbeMs))
            return true;
    }
    return false;
}

int BarePageFixture::finishedLoads(const QUrl &url) const {
    return static_cast<int>(m_finishedLoads.count(url));
}

bool BarePageFixture::waitForFinishedLoads(const QUrl &url, int count, int timeoutMs) const {
    return waitFor([this, &url, count] { return finishedLoads(url) >= count; }, timeoutMs);
}

automation::AutomationValue browserObject(engine::PageReader &reader) {
    return automation::AutomationValue::object(pagemodel::makeBrowserObject(reader.recordSource()));
}

automation::AutomationValue topDocument(engine::PageReader &reader) {
    return automation::AutomationValue::object(pagemodel::makeTopDocument(reader.recordSource()));
}

// Returns the automation error's text, or an empty string when the read succeeds; the length
// itself is dropped.
QString readFailure(engine::PageReader &reader) {
    const auto session = reader.beginSession(engine::PageReader::Depth::Counts);
    try {
        browserObject(reader).get(u"Document").get(u"links").get(u"Length");
    } catch (const automation::AutomationError &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

std::int64_t topLinkCount(engine::PageReader &reader) {
    const auto session = reader.beginSession(engine::PageReader::Depth::Full);
    return topDocument(reader).get(u"links").get(u"Length").asInteger();
}

QVariant evaluateInPage(QWebEnginePage &page, const QString &script, int timeoutMs) {
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    // After a timeout the result is gone, so a late answer is discarded and the caller gets an
    // invalid QVariant.
    std::weak_ptr<std::pair<bool, QVariant>> weak = result;
    page.runJavaScript(script, 0, [weak](const QVariant &value) {
        if (auto target = weak.lock())
            *target = {true, value};
    });
    waitFor([&result] { return result->first; }, timeoutMs);
    return result->second;
}

QString toQString(std::u16string_view text) {
    // The size is passed because a view need not be null-terminated.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace anchortrawler::testsupport
