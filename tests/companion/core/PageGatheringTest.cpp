#include "companion/core/PageGathering.h"

#include "automation/AutomationValue.h"
#include "companion/core/FrameTree.h"
#include "pagemodel/PageRecordDecoder.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace anchortrawler::companion {
namespace {

const harvesting::DateTimeFormats kFormats{"%d.%m.%Y", "%H:%M:%S"};
// The tests compare only this start of the header, so they don't depend on the date and time.
const std::u16string kHeaderStart = u"-------------- ";

// The choice's first flag asks for the frame walk, its second for the header. The links leave
// frameUrl empty because the test doesn't read it from here.
struct GatheringCase {
    const char *name;
    std::u16string record; // the renderer's reply
    GatheringChoice choice;
    std::vector<DumpedLink> links;
    std::vector<std::string> notices;
};

void PrintTo(const GatheringCase &c, std::ostream *out) {
    *out << c.name;
}

// The third frame can be read, but the walk stops at the refused second one, so its link must not
// turn up in a result.
const char16_t *const kNested = uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":["t"],"frames":[
    {"doc":{"body":{"tagName":"BODY"},"links":["a","a2"],"frames":[]}},
    {"error":"refused"},
    {"doc":{"body":{"tagName":"BODY"},"links":["never"],"frames":[]}}]}})";

// The href and the text differ, so the result shows which of them a run has read.
const char16_t *const kHrefAndText =
    uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":[{"href":"x","text":"y"}],"frames":[]}})";

class PageGatheringTest : public ::testing::TestWithParam<GatheringCase> {};

// Both engines hand their page's record to the same gathering: the window's run, its lines as the
// page's links in the page's address, the frames they came from and the notice of a refused frame.
TEST_P(PageGatheringTest, GathersTheRecordAsTheWindowDoes) {
    const GatheringCase &c = GetParam();
    auto record = std::make_shared<const pagemodel::PageRecord>(pagemodel::decodePageRecord(c.record));
    int addressAsked = 0;
    const GatheredPage gathered = gatherRecord(
        c.choice, [record] { return record; }, [] { return true; }, kFormats,
        [&addressAsked] {
            ++addressAsked;
            return std::u16string(u"http://page/");
        });
    EXPECT_EQ(addressAsked, 1);
    EXPECT_EQ(gathered.page.page, u"http://page/");
    ASSERT_EQ(gathered.page.header.has_value(), c.choice.header);
    if (c.choice.header) {
        EXPECT_EQ(gathered.page.header->substr(0, kHeaderStart.size()), kHeaderStart);
    }
    ASSERT_EQ(gathered.page.links.size(), c.links.size());
    for (std::size_t i = 0; i < c.links.size(); ++i) {
        EXPECT_EQ(gathered.page.links[i].url, c.links[i].url) << i;
        EXPECT_EQ(gathered.page.links[i].frame, c.links[i].frame) << i;
        // Only JSON, which takes the details, shows each link's frame address.
        EXPECT_EQ(gathered.page.links[i].frameUrl,
                  c.choice.linkDetails ? std::u16string(u"http://page/") : std::u16string())
            << i;
    }
    EXPECT_EQ(gathered.notices, c.notices);
}

INSTANTIATE_TEST_SUITE_P(
    Records, PageGatheringTest,
    ::testing::Values(
        GatheringCase{"TopDocument", kNested, {false, false}, {{u"t", {}, {}}}, {}},
        GatheringCase{"TopDocumentWithHeader", kNested, {false, true}, {{u"t", {}, {}}}, {}},
        GatheringCase{"TopDocumentForJson", kHrefAndText, {false, false, true}, {{u"y", {}, {}}}, {}},
        GatheringCase{"FrameWalkForJson",
                      kNested,
                      {true, false, true},
                      {{u"t", {}, {}}, {u"a", {0}, {}}, {u"a2", {0}, {}}},
                      {"the frame walk ended at frame [1], whose document it may not read; --all-frames "
                       "reads every frame"}},
        GatheringCase{
            "FrameWalkEndsAtTheRefusedFrame",
            kNested,
            {true, false},
            {{u"t", {}, {}}, {u"a", {0}, {}}, {u"a2", {0}, {}}},
            {"the frame walk ended at frame [1], whose document it may not read; --all-frames reads "
             "every frame"}},
        GatheringCase{
            "NestedRefusalNamesItsPath",
            uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":[],"frames":[
                          {"doc":{"body":{"tagName":"BODY"},"links":["a"],"frames":[]}},
                          {"doc":{"body":{"tagName":"BODY"},"links":[],"frames":[{"error":"refused"}]}}]}})",
            {true, true},
            {{u"a", {0}, {}}},
            {"the frame walk ended at frame [1,0], whose document it may not read; --all-frames reads "
             "every frame"}},
        GatheringCase{"NoDocumentGivesNoLinks", uR"({"v":1,"top":null})", {true, false}, {}, {}},
        GatheringCase{"ThePageRunReadsTheDefaultValue", kHrefAndText, {false, false}, {{u"y", {}, {}}}, {}},
        GatheringCase{"TheWalkReadsTheHref", kHrefAndText, {true, false}, {{u"x", {}, {}}}, {}}));

