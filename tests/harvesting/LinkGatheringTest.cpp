/*
 * Checks the two ways of gathering links: gatherPageLinks starts from the browser object and stays
 * with the top document, while GatherDocumentLinks starts from a document and goes on into its
 * frames. Each WalkCase builds a fake page, and expectWalk compares the gathered lines and whether
 * an AutomationError came out. Lines gathered before a failure must still be in the caller's
 * vector. The cases form three suites: one for pages both walks read alike and one for each walk
 * alone. The single tests at the end pin down the exact late-bound calls, the number of count
 * reads and the nesting limit.
 */
#include "harvesting/LinkGathering.h"

#include "FakeDocumentModel.h"
#include "automation/AutomationError.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace anchortrawler::harvesting::testing {
namespace {

using automation::AutomationError;

// The page is a function, not a finished value, because the cases are created before any model
// exists and each expectWalk call builds the page in a model of its own.
struct WalkCase {
    const char *name;
    // Builds the top document (its value as the browser's "Document" gives it).
    std::function<AutomationValue(FakeDocumentModel &)> page;
    // For a failing case these are the lines gathered before the failure, not an empty list.
    Lines lines;
    bool fails; // the walk ends by a failure (the lines before it are kept)
};

// WalkCase holds a std::function and has no stream operator, so without this GoogleTest would
// print the case as raw bytes.
void PrintTo(const WalkCase &c, std::ostream *out) {
    *out << c.name;
}

// Case names become test names, so they must be unique within a suite and free of spaces and
// punctuation.
std::string caseName(const ::testing::TestParamInfo<WalkCase> &info) {
    return info.param.name;
}

enum class Walk {
    PageLinks,     // the top document's links, read through the browser object
    DocumentLinks, // the document walk through its frames
};

void expectWalk(Walk walk, const WalkCase &c) {
    FakeDocumentModel model;
    const AutomationValue top = c.page(model);
    // The document walk takes the top document directly, so the browser object is built for the
    // page run alone.
    const AutomationValue browser = walk == Walk::PageLinks ? model.browser(top) : AutomationValue();
    // Declared outside the lambda so that the lines survive the exception and can be compared
    // afterwards.
    Lines lines;
    const auto gather = [&] {
        if (walk == Walk::PageLinks)
            gatherPageLinks(browser, lines);
        else
            GatherDocumentLinks(top, lines);
    };
    // An exception of an unrelated type fails the test as well, so a failing case also fixes the
    // kind of error.
    if (c.fails)
        EXPECT_THROW(gather(), AutomationError);
    else
        EXPECT_NO_THROW(gather());
    // Compared after success and failure alike; this is what proves that earlier lines are kept.
    EXPECT_EQ(lines, c.lines);
}

// Pages that both walks read alike.
class BothWalksTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BothWalksTest, GatherTheSameLines) {
    {
        // Names the walk in failure messages. The braces end this trace before the second one
        // starts.
        SCOPED_TRACE("page links");
        expectWalk(Walk::PageLinks, GetParam());
    }
    {
        SCOPED_TRACE("document walk");
        expectWalk(Walk::DocumentLinks, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BothWalksTest,
    ::testing::Values(
        WalkCase{
            "NoLinksNoFrames", [](FakeDocumentModel &m) { return m.document("top").value(); }, {}, false},
        WalkCase{
            "NullDocument", [](FakeDocumentModel &) { return AutomationValue::object(nullptr); }, {}, true},
        // The page run fails on the entry's default value, the walk on its "href".
        WalkCase{"NullAddressEndsTheRun",
                 [](FakeDocumentModel &m) {
                     // The Null address stands between two good ones, so the single expected line
                     // shows both that x is kept and that z is not reached.
                     return m.document("top")
                         .links({m.link("a", u"x"), m.link("b", AutomationValue::null()), m.link("c", u"z")})
                         .value();
                 },
                 {u"x"},
                 true}),
    caseName);

class PageLinksTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PageLinksTest, GathersTheTopDocumentsLinks) {
    expectWalk(Walk::PageLinks, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageLinksTest,
    ::testing::Values(
        WalkCase{"LinksInOrderWithDuplicates",
                 [](FakeDocumentModel &m) {
                     // The first and third links share an address and both appear: nothing is
                     // merged, sorted or filtered by scheme.
                     return m.document("top")
                         .links({m.link("a", u"http://a/"), m.link("b", u"magnet:?xt=1"),
                                 m.link("a2", u"http://a/")})
                         .value();
                 },
                 {u"http://a/", u"magnet:?xt=1", u"http://a/"},
                 false},
        WalkCase{"NullCount",
                 [](FakeDocumentModel &m) {
                     // A Null count is an error, so x is not gathered even though the link exists.
                     // EmptyCountMeansNone shows the contrast.
                     return m.document("top")
                         .links({m.link("a", u"x")})
                         .linkCount(AutomationValue::null())
                         .value();
                 },
                 {},
                 true},
        // A count the model cannot back: the room made for the lines stays bounded, and the run
        // ends at the first missing item as before.
        WalkCase{"CountFarBeyondTheLinks",
                 [](FakeDocumentModel &m) {
                     // Indexes 0 and 1 give lines, then index 2 fails the collection's range
                     // check. Reserving room for the full count up front would ask for over two
                     // billion lines.
                     return m.document("top")
                         .links({m.link("a", u"x"), m.link("b", u"y")})
                         .linkCount(AutomationValue::integer(2147483647))
                         .value();
                 },
                 {u"x", u"y"},
                 true},
        WalkCase{"EmptyCountMeansNone",
                 [](FakeDocumentModel &m) {
                     // An empty count converts to zero, so the loop does not start and the run
                     // ends normally without x.
                     return m.document("top").links({m.link("a", u"x")}).linkCount(AutomationValue()).value();
                 },
                 {},
                 false},
        WalkCase{"TextCount",
                 [](FakeDocumentModel &m) {
                     // The text "2" converts to the number 2, so both links are read.
                     return m.document("top")
                         .links({m.link("a", u"x"), m.link("b", u"y")})
                         .linkCount(AutomationValue::text(u"2"))
                         .value();
                 },
                 {u"x", u"y"},
                 false},
        WalkCase{"EmptyEntryGivesEmptyLine",
                 [](FakeDocumentModel &m) {
                     // An empty entry converts to an empty line and keeps its place, and the run
                     // goes on to z. A Null entry would end it.
                     return m.document("top")
                         .links({m.link("a", u"x"), AutomationValue(), m.link("c", u"z")})
                         .value();
                 },
                 {u"x", u"", u"z"},
                 false},
        WalkCase{"TextEntryAsItIs",
                 [](FakeDocumentModel &m) {
                     // The page run converts the entry itself instead of asking for its "href", so
                     // an entry that is plain text becomes the line.
                     return m.document("top").links({AutomationValue::text(u"t")}).value();
                 },
                 {u"t"},
                 false},
        WalkCase{"NullEntryEndsTheRunAtItsIndex",
                 [](FakeDocumentModel &m) {
                     // Indexes 0 and 1 are kept, index 2 is the Null, and index 3 is not gathered
                     // although it is a good link.
                     return m.document("top")
                         .links({m.link("a", u"x"), m.link("b", u"y"), AutomationValue::null(),
                                 m.link("d", u"w")})
                         .value();
                 },
                 {u"x", u"y"},
                 true},
        WalkCase{"CountAboveItems",
                 [](FakeDocumentModel &m) {
                     // With a count of 3 and one item, index 0 gives x and index 1 ends the run
                     // with an error.
                     return m.document("top")
                         .links({m.link("a", u"x")})
                         .linkCount(AutomationValue::integer(3))
                         .value();
                 },
                 {u"x"},
                 true},
        WalkCase{"NoLinkCollection",
                 [](FakeDocumentModel &m) { return m.document("top").failLinks("no collection").value(); },
                 {},
                 true},
        WalkCase{"LinksOnlyInFrames",
                 [](FakeDocumentModel &m) {
                     // The only link sits in frame A. The page run does not enter frames, so it
                     // ends normally with no lines.
                     return m.document("top")
                         .tagName(AutomationValue::text(u"FRAMESET"))
                         .frames({m.document("A").links({m.link("a", u"x")})})
                         .value();
                 },
                 {},
                 false}),
    caseName);

class DocumentLinksTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DocumentLinksTest, WalksTheFramesDepthFirst) {
    expectWalk(Walk::DocumentLinks, GetParam());
}

// top holds A and B; A holds A1 and A2.
AutomationValue nestedPage(FakeDocumentModel &m, AutomationValue a2) {
    // The order to expect is a document's own links first, then each frame with everything below
    // it: top, A, A1, a2, B. Since a2 comes before B, a failure there must leave B out, and the
    // lines stop at A1.
    auto a = m.document("A")
                 .links({m.link("a", u"A")})
                 .frames({m.document("A1").links({m.link("a1", u"A1")}), a2});
    return m.document("top")
        .links({m.link("t", u"top")})
        .frames({a, m.document("B").links({m.link("b", u"B")})})
        .value();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentLinksTest,
    ::testing::Values(
        WalkCase{"PlainBody",
                 [](FakeDocumentModel &m) {
                     return m.document("top").links({m.link("a", u"x"), m.link("b", u"y")}).value();
                 },
                 {u"x", u"y"},
                 false},
        WalkCase{"EmptyDocument", [](FakeDocumentModel &) { return AutomationValue(); }, {}, false},
        WalkCase{"BodyTagInOtherCase",
                 [](FakeDocumentModel &m) {
                     // The tag is compared with regard to case: "body" is not "BODY", so the
                     // document's own link is left out. Its frames are still walked, which gives
                     // x.
                     return m.document("top")
                         .tagName(AutomationValue::text(u"body"))
                         .links({m.link("own", u"own")})
                         .frames({m.document("A").links({m.link("a", u"x")})})
                         .value();
                 },
                 {u"x"},
                 false},
        WalkCase{"BodyTagWithTrailingSpace",
                 [](FakeDocumentModel &m) {
                     // The tag is not trimmed either, so "BODY " counts as another tag and x is
                     // not gathered.
                     return m.document("top")
                         .tagName(AutomationValue::text(u"BODY "))
                         .links({m.link("a", u"x")})
                         .value();
                 },
                 {},
                 false},
        WalkCase{
            "NullTagName",
            [](FakeDocumentModel &m) {
                // A Null tag name is no error, unlike a Null count: it merely fails to match
                // "BODY", and the walk ends normally.
                return m.document("top").tagName(AutomationValue::null()).links({m.link("a", u"x")}).value();
            },
            {},
            false},
        WalkCase{"Frameset",
                 [](FakeDocumentModel &m) {
                     // The frames are taken in collection order, and all links of A come before
                     // those of B.
                     return m.document("top")
                         .tagName(AutomationValue::text(u"FRAMESET"))
                         .frames({m.document("A").links({m.link("a", u"x")}),
                                  m.document("B").links({m.link("b", u"y"), m.link("b2", u"z")})})
                         .value();
                 },
                 {u"x", u"y", u"z"},
                 false},
        WalkCase{"EmptyFrameDocumentIsSkipped",
                 [](FakeDocumentModel &m) {
                     // An empty value as the frame's document is passed over and B is still
                     // visited. A null object in the same place ends the walk, as
                     // NullFrameDocumentEndsTheWalk shows.
                     return m.document("top")
                         .links({m.link("t", u"top")})
                         .frames({AutomationValue(), m.document("B").links({m.link("b", u"B")})})
                         .value();
                 },
                 {u"top", u"B"},
                 false},
        WalkCase{
            "NestedOrder",
            [](FakeDocumentModel &m) { return nestedPage(m, m.document("A2").links({m.link("a2", u"A2")})); },
            {u"top", u"A", u"A1", u"A2", u"B"},
            false},
        WalkCase{"RefusedFrameDeepEndsTheWalk",
                 [](FakeDocumentModel &m) { return nestedPage(m, m.refusedFrame("A2", "access is denied")); },
                 {u"top", u"A", u"A1"},
                 true},
        WalkCase{"NullFrameDocumentEndsTheWalk",
                 [](FakeDocumentModel &m) { return nestedPage(m, AutomationValue::object(nullptr)); },
                 {u"top", u"A", u"A1"},
                 true},
        WalkCase{"BodyReadFailsBeforeFrames",
                 [](FakeDocumentModel &m) {
                     // The body is read before the frames, so its failure ends the walk before A
                     // is reached and x stays out.
                     return m.document("top")
                         .failBody("no body")
                         .frames({m.document("A").links({m.link("a", u"x")})})
                         .value();
                 },
                 {},
                 true},
        WalkCase{"NullBody",
                 [](FakeDocumentModel &m) {
                     // A null body object is a failure, not a document with some other tag, so the
                     // frames are not walked here.
                     return m.document("top")
                         .body(AutomationValue::object(nullptr))
                         .frames({m.document("A").links({m.link("a", u"x")})})
                         .value();
                 },
                 {},
                 true},
        WalkCase{
            "EmptyHrefGivesEmptyLine",
            [](FakeDocumentModel &m) {
                // An empty address gives an empty line and the walk goes on, whereas a Null one
                // ends it.
                return m.document("top").links({m.link("a", AutomationValue()), m.link("b", u"y")}).value();
            },
            {u"", u"y"},
            false},
        WalkCase{"NullFrameCount",
                 [](FakeDocumentModel &m) {
                     // The document's own links are gathered before the frame count is read, so x
                     // is kept although the walk then fails.
                     return m.document("top")
                         .links({m.link("a", u"x")})
                         .frameCount(AutomationValue::null())
                         .value();
                 },
                 {u"x"},
                 true},
        WalkCase{"NoFrameCollection",
                 [](FakeDocumentModel &m) {
                     // The frames are asked for even when the document has links of its own, so a
                     // refused collection fails the walk after x was added.
                     return m.document("top").links({m.link("a", u"x")}).failFrames("no frames").value();
                 },
                 {u"x"},
                 true}),
    caseName);

TEST(LinkGatheringTest, PageLinksUseTheGivenMemberNames) {
    FakeDocumentModel model;
    const AutomationValue browser =
        model.browser(model.document("doc").links({model.link("l0", u"x"), model.link("l1", u"y")}));
    Lines lines;
    gatherPageLinks(browser, lines);
    // The page run fetches "Document" anew for the count and for each link, three times for two
    // links. It spells the collection "links" for the count and "Links" for the items, and ends
    // each step with a default-value read. The log keeps the caller's spelling, so a change of
    // case alone breaks this test.
    const CallLog expected{"browser.Document",
                           "doc.links",
                           "doc-links.Length",
                           "browser.Document",
                           "doc.Links",
                           "doc-links.Item(0)",
                           "l0=",
                           "browser.Document",
                           "doc.Links",
                           "doc-links.Item(1)",
                           "l1="};
    EXPECT_EQ(model.calls(), expected);
}

TEST(LinkGatheringTest, DocumentWalkUsesTheGivenMemberNames) {
    FakeDocumentModel model;
    // With a tag other than "BODY" the frame's links are not read, so its log goes straight from
    // the tag name to "Frames".
    auto frameDocument = model.document("f").tagName(AutomationValue::text(u"HTML"));
    const AutomationValue top = model.document("doc").links({model.link("l0", u"x")}).frames({frameDocument});
    Lines lines;
    GatherDocumentLinks(top, lines);
    // The walk uses "item" and "Length" on links but "Item" and "length" on frames, and reads
    // "href" rather than a default value. The document's links are finished before its frames are
    // touched.
    const CallLog expected{
        "doc.body", "doc-body.tagName", "doc.links",         "doc-links.Length",   "doc-links.item(0)",
        "l0.href",  "doc.Frames",       "doc-frames.length", "doc-frames.Item(0)", "doc-frame0.Document",
        "f.body",   "f-body.tagName",   "f.Frames",          "f-frames.length"};
    EXPECT_EQ(model.calls(), expected);
    EXPECT_EQ(lines, Lines{u"x"});
}

TEST(LinkGatheringTest, CountIsReadOncePerCollection) {
    FakeDocumentModel model;
    // Two links are needed here: a loop that read the count again at each step would then log it
    // more than once.
    const AutomationValue top = model.document("doc").links({model.link("a", u"1"), model.link("b", u"2")});
    Lines lines;
    GatherDocumentLinks(top, lines);
    int lengthReads = 0;
    // The comparison is exact, so only this spelling is counted; each match adds 1.
    for (const std::string &call : model.calls())
        lengthReads += call == "doc-links.Length";
    EXPECT_EQ(lengthReads, 1);
}

TEST(LinkGatheringTest, EndlessFrameNestingFailsInsteadOfOverflowing) {
    FakeDocumentModel model;
    auto document = model.document("loop").links({model.link("a", u"x")});
    // The frame gives back its own document; a weak reference keeps the fake free of a cycle.
    std::weak_ptr<automation::AutomationObject> self =
        std::static_pointer_cast<automation::AutomationObject>(document.value().asObject());
    auto frame = model.object("loop-frame");
    // The local document owns the object for the whole test, so lock() yields it at each read and
    // not a null pointer.
    frame->set(u"Document", [self](const Arguments &) { return AutomationValue::object(self.lock()); });
    // frameItems takes the frame as it is, so the walk meets the handler set above.
    document.frameItems({AutomationValue::object(frame)});
    Lines lines;
    // The nesting limit must end the walk with an error that can be caught, before the recursion
    // uses up the stack.
    EXPECT_THROW(GatherDocumentLinks(document, lines), AutomationError);
    // The top document gives one line and so does each permitted nested level; the level that
    // fails adds none. With a limit of 3 there would be 4 lines.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kMaxFrameNesting) + 1);
}

} // namespace
} // namespace anchortrawler::harvesting::testing
