/*
 * Decodes the text reports that describe a page's frames and gathers them in a FrameTree. The
 * helpers build reports from length-prefixed fields, decodeFrameReport turns a report into
 * entries, and FrameTree::add merges the entries of one report after another. A tree is complete
 * once no frame that was announced as reading itself is still waiting for its own report. Links
 * then come out in the order of the frames in the page, not in the order the reports arrived.
 */
#include "companion/core/FrameReport.h"

#include "companion/core/FrameTree.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace anchortrawler::companion {
namespace {

using namespace std::string_literals;

// Writes the length in UTF-16 units, a colon and the text, so "a" becomes 1:a. As the reader goes
// by the length, the text may itself hold colons, digits or a NUL without any escaping.
std::u16string field(std::u16string text) {
    std::u16string out;
    for (char c : std::to_string(text.size()))
        out += static_cast<char16_t>(c);
    return out + u':' + text;
}

// Order of the fields: D, frame path, address, number of links, then that many links. The decoder
// needs the number to know where the next entry starts, since entries follow each other with
// nothing between them.
std::u16string document(std::u16string path, std::u16string url, std::vector<std::u16string> links) {
    std::u16string out = field(u"D") + field(path) + field(url);
    std::u16string count;
    for (char c : std::to_string(links.size()))
        count += static_cast<char16_t>(c);
    out += field(count);
    for (const auto &link : links)
        out += field(link);
    return out;
}

std::u16string countField(std::size_t count) {
    std::u16string text;
    for (char c : std::to_string(count))
        text += static_cast<char16_t>(c);
    return field(text);
}

// Announces a frame whose document comes in a later report; it carries a path but no address or
// links.
std::u16string readsItself(std::u16string path) {
    return field(u"R") + field(path);
}

// The count is passed as text so that the malformed rows can give 0 and -3 as well.
std::u16string unloaded(std::u16string path, std::u16string count) {
    return field(u"U") + field(path) + field(count);
}

TEST(FrameReportTest, DecodesDocumentsAndFramesThatReadThemselves) {
    // The link x:3:y looks like a field of its own and must not be taken for one. The last link
    // holds a NUL and a lone surrogate, and the s suffix keeps its length at 3, where a plain
    // literal would end at the NUL.
    const std::u16string report = document(u"", u"http://top/", {u"http://a/", u"x:3:y", u""}) +
                                  readsItself(u"0") + document(u"1.12", u"about:srcdoc", {u"a\0\xD800"s});
    const auto entries = decodeFrameReport(report);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, FramePath{});
    EXPECT_EQ(entries[0].url, u"http://top/");
    EXPECT_EQ(entries[0].links, (std::vector<std::u16string>{u"http://a/", u"x:3:y", u""}));
    EXPECT_TRUE(entries[1].readsItself);
    EXPECT_EQ(entries[1].path, FramePath{0});
    // A path is a list of child indexes joined by dots, so 1.12 is child 12 of child 1, and the
    // empty path is the top document.
    EXPECT_EQ(entries[2].path, (FramePath{1, 12}));
    EXPECT_EQ(entries[2].links, std::vector<std::u16string>{u"a\0\xD800"s});
}

TEST(FrameReportTest, DecodesLinksWithTheirDetails) {
    // A T entry starts like a D entry, but each link takes seven fields: address, text, tag, rel,
    // title, download and marks. The mark s puts the link in a shadow tree, and d says that the
    // download field counts. The first link has an empty download field without d and so gets no
    // value, which keeps it apart from a download attribute that is present but empty.
    const std::u16string report = field(u"T") + field(u"0") + field(u"http://f/") + countField(2) +
                                  field(u"http://a/") + field(u"Hello world") + field(u"a") +
                                  field(u"nofollow") + field(u"The title") + field(u"") + field(u"s") +
                                  field(u"http://b/") + field(u"") + field(u"area") + field(u"") +
                                  field(u"") + field(u"b.txt") + field(u"d");
    const auto entries = decodeFrameReport(report);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].links, (std::vector<std::u16string>{u"http://a/", u"http://b/"}));
    ASSERT_EQ(entries[0].details.size(), 2u);
    const LinkDetails &first = entries[0].details[0];
    EXPECT_EQ(first.text, u"Hello world");
    EXPECT_EQ(first.tag, u"a");
    EXPECT_EQ(first.rel, u"nofollow");
    EXPECT_EQ(first.title, u"The title");
    EXPECT_FALSE(first.download.has_value());
    EXPECT_TRUE(first.inShadowTree);
    const LinkDetails &second = entries[0].details[1];
    EXPECT_EQ(second.tag, u"area");
    EXPECT_EQ(second.download, u"b.txt");
    EXPECT_FALSE(second.inShadowTree);

    FrameTree tree;
    tree.add(entries);
    const std::vector<DumpedLink> links = tree.links();
    ASSERT_EQ(links.size(), 2u);
    ASSERT_TRUE(links[1].details.has_value());
    EXPECT_EQ(links[1].details->download, u"b.txt");
    // A document without details leaves its links without.
    EXPECT_FALSE(decodeFrameReport(document(u"", u"top", {u"t"}))[0].details.size());
}

