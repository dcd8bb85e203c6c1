#include "companion/run/RefusedPage.h"

#include <QUrl>

namespace anchortrawler::companion {

QString refusalOf(const QString &address) {
    // As the engines take the address: a bare host name becomes one.
    const QUrl target = QUrl::fromUserInput(address);
    if (target.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("a javascript: address, not a page");
    return {};
}

RefusedPage::RefusedPage(QString address, QString reason, QObject *parent)
    : PageJob(parent)
    , m_address(std::move(address))
    , m_reason(std::move(reason)) {}

void RefusedPage::start() {
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

} // namespace anchortrawler::companion
