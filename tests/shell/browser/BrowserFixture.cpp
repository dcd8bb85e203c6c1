/*
 * Keeps one shown browser and two local servers for a test, and gives it ways to navigate, wait
 * and run scripts. A signal handler counts completed navigations, and the waiting methods compare
 * against that count, which runs on when the browser is replaced. String helpers turn expected and
 * gathered lines into lists that can be compared.
 */
#include "BrowserFixture.h"

#include "support/EventWait.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

namespace anchortrawler::testsupport {

namespace {

// Long enough for a frame that would report twice to have done so.
constexpr int kSettleMs = 400;

} // namespace

BrowserFixture::BrowserFixture() {
    const bool listening = m_server.listen() && m_other.listen();
    // Q_ASSERT normally compiles to nothing in release builds; listen() is called outside it so
    // that it still runs there.
    Q_ASSERT(listening);
    Q_UNUSED(listening);
    m_server.setVariable(QStringLiteral("OTHER_ORIGIN"), m_other.origin());
    m_server.setVariable(QStringLiteral("OTHER_SITE"), m_other.origin(QStringLiteral("localhost")));
    recreateBrowser();
}

BrowserFixture::~BrowserFixture() = default;

void BrowserFixture::recreateBrowser() {
    // Destroys the old browser before the new one is built, so the two never exist together.
    m_browser.reset();
    m_browser = std::make_unique<browser::TWebBrowser>();
    m_browser->setSilent(true);
    m_browser->resize(640, 480);
    m_browser->show();
    QObject::connect(m_browser.get(), &browser::TWebBrowser::OnNavigateComplete2, m_browser.get(),
                     [this] { ++m_navigations; });
}

int BrowserFixture::navigateAndSettle(const QUrl &url, int expected) {
    // With 2 counted before and 1 expected, it waits for 3; a surplus fourth within the settling
    // time makes the result 2. After a timeout the result is simply too small, so the caller's
    // comparison shows it.
    const int before = m_navigations;
    m_browser->Navigate(url.toString());
    waitForNavigations(before + expected);
    spinFor(kSettleMs);
    return m_navigations - before;
}

int BrowserFixture::navigateAndSettle(const QString &path, int expected) {
    return navigateAndSettle(m_server.url(path), expected);
}

bool BrowserFixture::waitForNavigations(int count, int timeoutMs) {
    return waitFor([this, count] { return m_navigations >= count; }, timeoutMs);
}

QVariant BrowserFixture::evaluate(const QString &script, int timeoutMs) {
    return evaluateInPage(*m_browser, script, timeoutMs);
}

QVariant evaluateInPage(browser::TWebBrowser &browser, const QString &script, int timeoutMs) {
    return evaluateInPage(*browser.view()->page(), script, timeoutMs);
}

QStringList BrowserFixture::expand(const QStringList &lines) const {
    QStringList expanded;
    // The loop takes a copy, since replace() edits in place.
    for (QString line : lines)
        expanded << line.replace(QLatin1String("{{ORIGIN}}"), m_server.origin());
    return expanded;
}

QStringList strings(std::initializer_list<const char *> items) {
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

QStringList toStringList(const std::vector<std::u16string> &lines) {
    QStringList list;
    for (const auto &line : lines)
        list << toQString(line);
    return list;
}

} // namespace anchortrawler::testsupport
