#pragma once

#include <QString>
#include <optional>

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

} // namespace anchortrawler::companion
