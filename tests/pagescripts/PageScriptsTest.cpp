#include "pagescripts/PageScripts.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace anchortrawler::pagescripts;

namespace {

// Binary mode keeps line endings as they are on disk. A file that can't be opened gives an empty
// string, which the ASSERT_FALSE in the embedded test turns into a failure naming the file.
std::string fileText(const std::string &name) {
    std::ifstream file(std::string(ANCHORTRAWLER_PAGE_SCRIPTS_DIR) + '/' + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Text of nothing but whitespace has no first position and gives an empty string, which avoids
// calling substr with npos.
std::string stripped(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

struct EmbeddedCase {
    const char *file;
    std::string_view (*function)();
};

class EmbeddedScriptTest : public testing::TestWithParam<EmbeddedCase> {};

TEST_P(EmbeddedScriptTest, IsItsFilesTextAndOneFunctionExpression) {
    const std::string expected = stripped(fileText(GetParam().file));
    ASSERT_FALSE(expected.empty()) << GetParam().file;
    const std::string_view function = GetParam().function();
    EXPECT_EQ(function, expected);
    // Searched for anywhere, so a comment may stand before the function. The text must end in "})"
    // with no semicolon, because the builders append the argument list directly to it.
    EXPECT_NE(function.find("(function ("), std::string_view::npos);
    EXPECT_EQ(function.substr(function.size() - 2), "})");
}

INSTANTIATE_TEST_SUITE_P(Scripts, EmbeddedScriptTest,
                         testing::Values(EmbeddedCase{"PageRead.js", &pageReadFunction},
                                         EmbeddedCase{"LinkReach.js", &linkReachFunction},
                                         EmbeddedCase{"ReachableLinkCount.js", &reachableLinkCountFunction},
                                         EmbeddedCase{"FrameSelfRead.js", &frameSelfReadFunction},
                                         EmbeddedCase{"FrameTreeRequest.js", &frameTreeRequestFunction},
                                         EmbeddedCase{"FrameSelfReadRequest.js",
                                                      &frameSelfReadRequestFunction},
                                         EmbeddedCase{"FrameClosedRoots.js", &frameClosedRootsFunction},
                                         EmbeddedCase{"UnrenderedDocument.js", &unrenderedDocumentFunction},
                                         EmbeddedCase{"RenderedFrames.js", &renderedFramesFunction},
                                         EmbeddedCase{"DocumentReport.js", &documentReportFunction},
                                         EmbeddedCase{"DocumentCreated.js", &documentCreatedFunction}),
                         [](const testing::TestParamInfo<EmbeddedCase> &caseInfo) {
                             std::string name = caseInfo.param.file;
                             return name.substr(0, name.find('.'));
                         });

std::string patternLiteral() {
    std::string literal = "\"";
    for (const char c : canonicalAddressPattern()) {
        if (c == '\\' || c == '"')
            literal += '\\';
        literal += c;
    }
    return literal + '"';
}

TEST(PageScriptsTest, ReadsGetTheirArgumentsAfterTheFunction) {
    EXPECT_EQ(pageReadScript(true),
              std::string(pageReadFunction()) + "(true, 200, " + patternLiteral() + ")");
    EXPECT_EQ(pageReadScript(false),
              std::string(pageReadFunction()) + "(false, 200, " + patternLiteral() + ")");
    EXPECT_EQ(frameSelfReadScript("5ec7e7", "4e7"),
              std::string(frameSelfReadFunction()) + "(\"5ec7e7\", \"4e7\", 200, " + patternLiteral() + ")");
    EXPECT_EQ(frameTreeRequestScript("5ec7e7", "r1", false),
              std::string(frameTreeRequestFunction()) + "(\"5ec7e7\", \"r1\", false)");
    EXPECT_EQ(reachableLinkCountScript(), std::string(reachableLinkCountFunction()) + "(200, false)");
    EXPECT_EQ(reachableLinkCountScript(true), std::string(reachableLinkCountFunction()) + "(200, true)");
    EXPECT_EQ(unrenderedDocumentScript(), std::string(unrenderedDocumentFunction()) + "()");
    EXPECT_EQ(documentReportScript("abc"), std::string(documentReportFunction()) + "(\"abc\")");
}

TEST(PageScriptsTest, AReachingReadHandsTheReadTheReaderOfLinkReach) {
    const std::string read = std::string(pageReadFunction()) + "(true, 200, " + patternLiteral() + ", ";
    const std::string reader = std::string(linkReachFunction());
    EXPECT_EQ(pageReadScript(LinkReach{true, false}), read + reader + "(1, 200))");
    EXPECT_EQ(pageReadScript(LinkReach{false, true}), read + reader + "(2, 200))");
    EXPECT_EQ(pageReadScript(LinkReach{true, true}, true), read + reader + "(3, 200, arguments))");
    // The media's reader takes the canonical addresses as written too.
    EXPECT_EQ(pageReadScript(LinkReach{true, false, true, false}),
              read + reader + "(5, 200, undefined, " + patternLiteral() + "))");
    EXPECT_EQ(pageReadScript(LinkReach{false, true, true, true}, true),
              read + reader + "(14, 200, arguments, " + patternLiteral() + "))");
    EXPECT_EQ(reachableLinkCountScript(true, LinkReach{false, false, true, false}),
              std::string(reachableLinkCountFunction()) +
                  "(200, true, \"a,area,img,source,track,video,audio,embed,object,input,link\")");
    // Nothing to reach for: the window's read, with its collections as they are.
    EXPECT_EQ(pageReadScript(LinkReach{}), read + "undefined)");
    EXPECT_EQ(frameSelfReadScript("5ec7e7", "4e7", LinkReach{false, true}),
              std::string(frameSelfReadFunction()) + "(\"5ec7e7\", \"4e7\", 200, " + patternLiteral() + ", " +
                  reader + ", 2)");
    EXPECT_EQ(frameTreeRequestScript("5ec7e7", "r1", true, true),
              std::string(frameTreeRequestFunction()) + "(\"5ec7e7\", \"r1\", true, arguments)");
    EXPECT_EQ(frameSelfReadScript("5ec7e7", "4e7", LinkReach{}), frameSelfReadScript("5ec7e7", "4e7"));
    // A read where the protocol found no shadow link takes no closed roots and looks for no shadow tree.
    EXPECT_EQ(frameTreeRequestScript("5ec7e7", "r1", false, true, true),
              std::string(frameTreeRequestFunction()) + "(\"5ec7e7\", \"r1\", false, undefined, true)");
    EXPECT_EQ(frameSelfReadRequestScript("5ec7e7", "r1", false),
              std::string(frameSelfReadRequestFunction()) + "(\"5ec7e7\", \"r1\", false)");
    EXPECT_EQ(frameClosedRootsScript("5ec7e7"),
              std::string(frameClosedRootsFunction()) + "(\"5ec7e7\", arguments)");
}

TEST(PageScriptsTest, DocumentCreatedWritesItsMessage) {
    EXPECT_EQ(documentCreatedMessage("0f1e"), "0f1e created");
    EXPECT_EQ(documentCreatedScript("0f1e"), std::string(documentCreatedFunction()) + "(\"0f1e created\")");
}

TEST(PageScriptsTest, CanonicalPatternIsWholeAndAnchored) {
    const std::string_view pattern = canonicalAddressPattern();
    // The nine characters end at the backslash after the colon. With ^ in front and $ at the back,
    // a pattern cut short at either end would fail here.
    EXPECT_EQ(pattern.substr(0, 9), "^https?:\\");
    EXPECT_EQ(pattern.back(), '$');
}

} // namespace
