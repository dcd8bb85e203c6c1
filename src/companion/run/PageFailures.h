#pragma once

#include <QString>

namespace anchortrawler::companion {

// The failure lines both engines give for the same end of a page, in one place so that they stay
// the same words.
QString timedOutFailure(int timeoutMilliseconds);
QString memoryBoundFailure(int megabytes);
// `mediaType` may be empty when the response named none.
QString downloadFailure(const QString &mediaType);
// The proxy of the run (--proxy or the environment's) could not be reached or refused the page.
QString proxyRefusedFailure();
// Whether an engine's network error ("net::ERR_PROXY_CONNECTION_FAILED") is the proxy's refusal.
bool isProxyRefusal(const QString &errorText);

} // namespace anchortrawler::companion
