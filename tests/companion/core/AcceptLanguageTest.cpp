/*
 * Compares, as whole strings, the Accept-Language value made from a POSIX locale name and the
 * weighted form of such a value.
 */
#include "companion/core/AcceptLanguage.h"

#include <gtest/gtest.h>
#include <string>

namespace anchortrawler::companion {
namespace {

TEST(AcceptLanguageTest, FromTheLocalesName) {
    // A malformed region is dropped, so the name holding a line break leaves just en, while a
    // malformed language such as e1 gives the en-US,en default.
    const struct {
        const char *locale;
        const char *expected;
    } cases[] = {
        {"ru_RU.UTF-8", "ru-RU,ru"},
        {"de_AT", "de-AT,de"},
        {"sr_RS@latin", "sr-RS,sr"},
        {"ast_ES.UTF-8", "ast-ES,ast"},
        {"fr", "fr"},
        {"pt_BR.ISO-8859-1", "pt-BR,pt"},
        {"C", "en-US,en"},
        {"C.UTF-8", "en-US,en"},
        {"POSIX", "en-US,en"},
        {"", "en-US,en"},
        {"en_US\r\nX-Evil: 1", "en"},
        {"e1_US", "en-US,en"},
    };
    for (const auto &given : cases)
        EXPECT_EQ(acceptLanguageFor(given.locale), given.expected) << given.locale;
}

// The second entry gets 0.9 and later ones 0.1 less each, down to j at 0.1, a floor that k and l
// share.
TEST(AcceptLanguageTest, WeightedAsChromiumWeightsThem) {
    EXPECT_EQ(weightedAcceptLanguage("ru-RU,ru"), "ru-RU,ru;q=0.9");
    EXPECT_EQ(weightedAcceptLanguage("fr"), "fr");
    EXPECT_EQ(weightedAcceptLanguage("a,b,c,d,e,f,g,h,i,j,k,l"),
              "a,b;q=0.9,c;q=0.8,d;q=0.7,e;q=0.6,f;q=0.5,g;q=0.4,h;q=0.3,i;q=0.2,j;q=0.1,k;q=0.1,l;q=0.1");
}

} // namespace
} // namespace anchortrawler::companion
