#pragma once

#include "companion/run/ProxyAddress.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace anchortrawler::companion {

// The files of a site that a crawl reads for itself and no engine needs to render: robots.txt and
// sitemaps. They come over Qt Network rather than as a page of the engine because they are plain
// text or XML whose status and headers decide what they mean. Like the engines, it goes through the
// proxy the environment names (http_proxy, https_proxy, no_proxy) or the one given, follows at
// most five redirects and gives up after the page's time limit. Qt Network speaks to no proxy over
// TLS: with an https:// proxy given, no file is asked for, rather than around the proxy.
class SiteFiles : public QObject {
    Q_OBJECT

public:
    struct Answer {
        int status = 0;  // 0: no answer (unreachable, timed out, refused)
        QByteArray body; // at most the size asked for
        QString error;   // for status 0: why
    };

    SiteFiles(int timeoutMilliseconds, const std::optional<ProxyAddress> &proxy, QObject *parent = nullptr);

    // Calls `done` from the event loop once, unless this object goes first.
    void fetch(const QUrl &address, qint64 mostBytes, std::function<void(const Answer &)> done);

private:
    QNetworkAccessManager *m_network;
    int m_timeout;
    bool m_unreachable = false; // through the proxy given
};

} // namespace anchortrawler::companion
