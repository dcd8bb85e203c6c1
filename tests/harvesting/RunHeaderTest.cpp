/*
 * Checks the line that heads a run: a dashed prefix, the date and, unless the moment is exactly
 * local midnight, the time. Formats come either from the current locale or straight from the test,
 * and the result must be correct UTF-16 whatever the locale's encoding yields. Locale and time
 * zone are process-wide state, so the fixture sets both before a test and puts them back after it.
 */
#include "harvesting/RunHeader.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace anchortrawler::harvesting {
namespace {

using Clock = std::chrono::system_clock;

// Runs each case in the C locale and a fixed time zone, restoring both afterwards.
class RunHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *zone = std::getenv("TZ");
        // Copied at once, because the setenv call in useZone may invalidate the pointer that
        // getenv returned.
        if (zone)
            m_savedZone = zone;
        // A null locale only queries. The returned string may be overwritten by the next
        // setlocale, hence the copy.
        m_savedLocale = std::setlocale(LC_ALL, nullptr);
        useZone("UTC0");
        std::setlocale(LC_ALL, "C");
    }

    void TearDown() override {
        // An unset TZ is not the same as an empty one, so the two are restored differently.
        if (m_savedZone)
            setenv("TZ", m_savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        std::setlocale(LC_ALL, m_savedLocale.c_str());
    }

    static void useZone(const char *zone) {
        setenv("TZ", zone, 1);
        // The C library's zone data follows a changed TZ only once this has run.
        tzset();
    }

    // A UTC calendar time with milliseconds.
    static Clock::time_point at(int year, int month, int day, int hour, int minute, int second,
                                int millisecond) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // timegm reads the fields as UTC whatever TZ says, so a test that switches zones still
        // gets the same instant; mktime would shift it.
        return Clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(millisecond);
    }

private:
    std::optional<std::string> m_savedZone;
    std::string m_savedLocale;
};

TEST_F(RunHeaderTest, CLocaleFormats) {
    const DateTimeFormats formats = DateTimeFormats::fromCurrentLocale();
    EXPECT_EQ(formats.shortDate, "%m/%d/%y");
    EXPECT_EQ(formats.longTime, "%H:%M:%S");
}

TEST_F(RunHeaderTest, DateAndTimeInTheCLocale) {
    const DateTimeFormats formats = DateTimeFormats::fromCurrentLocale();
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 13, 5, 9, 250), formats), u"-------------- 12/31/18 13:05:09");
    // Milliseconds are dropped, not rounded: 59.999 seconds stays 59 and the date does not roll
    // over.
    EXPECT_EQ(runHeaderLine(at(2019, 1, 2, 23, 59, 59, 999), formats), u"-------------- 01/02/19 23:59:59");
}

TEST_F(RunHeaderTest, MidnightToTheMillisecondGivesTheDateAlone) {
    const DateTimeFormats formats = DateTimeFormats::fromCurrentLocale();
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 0, 0, 0, 0), formats), u"-------------- 12/31/18");
    // One millisecond past midnight is enough to bring the time back, even though it prints as
    // zeros.
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 0, 0, 0, 1), formats), u"-------------- 12/31/18 00:00:00");
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 0, 0, 1, 0), formats), u"-------------- 12/31/18 00:00:01");
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 0, 1, 0, 0), formats), u"-------------- 12/31/18 00:01:00");
}

TEST_F(RunHeaderTest, MidnightIsLocalTime) {
    // POSIX zone strings count westward, so -3 lies east of Greenwich. 21:00 UTC becomes 00:00 on
    // the next day and loses its time, while 00:00 UTC becomes 03:00 and keeps it.
    useZone("XYZ-3"); // three hours ahead of UTC
    const DateTimeFormats formats{"%Y-%m-%d", "%H:%M:%S"};
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 21, 0, 0, 0), formats), u"-------------- 2019-01-01");
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 0, 0, 0, 0), formats), u"-------------- 2018-12-31 03:00:00");
}

TEST_F(RunHeaderTest, MultibyteTextBecomesUtf16) {
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "C.UTF-8 is not available";
    const DateTimeFormats formats{"%d.%m.%Y \xD0\xB3.", "%H \xF0\x9F\x95\x90 %M"}; // "г." and U+1F550
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 13, 5, 9, 0), formats),
              u"-------------- 31.12.2018 \u0433. 13 \U0001F550 05");
}

TEST_F(RunHeaderTest, UndecodableBytesAreMarkedNotFatal) {
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "C.UTF-8 is not available";
    const DateTimeFormats formats{"%d\xFF%m", ""};
    // The byte 0xFF cannot occur in UTF-8 and becomes one U+FFFD, with the text around it kept.
    // The empty time format still leaves the separating space at the end.
    EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 13, 5, 9, 0), formats), u"-------------- 31\uFFFD12 ");
}

TEST_F(RunHeaderTest, LongFormatsAreNotCut) {
    const std::string longFormat(3000, 'x');
    const DateTimeFormats formats{longFormat + "%Y", "%H"};
    const std::u16string line = runHeaderLine(at(2018, 12, 31, 13, 5, 9, 0), formats);
    EXPECT_EQ(line, u"-------------- " + std::u16string(3000, u'x') + u"2018 13");
}

struct LocaleCase {
    const char *locale;
    const char16_t *line; // for 2018-12-31 13:05:09
};

TEST_F(RunHeaderTest, InstalledRegionalLocales) {
    const LocaleCase cases[] = {
        {"ru_RU.UTF-8", u"-------------- 31.12.2018 13:05:09"},
        {"de_DE.UTF-8", u"-------------- 31.12.2018 13:05:09"},
        {"en_GB.UTF-8", u"-------------- 31/12/18 13:05:09"},
        {"fr_FR.UTF-8", u"-------------- 31/12/2018 13:05:09"},
    };
    int tried = 0;
    for (const LocaleCase &c : cases) {
        // A locale that is not installed gives null and leaves the current one in place, so the
        // case is passed over.
        if (!std::setlocale(LC_ALL, c.locale))
            continue;
        ++tried;
        EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 13, 5, 9, 0), DateTimeFormats::fromCurrentLocale()), c.line)
            << c.locale;
    }
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8")) {
        // The locale's own multibyte month name in the genitive case.
        EXPECT_EQ(runHeaderLine(at(2018, 12, 31, 0, 0, 0, 0), DateTimeFormats{"%d %B %Y", "%T"}),
                  u"-------------- 31 декабря 2018");
    }
    if (tried == 0)
        GTEST_SKIP() << "no regional locale is installed (see locale -a)";
}

} // namespace
} // namespace anchortrawler::harvesting
