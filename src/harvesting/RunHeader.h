#pragma once

#include <chrono>
#include <string>

namespace anchortrawler::harvesting {

// The date and time formats of the user's regional settings, taken once at start from the
// process's LC_TIME locale (nl_langinfo D_FMT and T_FMT, strftime directives).
struct DateTimeFormats {
    std::string shortDate;
    std::string longTime;
    static DateTimeFormats fromCurrentLocale();
};

// "-------------- " followed by the local date in the short date format and, unless the local time
// of day is exactly midnight to the millisecond, a space and the time in the long time format.
// Throws std::runtime_error when the time cannot be formatted.
std::u16string runHeaderLine(std::chrono::system_clock::time_point when, const DateTimeFormats &formats);

} // namespace anchortrawler::harvesting
