/*
 * Reads an option's text as an int and stores it only once the range check has passed.
 */
#include "companion/run/CountArgument.h"

namespace anchortrawler::companion {

bool parseCount(const QString &text, int lowest, int highest, int &out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return false;
    out = value;
    return true;
}

} // namespace anchortrawler::companion
