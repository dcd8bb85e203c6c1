#include "companion/core/RecordDetails.h"

#include "pagemodel/PageRecordDecoder.h"

#include <gtest/gtest.h>

namespace anchortrawler::companion {
namespace {

std::u16string details(const std::u16string &text) {
    return u"[\"" + text + u"\",\"a\",\"\",\"\",null,false]";
}

// The top document (two links) with a frame of one link and a frame read without details.
const std::u16string kRecord =
    u"{\"v\":1,\"top\":{\"body\":null,\"links\":[\"t0\",\"t1\"],\"details\":[" + details(u"top 0") + u"," +
    details(u"top 1") + u"],\"frames\":[{\"doc\":{\"body\":null,\"links\":[\"f0\"],\"details\":[" +
    details(u"frame 0") + u"],\"frames\":[]}},{\"doc\":{\"body\":null,\"links\":[\"g0\"],\"frames\":[]}}]}}";

TEST(RecordDetailsTest, TheNthLinkOfAFrameGetsItsDocumentsNthDetails) {
    const pagemodel::PageRecord record = pagemodel::decodePageRecord(kRecord);
    // As the frame walk gathers them: the top's links, then each frame's.
    std::vector<DumpedLink> links = {DumpedLink(u"t0", {}, u""), DumpedLink(u"t1", {}, u""),
                                     DumpedLink(u"f0", {0}, u""), DumpedLink(u"g0", {1}, u""),
                                     DumpedLink(u"x", {7}, u"")};
    addRecordDetails(links, record);
    ASSERT_TRUE(links[0].details && links[1].details && links[2].details);
    EXPECT_EQ(links[0].details->text, u"top 0");
    EXPECT_EQ(links[1].details->text, u"top 1");
    EXPECT_EQ(links[2].details->text, u"frame 0");
    EXPECT_FALSE(links[3].details.has_value()); // its document came without details
    EXPECT_FALSE(links[4].details.has_value()); // no such frame
}

} // namespace
} // namespace anchortrawler::companion
