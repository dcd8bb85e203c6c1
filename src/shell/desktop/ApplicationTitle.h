#pragma once

#include <QString>

namespace anchortrawler::shell {

// The application title from a program file's path: the name without its folder, cut at its first
// full stop, every character after the first in lower case.
QString applicationTitleFor(const QString &programFilePath);

// The title of the running program (from its own file name); the caption of every message box.
QString applicationTitle();

} // namespace anchortrawler::shell
