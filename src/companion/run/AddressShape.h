#pragma once

#include <QString>

namespace anchortrawler::companion {

// Why an address given as an argument cannot be one, for a usage error before any page loads; empty
// when it may be. It may not when it has a blank inside, has a request header's shape, or names a
// scheme that needs a host without one ("User-Agent:x"). What it says quotes no more of the
// argument than a header's name: a header's value may be a secret.
QString addressShapeProblem(const QString &argument);

} // namespace anchortrawler::companion
