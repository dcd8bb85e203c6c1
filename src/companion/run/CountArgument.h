#pragma once

#include <QString>

namespace anchortrawler::companion {

// An option's whole number from `lowest` to `highest` into `out`; false, leaving `out`, otherwise.
bool parseCount(const QString &text, int lowest, int highest, int &out);

} // namespace anchortrawler::companion
