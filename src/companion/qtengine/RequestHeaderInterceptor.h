#pragma once

#include "companion/run/RequestHeader.h"

#include <QList>
#include <QWebEngineUrlRequestInterceptor>

namespace anchortrawler::companion {

// Adds the command line's request headers to every request of the profile's pages.
class RequestHeaderInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    RequestHeaderInterceptor(QList<RequestHeader> headers, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};

} // namespace anchortrawler::companion
