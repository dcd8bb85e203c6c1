#pragma once

#include <QDateTime>
#include <QString>

namespace anchortrawler::companion::crawl {

// A Retry-After header's wait in milliseconds: its delay in seconds or the time its HTTP date
// names, counted from `now`; negative when it says neither.
qint64 retryAfterMilliseconds(const QString &value, const QDateTime &now);

} // namespace anchortrawler::companion::crawl
