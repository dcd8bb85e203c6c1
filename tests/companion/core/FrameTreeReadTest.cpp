/*
 * Drives one frame read through scripted sequences of answers and checks its progress after each
 * step. The read is made with an id, and what arrives is matched against it: the top frame's
 * answer says which frames read themselves, and their own reports then fill the gaps. Once nothing
 * is awaited the read is done and its tree yields the links in page order.
 */
#include "companion/core/FrameTreeRead.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace anchortrawler::companion {
namespace {

std::u16string field(const std::u16string &text) {
    std::u16string out;
    for (char c : std::to_string(text.size()))
        out += static_cast<char16_t>(c);
    return out + u':' + text;
}

// A report of read `id`: the documents, each with one link named after its path, and the frames
// that read themselves.
std::u16string report(const std::u16string &id, std::vector<std::u16string> documents,
                      std::vector<std::u16string> readingThemselves = {}) {
    std::u16string out = field(id);
    for (const auto &path : documents)
        out += field(u"D") + field(path) + field(u"http://doc/" + path) + field(u"1") + field(u"link" + path);
    for (const auto &path : readingThemselves)
        out += field(u"R") + field(path);
    return out;
}

using Progress = FrameTreeRead::Progress;

// The text may be left out for an answer alone, as a frame's own report is dereferenced without a
// check.
struct Step {
    bool answer;                        // the top frame's answer, else a frame's own report
    std::optional<std::u16string> text; // none: the top frame held no frame script
    Progress progress;
};

struct ReadCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::u16string> links;
};

void PrintTo(const ReadCase &c, std::ostream *out) {
    *out << c.name;
}

class FrameTreeReadTest : public ::testing::TestWithParam<ReadCase> {};

// What both engines' frame reads do with the answers they get, in the order they come.
TEST_P(FrameTreeReadTest, PutsThisReadsReportsTogether) {
    FrameTreeRead read(u"id7");
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step &step = GetParam().steps[i];
        const Progress progress =
            step.answer
                ? read.takeAnswer(step.text ? std::optional<std::u16string_view>(*step.text) : std::nullopt)
                : read.takeReport(*step.text);
        EXPECT_EQ(progress, step.progress) << "step " << i;
        // Expected to be true from the first step that was an answer, even one that was garbled or
        // had no text; reports alone do not set it.
        EXPECT_EQ(read.hasAnswered(), std::any_of(GetParam().steps.begin(), GetParam().steps.begin() + i + 1,
                                                  [](const Step &s) { return s.answer; }))
            << "step " << i;
    }
    std::vector<std::u16string> links;
    for (const DumpedLink &link : read.tree().links())
        links.push_back(link.url);
    EXPECT_EQ(links, GetParam().links);
}

// The same bad input counts differently by its source. With the wrong id or unreadable text, the
// top frame's answer makes the read Garbled, while a frame's report is passed over and the read
// goes on waiting. In the last row the report for frame 0 comes before the answer that announces
// it; it is kept, so that answer completes the read at once.
INSTANTIATE_TEST_SUITE_P(
    Reads, FrameTreeReadTest,
    ::testing::Values(
        ReadCase{"TopFrameAlone", {{true, report(u"id7", {u""}), Progress::Done}}, {u"link"}},
        ReadCase{"NoFrameScriptInTheTopFrame", {{true, std::nullopt, Progress::Done}}, {}},
        ReadCase{"GarbledAnswer", {{true, u"3:id7garbage", Progress::Garbled}}, {}},
        ReadCase{"AnotherReadsAnswerIsGarbled", {{true, report(u"id6", {u""}), Progress::Garbled}}, {}},
        ReadCase{"WaitsForTheFramesThatReadThemselves",
                 {{true, report(u"id7", {u""}, {u"0", u"1"}), Progress::Waiting},
                  {false, report(u"id7", {u"1"}), Progress::Waiting},
                  {false, report(u"id6", {u"0"}), Progress::Waiting},
                  {false, u"garbled", Progress::Waiting},
                  {false, report(u"id7", {u"0"}), Progress::Done}},
                 {u"link", u"link0", u"link1"}},
        ReadCase{"FramesThatReportBeforeTheTopFrameAnswers",
                 {{false, report(u"id7", {u"0"}), Progress::Waiting},
                  {true, report(u"id7", {u""}, {u"0"}), Progress::Done}},
                 {u"link", u"link0"}}));

} // namespace
} // namespace anchortrawler::companion
