#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace anchortrawler::companion {

// A request header given on the command line ("Name: value").
struct RequestHeader {
    QString name;
    QString value;
};

// The header of "Name: value": a token (RFC 9110's characters), a colon, the value with the blanks
// around it taken off. Nothing when the text is not of that shape or its value holds a control
// character (a line break would start another header).
std::optional<RequestHeader> parseRequestHeader(const QString &text);

// Whether `text` starts as a header does: a token and a colon, then a blank or the end.
bool hasRequestHeaderShape(const QString &text);

// The cookies of a Cookie header's value, each name with its value ("a=1; b=2"), in order; a part
// without a name is left out.
QList<std::pair<QString, QString>> cookiesOfHeader(const QString &value);

} // namespace anchortrawler::companion
