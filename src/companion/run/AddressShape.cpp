#include "companion/run/AddressShape.h"

#include "companion/run/RequestHeader.h"

#include <QUrl>
#include <algorithm>

namespace anchortrawler::companion {

namespace {

// The schemes whose addresses name no host and may hold blanks; a javascript: address is refused by
// the run as a page's failure of its own.
bool takesNoHost(const QString &scheme) {
    return scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("file") || scheme == QLatin1String("blob") ||
           scheme == QLatin1String("javascript");
}

} // namespace

QString addressShapeProblem(const QString &argument) {
    const QString trimmed = argument.trimmed();
    if (hasRequestHeaderShape(trimmed))
        return QStringLiteral("it is a request header (%1: ...)").arg(trimmed.left(trimmed.indexOf(u':')));
    // A document given whole (data:), a file's path or a script may hold blanks as they are.
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon > 0 && takesNoHost(trimmed.left(colon).toLower()))
        return {};
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return QStringLiteral("an address has no blank inside");
    const QUrl url = QUrl::fromUserInput(trimmed);
    if (url.isValid() && !url.isEmpty() && url.host().isEmpty() && !takesNoHost(url.scheme()))
        return QStringLiteral("the address names no host");
    return {};
}

} // namespace anchortrawler::companion
