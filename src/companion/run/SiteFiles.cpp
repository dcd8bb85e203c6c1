#include "companion/run/SiteFiles.h"

#include "companion/run/DumpCommandLine.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace anchortrawler::companion {

namespace {

constexpr int kMostRedirects = 5;

} // namespace

SiteFiles::SiteFiles(int timeoutMilliseconds, const std::optional<ProxyAddress> &proxy, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_timeout(timeoutMilliseconds) {
    if (!proxy) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    m_unreachable = proxy->scheme == QLatin1String("https");
    // A SOCKS5 proxy of Qt's resolves the names itself, as the engines' does.
    m_network->setProxy(QNetworkProxy(proxy->scheme == QLatin1String("socks5") ? QNetworkProxy::Socks5Proxy
                                                                               : QNetworkProxy::HttpProxy,
                                      proxy->host, static_cast<quint16>(proxy->port)));
}

void SiteFiles::fetch(const QUrl &address, qint64 mostBytes, std::function<void(const Answer &)> done) {
    if (m_unreachable) {
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done)] {
                done(
                    {0,
                     {},
                     QStringLiteral("not asked for through an https:// proxy, which Qt Network cannot use")});
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kProgramName));
    request.setMaximumRedirectsAllowed(kMostRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeout);
    QNetworkReply *reply = m_network->get(request);
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, mostBytes] {
        body->append(reply->read(mostBytes - body->size()));
        // What lies past the bound is not read: the first part is what counts.
        if (body->size() >= mostBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, mostBytes, done = std::move(done)] {
        reply->deleteLater();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (body->size() < mostBytes)
            body->append(reply->read(mostBytes - body->size()));
        answer.body = *body;
        if (answer.status == 0)
            answer.error = reply->errorString();
        done(answer);
    });
}

} // namespace anchortrawler::companion
