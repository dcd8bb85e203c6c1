#include "companion/crawl/RetryAfter.h"

#include <QLocale>
#include <algorithm>

namespace anchortrawler::companion::crawl {

qint64 retryAfterMilliseconds(const QString &value, const QDateTime &now) {
    const QString text = value.trimmed();
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? seconds * 1000 : -1;
    // RFC 9110's IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT", the only form a server may send.
    QDateTime when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    when.setTimeSpec(Qt::UTC);
    return std::max<qint64>(0, now.msecsTo(when));
}

} // namespace anchortrawler::companion::crawl
