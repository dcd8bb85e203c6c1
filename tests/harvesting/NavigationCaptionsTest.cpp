/*
 * Checks the two navigation captions built from a page's link and frame counts. A fake browser is
 * made for each case, the captions are read from it, and each is compared as text or as absent.
 * Failures are kept apart: one caption may be missing while the other is there. A last test pins
 * the exact sequence of member reads on the fake objects.
 */
#include "FakeDocumentModel.h"
#include "automation/AutomationError.h"
#include "harvesting/LinkGathering.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace anchortrawler::harvesting::testing {
namespace {

// The browser is given as a function because its objects have to be created by the model of the
// running test, which does not exist yet when the cases are listed. An empty optional means that
// the caption could not be read, which differs from a caption with an empty count.
struct CaptionCase {
    const char *name;
    std::function<AutomationValue(FakeDocumentModel &)> browser;
    std::optional<std::u16string> getLinks;
    std::optional<std::u16string> getFrameLinks;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const CaptionCase &c, std::ostream *out) {
    *out << c.name;
}

class NavigationCaptionsTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(NavigationCaptionsTest, ReadsBothCaptionsInTheirOwnTraps) {
    const CaptionCase &c = GetParam();
    FakeDocumentModel model;
    const NavigationCaptions captions = readNavigationCaptions(c.browser(model));
    EXPECT_EQ(captions.getLinks, c.getLinks);
    EXPECT_EQ(captions.getFrameLinks, c.getFrameLinks);
}

// The counts are automation values rather than integers so that a case can pass null or text as a
// count.
AutomationValue pageWithCounts(FakeDocumentModel &m, AutomationValue links, AutomationValue frames) {
    return m.browser(m.document("doc").linkCount(std::move(links)).frameCount(std::move(frames)));
}

// "Document" fails on its first read only: trap A fails, trap B then succeeds.
AutomationValue browserFailingOnce(FakeDocumentModel &m) {
    AutomationValue document = m.document("doc").linkCount(AutomationValue::integer(7));
    auto browser = m.object("browser");
    // std::function may copy the callable, so the counter lives behind a shared pointer and all
    // copies advance the same one.
    auto reads = std::make_shared<int>(0);
    // Read 1 throws and costs the first caption. The later reads return the document, so the
    // second caption still shows 7 links and 0 frames.
    browser->set(u"Document", [document, reads](const Arguments &) {
        if ((*reads)++ == 0)
            throw automation::AutomationError("not yet");
        return document;
    });
    return AutomationValue::object(browser);
}

// A null count leaves the parentheses empty, and a text count is inserted as it stands. Losing the
// frames costs only the second caption, while losing the links costs both, since the link count
// appears in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationCaptionsTest,
    ::testing::Values(
        CaptionCase{"Counts",
                    [](FakeDocumentModel &m) {
                        return pageWithCounts(m, AutomationValue::integer(42), AutomationValue::integer(3));
                    },
                    u"Получить ссылки (42)", u"Получить ссылки (42) со страницы с фреймами (3)"},
        CaptionCase{"NoLinksNoFrames", [](FakeDocumentModel &m) { return m.browser(m.document("doc")); },
                    u"Получить ссылки (0)", u"Получить ссылки (0) со страницы с фреймами (0)"},
        CaptionCase{"NullLinkCount",
                    [](FakeDocumentModel &m) {
                        return pageWithCounts(m, AutomationValue::null(), AutomationValue::integer(0));
                    },
                    u"Получить ссылки ()", u"Получить ссылки () со страницы с фреймами (0)"},
        CaptionCase{"NullFrameCount",
                    [](FakeDocumentModel &m) {
                        return pageWithCounts(m, AutomationValue::integer(2), AutomationValue::null());
                    },
                    u"Получить ссылки (2)", u"Получить ссылки (2) со страницы с фреймами ()"},
        CaptionCase{"NoFrameCollection",
                    [](FakeDocumentModel &m) {
                        return m.browser(
                            m.document("doc").linkCount(AutomationValue::integer(5)).failFrames("none"));
                    },
                    u"Получить ссылки (5)", std::nullopt},
        CaptionCase{"NoLinkCollection",
                    [](FakeDocumentModel &m) { return m.browser(m.document("doc").failLinks("none")); },
                    std::nullopt, std::nullopt},
        CaptionCase{"NullDocument",
                    [](FakeDocumentModel &m) { return m.browser(AutomationValue::object(nullptr)); },
                    std::nullopt, std::nullopt},
        CaptionCase{"CountThatIsNoNumberAsText",
                    [](FakeDocumentModel &m) {
                        return pageWithCounts(m, AutomationValue::text(u"many"), AutomationValue::integer(1));
                    },
                    u"Получить ссылки (many)", u"Получить ссылки (many) со страницы с фреймами (1)"},
        CaptionCase{"IndependentTraps", browserFailingOnce, std::nullopt,
                    u"Получить ссылки (7) со страницы с фреймами (0)"}),
    [](const ::testing::TestParamInfo<CaptionCase> &param) { return std::string(param.param.name); });

TEST(NavigationCaptionsMembersTest, EveryReadStartsFromTheBrowserObject) {
    FakeDocumentModel model;
    readNavigationCaptions(model.browser(model.document("doc")));
    // Three chains of three reads: links for the first caption, then links again and frames for
    // the second. Nothing is reused between them, so caching the document or a count would change
    // this log.
    const CallLog expected{"browser.Document", "doc.links",  "doc-links.Length",
                           "browser.Document", "doc.links",  "doc-links.Length",
                           "browser.Document", "doc.frames", "doc-frames.Length"};
    EXPECT_EQ(model.calls(), expected);
}

} // namespace
} // namespace anchortrawler::harvesting::testing
