#pragma once

#include <string>
#include <string_view>

namespace anchortrawler::companion {

// The languages a browser of the user's locale accepts, from the locale's name as setlocale gives
// it ("ru_RU.UTF-8" -> "ru-RU,ru"), as the engines take them (they add the weights of the header,
// "ru-RU,ru;q=0.9"); the C and POSIX locales and a name that is no language give "en-US,en".
std::string acceptLanguageFor(std::string_view localeName);
// The header's value of such a list, for an engine that sends the text it is given: each language
// after the first weighted 0.1 less than the one before it, as Chromium weights them
// ("ru-RU,ru" -> "ru-RU,ru;q=0.9").
std::string weightedAcceptLanguage(std::string_view languages);

} // namespace anchortrawler::companion
