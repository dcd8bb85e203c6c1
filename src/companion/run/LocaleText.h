#pragma once

#include <QString>
#include <string_view>

namespace anchortrawler::companion {

// Bytes the user gave (an argument, a line of stdin) in the character set of the user's locale, as
// the process started with it (storage::userCodeset), decoded; a byte sequence the set does not
// hold becomes U+FFFD. Qt 6 takes local 8-bit text as UTF-8 on every Unix, whatever the locale.
QString fromLocaleText(std::string_view bytes);

} // namespace anchortrawler::companion
