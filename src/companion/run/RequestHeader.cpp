#include "companion/run/RequestHeader.h"

namespace anchortrawler::companion {

namespace {

bool isTokenCharacter(QChar c) {
    if (c.unicode() > 0x7e)
        return false;
    const char ascii = static_cast<char>(c.unicode());
    return (ascii >= '0' && ascii <= '9') || (ascii >= 'a' && ascii <= 'z') ||
           (ascii >= 'A' && ascii <= 'Z') || QByteArrayView("!#$%&'*+-.^_`|~").contains(ascii);
}

// The length of the token that starts `text`.
qsizetype tokenLength(const QString &text) {
    qsizetype length = 0;
    while (length < text.size() && isTokenCharacter(text.at(length)))
        ++length;
    return length;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<RequestHeader> parseRequestHeader(const QString &text) {
    const qsizetype colon = tokenLength(text);
    if (colon == 0 || colon >= text.size() || text.at(colon) != u':')
        return std::nullopt;
    QString value = text.mid(colon + 1);
    while (!value.isEmpty() && isBlank(value.front()))
        value.remove(0, 1);
    while (!value.isEmpty() && isBlank(value.back()))
        value.chop(1);
    for (const QChar c : value) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f)
            return std::nullopt;
    }
    return RequestHeader{text.left(colon), value};
}

bool hasRequestHeaderShape(const QString &text) {
    const qsizetype colon = tokenLength(text);
    return colon > 0 && colon < text.size() && text.at(colon) == u':' &&
           (colon + 1 == text.size() || isBlank(text.at(colon + 1)));
}

QList<std::pair<QString, QString>> cookiesOfHeader(const QString &value) {
    QList<std::pair<QString, QString>> cookies;
    for (const QString &pair : value.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0 && !pair.left(equals).trimmed().isEmpty())
            cookies.append({pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed()});
    }
    return cookies;
}

} // namespace anchortrawler::companion
