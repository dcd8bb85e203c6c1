#pragma once

#include <QByteArray>
#include <QString>

namespace anchortrawler::testsupport {

// A file's bytes; empty when it cannot be read.
QByteArray readFileBytes(const QString &path);

// Writes `bytes` as the whole file; false when the file cannot be opened or not all of it is written.
bool writeFileBytes(const QString &path, const QByteArray &bytes);

} // namespace anchortrawler::testsupport