TEST(FrameReportTest, DecodesMediaAmongTheLinks) {
    // Media use the same seven fields with other meanings: the mark m turns the text, rel and
    // title places into alt, attribute and descriptor. The image is marked maws and gets both an
    // alt and a descriptor, while the poster, marked just m, gets neither. The last entry has no
    // marks and stays an ordinary link, so one document can mix both kinds.
    const std::u16string report =
        field(u"T") + field(u"") + field(u"http://f/") + countField(3) + field(u"http://f/i.png") +
        field(u"An image") + field(u"img") + field(u"srcset") + field(u"2x") + field(u"") + field(u"maws") +
        field(u"http://f/p.jpg") + field(u"") + field(u"video") + field(u"poster") + field(u"") + field(u"") +
        field(u"m") + field(u"http://f/a") + field(u"link") + field(u"a") + field(u"") + field(u"") +
        field(u"") + field(u"");
    const auto entries = decodeFrameReport(report);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].details.size(), 3u);
    const LinkDetails &image = entries[0].details[0];
    EXPECT_TRUE(image.isMedia());
    EXPECT_EQ(image.tag, u"img");
    EXPECT_EQ(image.attribute, u"srcset");
    EXPECT_EQ(image.descriptor, u"2x");
    EXPECT_EQ(image.alt, u"An image");
    EXPECT_TRUE(image.inShadowTree);
    // The alt and the descriptor came in the places of text and title, and must not show up there
    // as well.
    EXPECT_TRUE(image.text.empty());
    EXPECT_TRUE(image.title.empty());
    const LinkDetails &poster = entries[0].details[1];
    EXPECT_EQ(poster.attribute, u"poster");
    EXPECT_FALSE(poster.descriptor.has_value());
    EXPECT_FALSE(poster.alt.has_value());
    EXPECT_FALSE(poster.inShadowTree);
    const LinkDetails &link = entries[0].details[2];
    EXPECT_FALSE(link.isMedia());
    EXPECT_EQ(link.text, u"link");
}

struct MalformedCase {
    const char *name;
    std::u16string report;
};

void PrintTo(const MalformedCase &c, std::ostream *out) {
    *out << c.name;
}

class MalformedReportTest : public ::testing::TestWithParam<MalformedCase> {};

// A report with any broken entry throws as a whole, so a caller gets no half-read list of entries.
TEST_P(MalformedReportTest, IsRefused) {
    EXPECT_THROW(decodeFrameReport(GetParam().report), FrameReportError);
}

// Lengths and counts are checked against what the report holds: 5:D promises five units and has
// one, and a count of 999999 is followed by a single link. Numbers too large for their type are
// refused and not wrapped around. A medium needs an attribute and cannot have a download, and an
// unloaded count of 0 is refused because such an entry has nothing to tell.
INSTANTIATE_TEST_SUITE_P(
    Reports, MalformedReportTest,
    ::testing::Values(
        MalformedCase{"NoLength", u":D"}, MalformedCase{"CutShort", u"5:D"},
        MalformedCase{"UnknownKind", field(u"X") + field(u"")}, MalformedCase{"MissingPath", field(u"R")},
        MalformedCase{"BadPath", field(u"R") + field(u"1..2")},
        MalformedCase{"PathOutOfRange", field(u"R") + field(u"99999999999")},
        MalformedCase{"CountNoNumber", field(u"D") + field(u"") + field(u"u") + field(u"x")},
        MalformedCase{"CountBeyondReport",
                      field(u"D") + field(u"") + field(u"u") + field(u"999999") + field(u"a")},
        MalformedCase{"HugeLength", u"99999999999999999999:x"},
        MalformedCase{"DetailsCutShort", field(u"T") + field(u"") + field(u"u") + field(u"1") + field(u"a") +
                                             field(u"text") + field(u"a")},
        MalformedCase{"UnknownMark", field(u"T") + field(u"") + field(u"u") + field(u"1") + field(u"a") +
                                         field(u"") + field(u"a") + field(u"") + field(u"") + field(u"") +
                                         field(u"x")},
        MalformedCase{"MediaWithoutAttribute", field(u"T") + field(u"") + field(u"u") + field(u"1") +
                                                   field(u"a") + field(u"") + field(u"img") + field(u"") +
                                                   field(u"") + field(u"") + field(u"m")},
        MalformedCase{"MediaWithADownload", field(u"T") + field(u"") + field(u"u") + field(u"1") +
                                                field(u"a") + field(u"") + field(u"img") + field(u"src") +
                                                field(u"") + field(u"") + field(u"md")},
        MalformedCase{"UnloadedWithoutCount", field(u"U") + field(u"")},
        MalformedCase{"UnloadedNone", unloaded(u"", u"0")},
        MalformedCase{"UnloadedNoNumber", unloaded(u"", u"-3")}),
    [](const ::testing::TestParamInfo<MalformedCase> &param) { return std::string(param.param.name); });