// A page without a document yet, or one whose record cannot be read, gives no links and no notice.
TEST(PageGatheringTest, AnUnreadablePageGivesNoLinks) {
    for (const bool frameWalk : {false, true}) {
        const GatheredPage unread = gatherRecord(
            {frameWalk, true},
            []() -> std::shared_ptr<const pagemodel::PageRecord> {
                // gatherRecord has to take this failure in itself: the page still comes back, with
                // its header but without links.
                throw automation::AutomationError("no reply");
            },
            [] { return true; }, kFormats, [] { return std::u16string(u"http://page/"); });
        EXPECT_TRUE(unread.page.links.empty()) << frameWalk;
        EXPECT_TRUE(unread.page.header.has_value()) << frameWalk;
        EXPECT_TRUE(unread.notices.empty()) << frameWalk;
    }
    // The second callback reports no document, and the record's callback throws if it is asked all
    // the same.
    const GatheredPage noDocument = gatherRecord(
        {true, false},
        []() -> std::shared_ptr<const pagemodel::PageRecord> { throw std::logic_error("not asked"); },
        [] { return false; }, kFormats, [] { return std::u16string(); });
    EXPECT_TRUE(noDocument.page.links.empty());
}

// Gives the braces in the tests a type to become. An entry holds the frame's path, whether it was
// silent, its address, its links and, in sixth place, the number of frames that were not loaded.
std::vector<FrameEntry> entries(std::initializer_list<FrameEntry> list) {
    return list;
}

// The tree's links in pre-order, a line for each frame that did not answer.
TEST(PageGatheringTest, TheFrameTreeGivesItsLinksAndNamesTheSilentFrames) {
    FrameTree tree;
    tree.add(entries({{{}, false, u"http://top/", {u"t"}},
                      {{0}, true, {}, {}},
                      {{1}, false, u"http://top/b", {u"b"}},
                      {{1, 0}, true, {}, {}}}));
    // Frame [0] was silent in the first answer and is filled in here, so its link comes between t
    // and b, and only [1,0] is named in the notices.
    tree.add(entries({{{0}, false, u"http://other/", {u"o"}}}));
    const GatheredPage gathered = gatherFrameTree(tree, false, kFormats, u"http://top/");
    EXPECT_EQ(gathered.page.page, u"http://top/");
    EXPECT_FALSE(gathered.page.header.has_value());
    ASSERT_EQ(gathered.page.links.size(), 3u);
    EXPECT_EQ(gathered.page.links[0].url, u"t");
    EXPECT_EQ(gathered.page.links[1].url, u"o");
    EXPECT_EQ(gathered.page.links[1].frameUrl, u"http://other/");
    EXPECT_EQ(gathered.page.links[2].frame, (FramePath{1}));
    EXPECT_EQ(gathered.notices,
              std::vector<std::string>{"frame [1,0] did not answer; its links are missing"});
    EXPECT_TRUE(gatherFrameTree(tree, true, kFormats, {}).page.header.has_value());
}

// Frames the engine made no frame for are counted in one line, over every document.
TEST(PageGatheringTest, TheFramesTheEngineDidNotLoadAreSaidOnce) {
    FrameTree tree;
    // The counts are summed over the documents: 499 for the top and 1 for frame [0] make 500.
    tree.add(entries(
        {{{}, false, u"http://top/", {u"t"}}, {{}, false, {}, {}, {}, 499}, {{0}, false, {}, {}, {}, 1}}));
    EXPECT_EQ(gatherFrameTree(tree, false, kFormats, u"http://top/").notices,
              std::vector<std::string>{
                  "500 frames were not read: the engine loads no more than 1000 frames a page"});
    FrameTree one;
    one.add(entries({{{}, false, u"http://top/", {}}, {{}, false, {}, {}, {}, 1}}));
    EXPECT_EQ(
        gatherFrameTree(one, false, kFormats, u"http://top/").notices,
        std::vector<std::string>{"1 frame was not read: the engine loads no more than 1000 frames a page"});
}

// The walk's links get their frames' addresses from the tree; a frame it does not hold, none.
TEST(PageGatheringTest, TheWalksLinksGetTheirFramesAddresses) {
    FrameTree tree;
    tree.add(entries({{{}, false, u"http://top/", {u"t"}}, {{0}, false, u"http://top/a", {u"a"}}}));
    // The stale addresses show that each one is overwritten: frame [2] isn't in the tree, so its
    // link ends up with an empty address instead of the old one.
    std::vector<DumpedLink> links{{u"t", {}, u"stale"}, {u"a", {0}, u"stale"}, {u"x", {2}, u"stale"}};
    addFrameAddresses(links, tree);
    EXPECT_EQ(links[0].frameUrl, u"http://top/");
    EXPECT_EQ(links[1].frameUrl, u"http://top/a");
    EXPECT_EQ(links[2].frameUrl, u"");
}

} // namespace
} // namespace anchortrawler::companion
