/*
 * Splits sample addresses with AddressParts::of and compares the host, path, extension and
 * fragment position with expected values. Each row of the table runs as its own test under its own
 * name, so a failure points at one kind of address.
 */
#include "companion/core/AddressParts.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace anchortrawler::companion {
namespace {

struct PartsCase {
    const char *name;
    std::u16string address;
    std::u16string host;
    std::u16string path;
    std::u16string extension;
    // Index of the '#', or the address's length when it has none: the plain address gives 26, its
    // full length, and the one with a query and a fragment gives 33.
    std::size_t fragmentStart;
};

void PrintTo(const PartsCase &c, std::ostream *out) {
    *out << c.name;
}

class AddressPartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(AddressPartsTest, FindsHostPathExtensionAndFragment) {
    const PartsCase &c = GetParam();
    const AddressParts parts = AddressParts::of(c.address);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.extension(), c.extension);
    EXPECT_EQ(parts.fragmentStart, c.fragmentStart);
}

// User and port are cut from the host, but the brackets of an IPv6 host stay. The extension comes
// from the path's last segment alone, so neither y=1.gif in a query nor the dot in /dir.d/file
// counts, and f.tar.gz gives gz.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressPartsTest,
    ::testing::Values(
        PartsCase{"Plain", u"http://example.org/a/b.png", u"example.org", u"/a/b.png", u"png", 26},
        PartsCase{"QueryAndFragment", u"https://example.org/x.JPG?y=1.gif#z.txt", u"example.org", u"/x.JPG",
                  u"JPG", 33},
        PartsCase{"UserAndPort", u"http://u:p@host.test:8080/f.tar.gz", u"host.test", u"/f.tar.gz", u"gz",
                  34},
        PartsCase{"IPv6", u"http://[::1]:80/i", u"[::1]", u"/i", u"", 17},
        PartsCase{"NoPath", u"http://example.org", u"example.org", u"", u"", 18},
        PartsCase{"QueryRightAfterHost", u"http://example.org?a.b", u"example.org", u"", u"", 22},
        PartsCase{"DotInADirectoryOnly", u"http://h/dir.d/file", u"h", u"/dir.d/file", u"", 19},
        PartsCase{"TrailingDot", u"http://h/file.", u"h", u"/file.", u"", 14},
        PartsCase{"NoHost", u"mailto:a@example.org", u"", u"a@example.org", u"org", 20},
        PartsCase{"FileHasAnEmptyHost", u"file:///tmp/x.html", u"", u"/tmp/x.html", u"html", 18},
        PartsCase{"FragmentOnly", u"#top", u"", u"", u"", 0},
        PartsCase{"AtInThePathIsNoUser", u"http://h/@x/y.png", u"h", u"/@x/y.png", u"png", 17},
        PartsCase{"FragmentHoldsSlashes", u"http://h/p.css#a/b?c", u"h", u"/p.css", u"css", 14}),
    [](const ::testing::TestParamInfo<PartsCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace anchortrawler::companion
