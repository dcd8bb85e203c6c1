#include "companion/qtengine/FrameTreeReader.h"

#include "companion/core/FrameReport.h"
#include "companion/qtengine/FrameReportPage.h"
#include "companion/qtengine/FrameScripts.h"
#include "engine/PageScripts.h"

#include <QRandomGenerator>
#include <string_view>

namespace anchortrawler::companion {

namespace {

std::u16string_view viewOf(const QString &text) {
    return {QStringView(text).utf16(), static_cast<std::size_t>(text.size())};
}

} // namespace

FrameTreeReader::FrameTreeReader(FrameReportPage *page, const QString &secret, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_secret(secret) {
    m_readId = QString::number(QRandomGenerator::global()->generate64(), 16);
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (!m_answered)
            m_failure = QStringLiteral("the page did not answer in time");
        finish();
    });
}

void FrameTreeReader::start(bool askOthers, int waitMilliseconds) {
    if (!m_page) {
        m_failure = QStringLiteral("the page is gone");
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    connect(m_page, &FrameReportPage::frameReported, this,
            [this](const QString &report) { takeReport(report); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_failure = QStringLiteral("the page's renderer ended");
        finish();
    });
    QPointer<FrameTreeReader> self(this);
    m_page->runJavaScript(frameTreeReadRequest(m_secret, m_readId, askOthers), engine::kBridgeWorldId,
                          [self](const QVariant &reply) {
                              if (self)
                                  self->takeReply(reply);
                          });
    m_wait.start(waitMilliseconds);
}

void FrameTreeReader::takeReply(const QVariant &reply) {
    if (m_finished)
        return;
    m_answered = true;
    if (reply.typeId() != QMetaType::QString) {
        // No frame script in the top frame: a page that holds no document of its own.
        finish();
        return;
    }
    if (!addReport(reply.toString()))
        m_failure = QStringLiteral("the page's reply could not be read");
    if (m_tree.isComplete() || !m_failure.isEmpty())
        finish();
}

void FrameTreeReader::takeReport(const QString &report) {
    if (m_finished)
        return;
    addReport(report);
    if (m_answered && m_tree.isComplete())
        finish();
}

bool FrameTreeReader::addReport(const QString &report) {
    const std::u16string_view text = viewOf(report);
    try {
        std::size_t at = 0;
        if (readReportField(text, at) != viewOf(m_readId))
            return false;
        m_tree.add(decodeFrameReport(text.substr(at)));
        return true;
    } catch (const FrameReportError &) {
        return false;
    }
}

void FrameTreeReader::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_wait.stop();
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    emit finished();
}

} // namespace anchortrawler::companion
