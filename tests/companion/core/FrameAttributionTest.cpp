/*
 * Checks that a trace laid over the link-gathering walk names the right frame for each line
 * gathered. A page record is decoded, turned into a document object and wrapped by traceFrames,
 * which fills the shared trace while the gathering code walks the wrapped document. The lines and
 * the traced paths are then two parallel lists, compared index by index.
 */
#include "companion/core/FrameAttribution.h"

#include "harvesting/LinkGathering.h"
#include "pagemodel/PageObjects.h"
#include "pagemodel/PageRecordDecoder.h"

#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace anchortrawler::companion {
namespace {

// A path lists frame indexes from the top document down: {} is the top document itself and {0, 1}
// the second frame inside its first one.
struct TraceCase {
    const char *name;
    std::u16string record; // the renderer's reply
    std::vector<std::u16string> lines;
    std::vector<FramePath> paths;
    std::optional<FramePath> refusedFrame;
};

void PrintTo(const TraceCase &c, std::ostream *out) {
    *out << c.name;
}

class FrameAttributionTest : public ::testing::TestWithParam<TraceCase> {};

// The window's own walk over a real page model, traced: each line gets the path of its frame.
TEST_P(FrameAttributionTest, EachLineGetsItsFrame) {
    auto record =
        std::make_shared<const pagemodel::PageRecord>(pagemodel::decodePageRecord(GetParam().record));
    auto document =
        automation::AutomationValue::object(pagemodel::makeTopDocument([record] { return record; }));
    auto trace = std::make_shared<FrameTrace>();
    harvesting::Lines lines;
    try {
        // A refused frame ends the walk with an exception. It is swallowed here because the lines
        // gathered up to then still count and are compared below.
        harvesting::GatherDocumentLinks(traceFrames(document, trace), lines);
    } catch (const std::exception &) {
    }
    EXPECT_EQ(lines, GetParam().lines);
    // The trace may hold entries past the last line gathered, but never fewer than there are
    // lines. The surplus at the end is cut off before the paths are compared.
    ASSERT_GE(trace->links.size(), lines.size());
    trace->links.resize(lines.size());
    EXPECT_EQ(trace->links, GetParam().paths);
    EXPECT_EQ(trace->refusedFrame, GetParam().refusedFrame);
}

// In the frameset row neither the FRAMESET document nor the one with a lower-case "body" adds its
// links, yet their frames are still walked and counted, which is why "deep" has the path {0, 0}.
// In the refused row the walk stops at index 1, so the frame after it leaves no line. The names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, FrameAttributionTest,
    ::testing::Values(
        TraceCase{"NestedFrames",
                  uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":["t"],"frames":[
                      {"doc":{"body":{"tagName":"BODY"},"links":["a"],"frames":[
                          {"doc":{"body":{"tagName":"BODY"},"links":["a1","a1b"],"frames":[]}},
                          {"doc":{"body":{"tagName":"BODY"},"links":["a2"],"frames":[]}}]}},
                      {"doc":{"body":{"tagName":"BODY"},"links":["b"],"frames":[]}}]}})",
                  {u"t", u"a", u"a1", u"a1b", u"a2", u"b"},
                  {{}, {0}, {0, 0}, {0, 0}, {0, 1}, {1}},
                  std::nullopt},
        TraceCase{"FramesetAndSkippedBody",
                  uR"({"v":1,"top":{"body":{"tagName":"FRAMESET"},"links":["hidden"],"frames":[
                      {"doc":{"body":{"tagName":"body"},"links":["skipped"],"frames":[
                          {"doc":{"body":{"tagName":"BODY"},"links":["deep"],"frames":[]}}]}},
                      {"doc":{"body":{"tagName":"BODY"},"links":["last"],"frames":[]}}]}})",
                  {u"deep", u"last"},
                  {{0, 0}, {1}},
                  std::nullopt},
        TraceCase{"EndsAtARefusedFrame",
                  uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":["t"],"frames":[
                      {"doc":{"body":{"tagName":"BODY"},"links":["a"],"frames":[]}},
                      {"error":"refused"},
                      {"doc":{"body":{"tagName":"BODY"},"links":["never"],"frames":[]}}]}})",
                  {u"t", u"a"},
                  {{}, {0}},
                  FramePath{1}},
        TraceCase{
            "ReadsTheHrefNotTheDefaultValue",
            uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":["t",{"href":"x","text":"y"}],"frames":[]}})",
            {u"t", u"x"},
            {{}, {}},
            std::nullopt}),
    [](const ::testing::TestParamInfo<TraceCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace anchortrawler::companion
