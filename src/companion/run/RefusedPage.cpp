#include "companion/run/RefusedPage.h"

#include <QUrl>
#include <utility>

namespace anchortrawler::companion {

QString refusalOf(const QString &address) {
    // As the engines take the address: a bare host name becomes one.
    const QUrl target = QUrl::fromUserInput(address);
    if (target.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("a javascript: address, not a page");
    return {};
}

RefusedPage::RefusedPage(QString address, const QString &reason, QObject *parent)
    : PageJob(std::move(address), parent) {
    fail(reason);
}

void RefusedPage::start() {
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

} // namespace anchortrawler::companion
