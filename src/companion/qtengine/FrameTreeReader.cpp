#include "companion/qtengine/FrameTreeReader.h"

#include "companion/qtengine/FrameReportPage.h"
#include "companion/qtengine/FrameScripts.h"
#include "engine/PageScripts.h"

#include <QRandomGenerator>
#include <optional>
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
    , m_secret(secret)
    , m_read(QString::number(QRandomGenerator::global()->generate64(), 16).toStdU16String()) {
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (!m_read.hasAnswered())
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
    m_page->runJavaScript(
        frameTreeReadRequest(m_secret, QString::fromStdU16String(m_read.readId()), askOthers),
        engine::kBridgeWorldId, [self](const QVariant &reply) {
            if (self)
                self->takeReply(reply);
        });
    m_wait.start(waitMilliseconds);
}

void FrameTreeReader::takeReply(const QVariant &reply) {
    if (m_finished)
        return;
    const QString text = reply.toString();
    const auto answer = reply.typeId() == QMetaType::QString
                            ? std::optional<std::u16string_view>(viewOf(text))
                            : std::nullopt;
    switch (m_read.takeAnswer(answer)) {
    case FrameTreeRead::Progress::Waiting:
        return;
    case FrameTreeRead::Progress::Garbled:
        m_failure = QStringLiteral("the page's reply could not be read");
        break;
    case FrameTreeRead::Progress::Done:
        break;
    }
    finish();
}

void FrameTreeReader::takeReport(const QString &report) {
    if (m_finished)
        return;
    if (m_read.takeReport(viewOf(report)) == FrameTreeRead::Progress::Done)
        finish();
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
