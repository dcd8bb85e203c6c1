#pragma once

#include <QString>

namespace anchortrawler::companion {

// Writes `text` to stderr as UTF-8, as it is.
void writeError(const QString &text);

// One line about one page: "anchortrawler-dump: ADDRESS: text", for a failure or a notice.
void writePageLine(const QString &address, const QString &text);

} // namespace anchortrawler::companion
