#pragma once

#include "companion/core/Cookie.h"

#include <QString>
#include <vector>

namespace anchortrawler::companion {

// Writes --cookie-jar's file at the end of a run: a cookies.txt, mode 0600, replaced whole or not at
// all. False, after a line on stderr that says why, when it could not be written.
bool writeCookieJarFile(const QString &path, const std::vector<Cookie> &cookies);

} // namespace anchortrawler::companion
