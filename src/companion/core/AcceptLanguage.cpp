/*
 * Turns a locale's name into a plain list of languages, and such a list into one with weights. The
 * two public functions share no state, and the second takes what the first returns. Letters are
 * tested and changed by ASCII range alone, so the process's own locale has no effect on the
 * result.
 */
#include "companion/core/AcceptLanguage.h"

#include <algorithm>

namespace anchortrawler::companion {

namespace {

bool allLetters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

} // namespace

std::string acceptLanguageFor(std::string_view localeName) {
    // "language_TERRITORY.codeset@modifier"
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    const std::size_t underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
    if (!allLetters(language) || language.size() < 2 || language.size() > 3 || name == "C" || name == "POSIX")
        return "en-US,en";
    // No territory, or one with digits, leaves the language alone: "es_419" gives "es".
    if (!allLetters(territory))
        return lower(language);
    return lower(language) + '-' + upper(territory) + ',' + lower(language);
}

std::string weightedAcceptLanguage(std::string_view languages) {
    std::string header;
    // In tenths: 10 stands for full weight, which the first language has without saying so.
    int weight = 10;
    std::size_t start = 0;
    while (start <= languages.size()) {
        const std::size_t comma = std::min(languages.find(',', start), languages.size());
        const std::string_view language = languages.substr(start, comma - start);
        // Moves on before the empty test, so that skipping an empty item cannot loop forever.
        // After the last item this is size + 1, which ends the loop.
        start = comma + 1;
        if (language.empty())
            continue;
        if (!header.empty())
            header += ',';
        header += language;
        if (weight < 10)
            header += ";q=0." + std::to_string(weight);
        // Stays at 0.1 from the tenth language on, as a weight of 0 would mean "not accepted".
        weight = std::max(1, weight - 1);
    }
    return header;
}

} // namespace anchortrawler::companion
