/*
 * Reads and writes cookies in the tab-separated Netscape cookie file format, and merges cookies in
 * a CookieJar. Text goes through readCookieText, which gives either the cookies or the number of a
 * bad line with a problem text, and cookieFileText goes the other way. Whole Cookie values are
 * compared, so the equality and printing helpers below serve the reading, writing and jar tests
 * alike. The malformed lines run as a table of their own.
 */
#include "companion/core/CookieFile.h"

#include "companion/core/CookieJar.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace anchortrawler::companion {

// Stands outside the unnamed namespace, in Cookie's own, because the comparison inside std::vector
// finds it by argument-dependent lookup, which would not look into the unnamed one. A field added
// to Cookie must be added to both ties, or a difference in it would pass unnoticed.
bool operator==(const Cookie &a, const Cookie &b) {
    return std::tie(a.domain, a.includeSubdomains, a.path, a.secure, a.httpOnly, a.expires, a.name,
                    a.value) ==
           std::tie(b.domain, b.includeSubdomains, b.path, b.secure, b.httpOnly, b.expires, b.name, b.value);
}

void PrintTo(const Cookie &c, std::ostream *out) {
    *out << (c.httpOnly ? "#HttpOnly_" : "") << c.domain << ' ' << c.includeSubdomains << ' ' << c.path << ' '
         << c.secure << ' ' << c.expires << ' ' << c.name << '=' << c.value;
}

