#include "companion/chromium/PageScroller.h"

#include "companion/chromium/DevToolsClient.h"
#include "companion/chromium/NetworkActivity.h"
#include "companion/chromium/WorldCount.h"

#include <QPointer>

namespace anchortrawler::companion::chromium {

namespace {

// A page's scroll handlers and observers start their requests within a frame or two; the network
// counts as quiet once nothing has started or ended for this long.
constexpr int kPollMs = 50;
constexpr qint64 kShortestWaitMs = 250;
constexpr qint64 kQuietMs = 400;
constexpr qint64 kLongestWaitMs = 10000;
constexpr int kRoundsWithoutGrowth = 2;

// Runs in the isolated world: its window is the page's, its functions its own.
const QString kScrollExpression =
    QStringLiteral("(function () { var root = document.scrollingElement || document.documentElement; "
                   "if (root) window.scrollTo(0, root.scrollHeight); })()");

} // namespace

PageScroller::PageScroller(DevToolsClient &client, QString session, int contextId, QString countScript,
                           int rounds, const NetworkActivity &network, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_session(std::move(session))
    , m_contextId(contextId)
    , m_countScript(std::move(countScript))
    , m_rounds(rounds)
    , m_network(network) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        m_waited += kPollMs;
        if ((m_waited >= kShortestWaitMs && m_network.quietFor() >= kQuietMs) || m_waited >= kLongestWaitMs) {
            m_poll.stop();
            count([this](int links) { roundEnded(links); });
        }
    });
}

void PageScroller::start(Done done) {
    m_done = std::move(done);
    count([this](int links) {
        m_links = links;
        scroll();
    });
}

void PageScroller::stop() {
    finish();
}

void PageScroller::count(std::function<void(int)> then) {
    QPointer<PageScroller> self(this);
    countInWorld(m_client, m_session, m_contextId, m_countScript, [self, then = std::move(then)](int links) {
        if (self && !self->m_finished)
            then(links);
    });
}

void PageScroller::scroll() {
    if (m_round >= m_rounds)
        return finish();
    ++m_round;
    QPointer<PageScroller> self(this);
    m_client.send(QStringLiteral("Runtime.evaluate"),
                  {{QStringLiteral("expression"), kScrollExpression},
                   {QStringLiteral("contextId"), m_contextId},
                   {QStringLiteral("silent"), true}},
                  m_session, [self](const DevToolsReply &reply) {
                      if (!self || self->m_finished)
                          return;
                      if (!reply.ok())
                          return self->finish();
                      self->waitForQuiet();
                  });
}

void PageScroller::waitForQuiet() {
    m_waited = 0;
    m_poll.start();
}

void PageScroller::roundEnded(int links) {
    if (links > m_links) {
        m_links = links;
        m_stillRounds = 0;
    } else if (++m_stillRounds >= kRoundsWithoutGrowth) {
        return finish();
    }
    scroll();
}

void PageScroller::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_poll.stop();
    const Done done = std::move(m_done);
    if (done)
        done();
}

} // namespace anchortrawler::companion::chromium
