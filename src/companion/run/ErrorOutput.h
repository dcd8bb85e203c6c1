#pragma once

#include <QString>

namespace anchortrawler::companion {

// Writes `text` to the program's stderr as UTF-8, as it is.
void writeError(const QString &text);

// The text with its control characters percent-encoded (text::withControlsEncoded): what a line on
// stderr quotes of an address or a page can move no cursor and end no line.
QString withControlsEncoded(const QString &text);

// One line about one page: "anchortrawler-dump: ADDRESS: text", for a failure or a notice, both
// with their control characters encoded.
void writePageLine(const QString &address, const QString &text);

// How a line on stderr names an address: as it is up to 200 characters, else its first 200 and how
// long it was, so that a page of a megabyte's address costs one short line.
QString addressForLine(const QString &address);

} // namespace anchortrawler::companion
