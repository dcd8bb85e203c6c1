#include "companion/run/PageJob.h"

#include <utility>

namespace anchortrawler::companion {

PageJob::PageJob(QString address, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address)) {}

void PageJob::fail(const QString &reason) {
    if (m_failure.isEmpty())
        m_failure = reason;
}

void PageJob::takeGathered(GatheredPage gathered) {
    m_result = std::move(gathered.page);
    for (const std::string &notice : gathered.notices)
        m_notices << QString::fromStdString(notice);
}

} // namespace anchortrawler::companion