namespace {

// Takes its arguments in the order of a line's fields, with httpOnly last since the file keeps
// that as a prefix and not as a field.
Cookie cookie(std::string domain, bool subdomains, std::string path, bool secure, std::int64_t expires,
              std::string name, std::string value, bool httpOnly = false) {
    Cookie made;
    made.domain = std::move(domain);
    made.includeSubdomains = subdomains;
    made.path = std::move(path);
    made.secure = secure;
    made.httpOnly = httpOnly;
    made.expires = expires;
    made.name = std::move(name);
    made.value = std::move(value);
    return made;
}

TEST(CookieFileTest, ReadsTheLinesOfAnExportedFile) {
    // Each line shows one allowance: a carriage return before the line break is dropped, flags may
    // be lower case, and an expiry of 1700000000.5 loses its fraction. A line starting with
    // #HttpOnly_ is a cookie although other lines starting with # are skipped. The last line has
    // only six fields, its final tab being gone, and reads as a cookie with an empty value.
    const std::string text = "# Netscape HTTP Cookie File\n"
                             "# https://curl.se/docs/http-cookies.html\n"
                             "\n"
                             ".example.org\tTRUE\t/\tFALSE\t0\tsession\tabc\n"
                             "files.example.org\tFALSE\t/share\tTRUE\t2000000000\tlogin\tx=1;y\r\n"
                             "#HttpOnly_.example.org\tTRUE\t/\tTRUE\t1700000000.5\tsid\tsecret\n"
                             "example.net\tfalse\t/\ttrue\t5\tempty\t\n"
                             "example.com\tFALSE\t/\tFALSE\t5\tdropped-tab\n";
    const CookieFileRead read = readCookieText(text);
    // A badLine of 0 means that the whole text was read; real line numbers start at 1.
    EXPECT_EQ(read.badLine, 0) << read.problem;
    const std::vector<Cookie> expected{
        cookie(".example.org", true, "/", false, 0, "session", "abc"),
        cookie("files.example.org", false, "/share", true, 2000000000, "login", "x=1;y"),
        cookie(".example.org", true, "/", true, 1700000000, "sid", "secret", true),
        cookie("example.net", false, "/", true, 5, "empty", ""),
        cookie("example.com", false, "/", false, 5, "dropped-tab", ""),
    };
    EXPECT_EQ(read.cookies, expected);
}

struct MalformedCase {
    const char *name;
    std::string text;
    // Counted over all lines of the text, so a comment and a good cookie before the bad line make
    // it 3.
    int line;
    std::string problemStart;
};

class CookieFileMalformedTest : public testing::TestWithParam<MalformedCase> {};

// One bad line refuses the whole text, with no cookies returned even when a good line came first.
// The problem text may be shown to a user, so it must not repeat the cookie's value; hunter2
// stands in the rows as the value to search for.
TEST_P(CookieFileMalformedTest, NamesTheLineAndNeverItsValue) {
    const MalformedCase &given = GetParam();
    const CookieFileRead read = readCookieText(given.text);
    EXPECT_EQ(read.badLine, given.line);
    EXPECT_TRUE(read.cookies.empty());
    EXPECT_EQ(read.problem.rfind(given.problemStart, 0), 0u) << read.problem;
    EXPECT_EQ(read.problem.find("hunter2"), std::string::npos) << read.problem;
}

// Carries hunter2 too, so a problem text quoting the line before the bad one would also fail the
// test.
const std::string kGoodLine = ".example.org\tTRUE\t/\tFALSE\t0\tok\thunter2\n";

// The expected texts are only beginnings, as the test checks for a match at position 0. A carriage
// return is accepted at the end of a line but counts as a control character inside one, and the
// huge expiry has 20 digits, more than a signed 64-bit number can hold.
INSTANTIATE_TEST_SUITE_P(
    Lines, CookieFileMalformedTest,
    testing::Values(
        MalformedCase{"spaces", "# c\n" + kGoodLine + "example.org TRUE / FALSE 0 name hunter2\n", 3,
                      "not a cookie: a cookie line has 7 fields separated by tabs, this one has 1"},
        MalformedCase{"eight", kGoodLine + "a\tTRUE\t/\tFALSE\t0\tn\thunter2\textra\n", 2, "not a cookie"},
        MalformedCase{"no domain", "\tTRUE\t/\tFALSE\t0\tn\thunter2\n", 1, "the cookie's domain is empty"},
        MalformedCase{"subdomain flag", "a\tyes\t/\tFALSE\t0\tn\thunter2\n", 1, "the second field"},
        MalformedCase{"path", "a\tTRUE\tshare\tFALSE\t0\tn\thunter2\n", 1, "the cookie's path"},
        MalformedCase{"secure flag", "a\tTRUE\t/\t1\t0\tn\thunter2\n", 1, "the fourth field"},
        MalformedCase{"expiry word", "a\tTRUE\t/\tFALSE\tnever\tn\thunter2\n", 1, "the fifth field"},
        MalformedCase{"expiry negative", "a\tTRUE\t/\tFALSE\t-1\tn\thunter2\n", 1, "the fifth field"},
        MalformedCase{"expiry huge", "a\tTRUE\t/\tFALSE\t99999999999999999999\tn\thunter2\n", 1,
                      "the fifth field"},
        MalformedCase{"carriage return inside", kGoodLine + "a\tTRUE\t/\tFALSE\t0\tn\thun\rter2\n", 2,
                      "the line holds a control character"},
        MalformedCase{"escape inside", "a\tTRUE\t/\tFALSE\t0\tn\t\x1b[2Jhunter2\n", 1,
                      "the line holds a control character"}),
    [](const testing::TestParamInfo<MalformedCase> &row) {
        std::string name = row.param.name;
        // GoogleTest takes only letters, digits and underscores in these names, so "no domain"
        // becomes no_domain.
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST(CookieFileTest, WrittenCookiesReadBackTheSame) {
    const std::vector<Cookie> cookies{
        cookie(".example.org", true, "/", false, 0, "session", "abc"),
        cookie("files.example.org", false, "/share", true, 2000000000, "login", "x=1;y \"q\""),
        cookie(".example.org", true, "/", true, 1700000000, "sid", "secret", true),
        cookie("example.net", false, "/", false, 5, "empty", ""),
    };
    const std::string text = cookieFileText(cookies);
    EXPECT_EQ(text.rfind("# Netscape HTTP Cookie File\n", 0), 0u);
    // The flag has no column of its own, so the writer must put the prefix back for the reader to
    // restore httpOnly.
    EXPECT_NE(text.find("#HttpOnly_.example.org\tTRUE\t/\tTRUE\t1700000000\tsid\tsecret\n"),
              std::string::npos);
    const CookieFileRead read = readCookieText(text);
    EXPECT_EQ(read.badLine, 0) << read.problem;
    EXPECT_EQ(read.cookies, cookies);
}

TEST(CookieFileTest, ACookieTheFormatCannotHoldIsLeftOutAlone) {
    const Cookie kept = cookie("example.org", false, "/", false, 0, "kept", "1");
    // A line break or a tab in a field would split the line wrongly, and an empty domain would be
    // refused on reading. The good cookie stands between such ones to show that skipping them
    // affects neither it nor the reading of the file.
    const std::vector<Cookie> cookies{cookie("example.org", false, "/", false, 0, "a", "line\nbreak"),
                                      cookie("example.org", false, "/", false, 0, "b\tc", "tab"), kept,
                                      cookie("", false, "/", false, 0, "no", "domain")};
    const CookieFileRead read = readCookieText(cookieFileText(cookies));
    EXPECT_EQ(read.badLine, 0) << read.problem;
    EXPECT_EQ(read.cookies, std::vector<Cookie>{kept});
}

TEST(CookieFileTest, ExpiryAndHost) {
    const Cookie session = cookie(".example.org", true, "/", false, 0, "s", "1");
    const Cookie lasting = cookie("example.org", false, "/", false, 100, "l", "1");
    // An expiry of 0 marks a session cookie, which no clock value expires. Otherwise the expiry
    // second itself already counts as expired: 100 is still good at 99 and gone at 100.
    EXPECT_FALSE(cookieExpired(session, 1'000'000));
    EXPECT_FALSE(cookieExpired(lasting, 99));
    EXPECT_TRUE(cookieExpired(lasting, 100));
    EXPECT_EQ(cookieHost(session), "example.org");
    EXPECT_EQ(cookieHost(lasting), "example.org");
}

TEST(CookieJarTest, ALaterPageReplacesACookieOfTheSameDomainPathAndName) {
    CookieJar jar;
    jar.take({cookie("example.org", false, "/", false, 0, "sid", "first"),
              cookie("example.org", false, "/a", false, 0, "sid", "other path"),
              cookie(".example.org", true, "/", false, 0, "sid", "domain cookie")});
    // The second sid matches the first in domain, path and name, so it takes over that cookie's
    // place in the list along with its new value, secure flag and expiry. The other two differ in
    // path or in the domain's leading dot and stay, and the unmatched cookie goes to the end.
    jar.take({cookie("example.net", false, "/", false, 0, "new", "1"),
              cookie("example.org", false, "/", true, 99, "sid", "second")});
    EXPECT_EQ(jar.cookies(),
              (std::vector<Cookie>{cookie("example.org", false, "/", true, 99, "sid", "second"),
                                   cookie("example.org", false, "/a", false, 0, "sid", "other path"),
                                   cookie(".example.org", true, "/", false, 0, "sid", "domain cookie"),
                                   cookie("example.net", false, "/", false, 0, "new", "1")}));
}

} // namespace
} // namespace anchortrawler::companion
