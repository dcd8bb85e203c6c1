#include "companion/run/PageJob.h"

#include "companion/run/PageFailures.h"

#include <utility>

namespace anchortrawler::companion {

PageJob::PageJob(QString address, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address)) {}

void PageJob::fail(const QString &reason) {
    if (m_failure.isEmpty())
        m_failure = reason;
}

void PageJob::failForStatus(int status, const QString &retryAfter) {
    if (!m_failure.isEmpty())
        return;
    m_failedStatus = status;
    m_retryAfter = retryAfter;
    fail(QStringLiteral("HTTP status %1").arg(status));
}

void PageJob::failAsDownload(const QString &mediaType) {
    if (!m_failure.isEmpty())
        return;
    m_download = true;
    fail(downloadFailure(mediaType));
}

void PageJob::takeCookies(std::vector<Cookie> cookies) {
    m_cookies = std::move(cookies);
}

DumpedPage PageJob::takeResult() {
    return std::move(m_result);
}

void PageJob::takeGathered(GatheredPage gathered) {
    m_result = std::move(gathered.page);
    for (const std::string &notice : gathered.notices)
        m_notices << QString::fromStdString(notice);
}

} // namespace anchortrawler::companion
