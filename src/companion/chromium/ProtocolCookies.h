#pragma once

#include "companion/core/Cookie.h"

#include <QJsonArray>
#include <cstdint>
#include <vector>

namespace anchortrawler::companion::chromium {

// Cookies as the DevTools protocol gives them (Network.Cookie) and takes them
// (Network.CookieParam). A host-only cookie is set through an address on its host, which the
// protocol makes host-only; a domain cookie through its domain with a leading dot. Cookies expired
// by `now` (seconds since the epoch) are left out: they are not to be sent.
QJsonArray cookieParams(const std::vector<Cookie> &cookies, std::int64_t now);
std::vector<Cookie> cookiesOfProtocol(const QJsonArray &cookies);

} // namespace anchortrawler::companion::chromium
