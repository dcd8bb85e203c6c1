#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace anchortrawler::companion {

// The files of a site that a crawl reads for itself and no engine needs to render: robots.txt and
// sitemaps. They come over Qt Network rather than as a page of the engine because they are plain
// text or XML whose status and headers decide what they mean. Like the engines, it goes through the
// proxy the environment names (http_proxy, https_proxy, no_proxy), follows at most five redirects
// and gives up after the page's time limit.
class SiteFiles : public QObject {
    Q_OBJECT

public:
    struct Answer {
        int status = 0;  // 0: no answer (unreachable, timed out, refused)
        QByteArray body; // at most the size asked for
        QString error;   // for status 0: why
    };

    SiteFiles(int timeoutMilliseconds, QObject *parent = nullptr);

    // Calls `done` from the event loop once, unless this object goes first.
    void fetch(const QUrl &address, qint64 mostBytes, std::function<void(const Answer &)> done);

private:
    QNetworkAccessManager *m_network;
    int m_timeout;
};

} // namespace anchortrawler::companion
