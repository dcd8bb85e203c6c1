#pragma once

#include <QString>
#include <QUrl>

namespace anchortrawler::companion::crawl {

// The one form a crawl knows an address by, so that each page is read once however its links
// spell it: only http and https; scheme and host in lower case (an international host in its ASCII
// form); the default port, the fragment and the dot segments of the path taken out; an empty path
// made "/"; percent-encoding in one form (unreserved characters decoded, every other escape in
// upper-case hex, bytes that need it escaped). The query is kept as it is, in its order. An address
// that is none of this (another scheme, no host, not an address) gives an empty QUrl.
QUrl crawlAddress(const QUrl &address);

// The address as the crawl's sets, its state file and the engines take it.
QString crawlKey(const QUrl &address);

// The host that per-host manners count by: the host name alone, whatever the scheme and port.
QString hostOf(const QUrl &address);

// Whether the address's last path segment names a file that is no HTML page (an archive, an image,
// a PDF, a style sheet...): such a link is listed on its page but never loaded.
bool namesNonPageFile(const QUrl &address);

} // namespace anchortrawler::companion::crawl