TEST(FrameTreeTest, PutsTheFramesOwnReportsInPreOrder) {
    FrameTree tree;
    // The top document, a same-origin frame read with it, and two frames that read themselves.
    tree.add(decodeFrameReport(document(u"", u"top", {u"t1"}) + readsItself(u"0") +
                               document(u"1", u"f1", {u"b1"}) + document(u"1.0", u"f10", {u"c1"}) +
                               readsItself(u"2")));
    // Frames 1 and 1.0 came with the top document, so only 0 and 2 are awaited.
    EXPECT_FALSE(tree.isComplete());
    EXPECT_EQ(tree.waiting(), (std::set<FramePath>{{0}, {2}}));
    // The last frame answers first; the first one brings a frame of its own that reads itself.
    tree.add(decodeFrameReport(document(u"2", u"f2", {u"d1", u"d2"})));
    tree.add(decodeFrameReport(document(u"0", u"f0", {u"a1"}) + readsItself(u"0.0")));
    // Frame 0 leaves the waiting set and adds its child in the same step, so the tree cannot look
    // complete between the two.
    EXPECT_EQ(tree.waiting(), (std::set<FramePath>{{0, 0}}));
    tree.add(decodeFrameReport(document(u"0.0", u"f00", {u"e1"})));
    ASSERT_TRUE(tree.isComplete());

    std::vector<std::u16string> urls;
    std::vector<FramePath> paths;
    for (const DumpedLink &link : tree.links()) {
        urls.push_back(link.url + u"@" + link.frameUrl);
        paths.push_back(link.frame);
    }
    // A frame's own links come first, then those of its children by index: e1 from 0.0 stands
    // before b1 from 1, although its report came last.
    EXPECT_EQ(urls, (std::vector<std::u16string>{u"t1@top", u"a1@f0", u"e1@f00", u"b1@f1", u"c1@f10",
                                                 u"d1@f2", u"d2@f2"}));
    EXPECT_EQ(paths, (std::vector<FramePath>{{}, {0}, {0, 0}, {1}, {1, 0}, {2}, {2}}));
}

TEST(FrameTreeTest, AFrameReportedTwiceKeepsItsFirstReport) {
    FrameTree tree;
    tree.add(decodeFrameReport(document(u"", u"top", {}) + readsItself(u"0")));
    tree.add(decodeFrameReport(document(u"0", u"first", {u"one"})));
    // The repeated report changes nothing: its link is dropped, and its announcement of frame 0
    // must not put a frame that has already answered back among the waiting, or the tree would
    // never be complete.
    tree.add(decodeFrameReport(document(u"0", u"second", {u"two"}) + readsItself(u"0")));
    EXPECT_TRUE(tree.isComplete());
    ASSERT_EQ(tree.links().size(), 1u);
    EXPECT_EQ(tree.links()[0].url, u"one");
}

TEST(FrameTreeTest, CountsFramesTheEngineDidNotLoadOncePerDocument) {
    FrameTree tree;
    // The 500 frames belong to the top document, whose path the entry carries; they are counted
    // but not waited for.
    tree.add(decodeFrameReport(document(u"", u"top", {u"t1"}) + unloaded(u"", u"500") + readsItself(u"0")));
    EXPECT_EQ(tree.unloadedFrames(), 500u);
    // A frame that reads itself counts its own; a document reported again does not count twice.
    tree.add(decodeFrameReport(document(u"0", u"f0", {}) + unloaded(u"0", u"7")));
    // The sum stays at 500 + 7 = 507, since this document is already known and its count goes
    // unused with it.
    tree.add(decodeFrameReport(document(u"0", u"f0", {}) + unloaded(u"0", u"7")));
    EXPECT_TRUE(tree.isComplete());
    EXPECT_EQ(tree.unloadedFrames(), 507u);
    EXPECT_EQ(tree.links().size(), 1u);
}

} // namespace
} // namespace anchortrawler::companion
