/*
 * Merges the headers once, at construction, so that each intercepted request only has to set a
 * ready list of distinct names.
 */
#include "companion/qtengine/RequestHeaderInterceptor.h"

#include <QWebEngineUrlRequestInfo>

namespace anchortrawler::companion {

RequestHeaderInterceptor::RequestHeaderInterceptor(QList<RequestHeader> headers, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent) {
    for (const RequestHeader &header : headers) {
        const QByteArray name = header.name.toLatin1();
        // Given twice, a header goes with its values joined, as a browser joins them.
        auto same = std::find_if(m_headers.begin(), m_headers.end(), [&name](const auto &given) {
            return given.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        // Names match whatever their case and the first spelling stays: "X-Tag: 1" followed by
        // "x-tag: 2" is sent as "X-Tag: 1, 2".
        if (same == m_headers.end())
            m_headers.append({name, header.value.toUtf8()});
        else
            same->second += ", " + header.value.toUtf8();
    }
}

void RequestHeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info) {
    for (const auto &[name, value] : m_headers)
        info.setHttpHeader(name, value);
}

} // namespace anchortrawler::companion
