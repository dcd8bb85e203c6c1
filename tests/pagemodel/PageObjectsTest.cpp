/*
 * Checks the objects that present a decoded page record as a browser, with its documents, frames
 * and links, and then runs the link gathering over them. JSON is decoded into a shared record, a
 * source hands that record out, and the objects look up their members in it on demand. Objects
 * share ownership of their record, so a value may outlive whatever produced it. A document made
 * from a source asks for its record on the first member call and keeps it afterwards, while each
 * new read of the browser's document starts afresh.
 */
#include "pagemodel/PageObjects.h"

#include "automation/AutomationError.h"
#include "automation/ValueText.h"
#include "harvesting/LinkGathering.h"
#include "pagemodel/PageRecordDecoder.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace anchortrawler::pagemodel {
namespace {

using automation::AutomationError;
using automation::AutomationValue;
using harvesting::Lines;

// The record is shared from the start because the objects made from it become co-owners.
std::shared_ptr<const PageRecord> decode(const std::u16string &json) {
    return std::make_shared<const PageRecord>(decodePageRecord(json));
}

// A source that hands out one record and counts how often it was asked.
struct CountingSource {
    std::shared_ptr<const PageRecord> record;
    // Held by pointer so that the copies captured in the source count into the same number the
    // test reads.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    // Captures copies of both pointers, so the returned source does not depend on this struct
    // staying alive.
    PageRecordSource source() const {
        return [record = record, calls = calls] {
            ++*calls;
            return record;
        };
    }
};

// Tests refer to these entries by index. Link 0 has only an address, and link 1 has an address and
// a separate text. Frame 0 has a document with bare counts and a null body, frame 1 has a null
// document, and frame 2 refuses access.
const std::u16string kPage =
    uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":["http://a/",{"href":"http://b/","text":"B text"}],)"
    uR"("frames":[{"doc":{"body":null,"links":{"count":3},"frames":{"count":0}}},{"doc":null},{"error":"access is denied"}]}})";

// The record must have a top document, since it is dereferenced here without a check. The record
// is passed along with the reference into it so that the reference stays valid.
AutomationValue topDocument(const std::shared_ptr<const PageRecord> &record) {
    return AutomationValue::object(makeDocumentObject(record, *record->top));
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a failed comparison.
// Exceptions of other types are not caught and fail the test by themselves.
std::string errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const AutomationError &error) {
        return error.what();
    }
    return "(no error)";
}

TEST(PageObjectsTest, DocumentMembers) {
    const AutomationValue document = topDocument(decode(kPage));
    EXPECT_EQ(document.get(u"body").get(u"tagName").asText(), u"BODY");
    // Member names match whatever their case, on the document as well as on the body.
    EXPECT_EQ(document.get(u"BODY").get(u"TAGNAME").asText(), u"BODY");
    EXPECT_EQ(document.get(u"links").get(u"Length").asInteger(), 2);
    EXPECT_EQ(document.get(u"Links").get(u"length").asInteger(), 2);
    EXPECT_EQ(document.get(u"frames").get(u"Length").asInteger(), 3);
    EXPECT_EQ(document.get(u"Frames").get(u"length").asInteger(), 3);
    EXPECT_THROW(document.get(u"forms"), AutomationError);
    // A plain property does not take an index; items are reached through the collection's own
    // member.
    EXPECT_THROW(document.call(u"links", {AutomationValue::integer(0)}), AutomationError);
    // A document has no text of its own, unlike a link.
    EXPECT_THROW(automation::valueToText(document), AutomationError);
    EXPECT_THROW(document.get(u"body").get(u"href"), AutomationError);
}

TEST(PageObjectsTest, LinkItems) {
    const AutomationValue links = topDocument(decode(kPage)).get(u"links");
    const AutomationValue first = links.call(u"Item", {AutomationValue::integer(0)});
    const AutomationValue second = links.call(u"item", {AutomationValue::integer(1)});
    EXPECT_EQ(first.get(u"href").asText(), u"http://a/");
    // With no separate text recorded, a link's text is its address.
    EXPECT_EQ(automation::valueToText(first), u"http://a/");
    EXPECT_EQ(second.get(u"HREF").asText(), u"http://b/");
    EXPECT_EQ(automation::valueToText(second), u"B text");
    EXPECT_THROW(first.get(u"tagName"), AutomationError);
}

struct BadItemCase {
    const char *name;
    std::vector<AutomationValue> arguments;
};

void PrintTo(const BadItemCase &c, std::ostream *out) {
    *out << c.name;
}

class BadItemCallTest : public ::testing::TestWithParam<BadItemCase> {};

TEST_P(BadItemCallTest, Fails) {
    const AutomationValue document = topDocument(decode(kPage));
    EXPECT_THROW(document.get(u"links").call(u"Item", GetParam().arguments), AutomationError);
    EXPECT_THROW(document.get(u"frames").call(u"Item", GetParam().arguments), AutomationError);
}

// The same arguments go to two links and to three frames, so 3 is the smallest index past the end
// of both. 1 << 40 would become 0 if it were cut to 32 bits and would then wrongly find an item.
// Text and null are not converted to an index.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadItemCallTest,
    ::testing::Values(BadItemCase{"NoArgument", {}},
                      BadItemCase{"TwoArguments", {AutomationValue::integer(0), AutomationValue::integer(0)}},
                      BadItemCase{"Negative", {AutomationValue::integer(-1)}},
                      BadItemCase{"PastTheEnd", {AutomationValue::integer(3)}},
                      BadItemCase{"FarPastTheEnd", {AutomationValue::integer(std::int64_t(1) << 40)}},
                      BadItemCase{"TextIndex", {AutomationValue::text(u"0")}},
                      BadItemCase{"NullIndex", {AutomationValue::null()}}),
    [](const ::testing::TestParamInfo<BadItemCase> &param) { return std::string(param.param.name); });

TEST(PageObjectsTest, CountsOnlyCollectionHasLengthButNoItems) {
    const AutomationValue frame =
        topDocument(decode(kPage)).get(u"frames").call(u"Item", {AutomationValue::integer(0)});
    const AutomationValue frameDocument = frame.get(u"Document");
    EXPECT_EQ(frameDocument.get(u"links").get(u"Length").asInteger(), 3);
    EXPECT_EQ(frameDocument.get(u"frames").get(u"Length").asInteger(), 0);
    // A record may hold a bare count: the length is 3, yet not even item 0 can be fetched.
    EXPECT_THROW(frameDocument.get(u"links").call(u"Item", {AutomationValue::integer(0)}), AutomationError);
    const AutomationValue body = frameDocument.get(u"body");
    // A null body arrives as an object value holding a null pointer, not as the null kind, so both
    // have to be checked.
    ASSERT_EQ(body.kind(), AutomationValue::Kind::Object);
    EXPECT_EQ(body.asObject(), nullptr);
}

TEST(PageObjectsTest, FrameDocuments) {
    const AutomationValue frames = topDocument(decode(kPage)).get(u"Frames");
    const AutomationValue nullDocument = frames.call(u"Item", {AutomationValue::integer(1)}).get(u"Document");
    ASSERT_EQ(nullDocument.kind(), AutomationValue::Kind::Object);
    EXPECT_EQ(nullDocument.asObject(), nullptr);
    const AutomationValue refused = frames.call(u"Item", {AutomationValue::integer(2)});
    // The frame itself can be fetched; its recorded refusal appears only when its document is
    // asked for.
    EXPECT_EQ(errorOf([&] { refused.get(u"Document"); }), "access is denied");
    EXPECT_THROW(refused.get(u"location"), AutomationError);
}

TEST(PageObjectsTest, RecordedFailuresAreThrownWithTheirText) {
    const auto record = decode(
        uR"({"v":1,"top":{"body":{"error":"body \u0436"},"links":{"error":"links gone"},"frames":{"error":"frames gone"}}})");
    const AutomationValue document = topDocument(record);
    // Recorded messages are UTF-16 and the exception carries UTF-8, so U+0436 becomes the bytes D0
    // B6.
    EXPECT_EQ(errorOf([&] { document.get(u"body"); }), "body \xD0\xB6");
    EXPECT_EQ(errorOf([&] { document.get(u"links"); }), "links gone");
    EXPECT_EQ(errorOf([&] { document.get(u"Frames"); }), "frames gone");
}

TEST(PageObjectsTest, ObjectsKeepTheRecordAlive) {
    AutomationValue link;
    // Watches the record without owning it, so its lifetime can be observed from outside.
    std::weak_ptr<const PageRecord> watch;
    {
        // The inner scope drops the test's own reference. From then on only the link value can
        // keep the record alive.
        auto record = decode(kPage);
        watch = record;
        link = topDocument(record).get(u"links").call(u"item", {AutomationValue::integer(1)});
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(automation::valueToText(link), u"B text");
    // Releases the last owner. A record still alive after this would mean a hidden reference or a
    // cycle.
    link = AutomationValue();
    EXPECT_TRUE(watch.expired());
}

TEST(PageObjectsTest, TopDocumentIsReadOnItsFirstCallAndKept) {
    // Only the record is given; the counter comes from its default initialiser and starts at 0.
    CountingSource counting{decode(kPage)};
    const AutomationValue browser = AutomationValue::object(makeBrowserObject(counting.source()));
    const AutomationValue document = browser.get(u"Document");
    // Getting the document does not ask the source yet; the first member call does.
    EXPECT_EQ(*counting.calls, 0);
    EXPECT_EQ(document.get(u"links").get(u"length").asInteger(), 2);
    EXPECT_EQ(*counting.calls, 1);
    EXPECT_EQ(document.get(u"frames").get(u"length").asInteger(), 3);
    // A second member of the same document value uses the record already held.
    EXPECT_EQ(*counting.calls, 1);
    // Each read of "Document" is a new value that asks again.
    browser.get(u"Document").get(u"body");
    EXPECT_EQ(*counting.calls, 2);
    EXPECT_THROW(browser.get(u"Documents"), AutomationError);
    EXPECT_THROW(browser.call(u"Document", {AutomationValue::integer(0)}), AutomationError);
}

// Guards against link objects being reused: a link value still held must go on showing its own
// link when other items are fetched, and releasing one must not disturb the rest.
TEST(PageObjectsTest, LinkValuesKeptWhileLaterItemsAreAskedForKeepTheirLink) {
    const AutomationValue links = topDocument(decode(kPage)).get(u"links");
    // Not const, because it is released further down while the second link is still held.
    AutomationValue first = links.call(u"item", {AutomationValue::integer(0)});
    const AutomationValue second = links.call(u"item", {AutomationValue::integer(1)});
    EXPECT_EQ(automation::valueToText(links.call(u"item", {AutomationValue::integer(1)})), u"B text");
    EXPECT_EQ(automation::valueToText(first), u"http://a/");
    EXPECT_EQ(first.get(u"href").asText(), u"http://a/");
    EXPECT_EQ(automation::valueToText(second), u"B text");
    // With this value gone its object could be taken up again, so the next lines check both a
    // fresh fetch and the link still held.
    first = AutomationValue();
    EXPECT_EQ(automation::valueToText(links.call(u"item", {AutomationValue::integer(0)})), u"http://a/");
    EXPECT_EQ(links.call(u"item", {AutomationValue::integer(1)}).get(u"href").asText(), u"http://b/");
    EXPECT_EQ(automation::valueToText(second), u"B text");
}

TEST(PageObjectsTest, EveryDocumentReadAsksAgainAndKeptOnesKeepTheirRecord) {
    const auto one = decode(kPage);
    const auto other = decode(uR"({"v":1,"top":{"body":null,"links":["x"],"frames":[]}})");
    auto calls = std::make_shared<int>(0);
    // Even calls return the first record and odd calls the second, so a link count of 2 or 1 tells
    // which record a document received.
    const AutomationValue browser = AutomationValue::object(
        makeBrowserObject([calls, one, other] { return (*calls)++ % 2 == 0 ? one : other; }));
    const AutomationValue kept = browser.get(u"Document");
    // Call 0 binds this document to the first record. The three reads below are calls 1, 2 and 3,
    // giving 1, 2 and 1 links.
    EXPECT_EQ(kept.get(u"links").get(u"length").asInteger(), 2);
    EXPECT_EQ(browser.get(u"Document").get(u"links").get(u"length").asInteger(), 1);
    EXPECT_EQ(browser.get(u"Document").get(u"links").get(u"length").asInteger(), 2);
    EXPECT_EQ(browser.get(u"Document").get(u"Links").get(u"length").asInteger(), 1);
    EXPECT_EQ(*calls, 4);
    // The second record has only one link, so finding "B text" at index 1 proves that the kept
    // document did not change records.
    EXPECT_EQ(automation::valueToText(kept.get(u"links").call(u"item", {AutomationValue::integer(1)})),
              u"B text");
    EXPECT_EQ(kept.get(u"frames").get(u"length").asInteger(), 3);
    EXPECT_EQ(*calls, 4);
}

TEST(PageObjectsTest, TopDocumentOfARecordWithoutDocumentFailsEveryCall) {
    CountingSource counting{decode(uR"({"v":1,"top":null})")};
    const AutomationValue document = AutomationValue::object(makeTopDocument(counting.source()));
    // Only part of the message is pinned, which leaves its wording free to change around that
    // phrase.
    EXPECT_NE(errorOf([&] { document.get(u"body"); }).find("null reference"), std::string::npos);
    EXPECT_NE(errorOf([&] { document.get(u"links"); }).find("null reference"), std::string::npos);
    // A record without a document is kept as well: the second failing call does not ask the source
    // again.
    EXPECT_EQ(*counting.calls, 1);
}

TEST(PageObjectsTest, SourceFailureFailsTheCallAndIsRetried) {
    // Shared by pointer because the source is a copyable callable and its copies have to advance
    // one counter.
    auto calls = std::make_shared<int>(0);
    const auto record = decode(kPage);
    const AutomationValue document = AutomationValue::object(makeTopDocument([calls, record] {
        if ((*calls)++ == 0)
            throw AutomationError("no reply from the renderer");
        return record;
    }));
    EXPECT_EQ(errorOf([&] { document.get(u"body"); }), "no reply from the renderer");
    EXPECT_EQ(document.get(u"body").get(u"tagName").asText(), u"BODY");
    // One failed call and one that succeeded. The failure is not remembered, and the read of the
    // tag name adds no call.
    EXPECT_EQ(*calls, 2);
    const AutomationValue unusable = AutomationValue::object(makeTopDocument(PageRecordSource()));
    // An empty source must surface as an automation error; calling an empty std::function would
    // throw bad_function_call instead.
    EXPECT_THROW(unusable.get(u"body"), AutomationError);
}

// One record with the outcome of two ways of gathering: the page's links alone, and the walk
// through its document and frames. The lines are expected even where a run fails, because those
// gathered before the error stay in the list.
struct EndToEndCase {
    const char *name;
    std::u16string json;
    Lines pageLines;
    bool pageFails;
    Lines frameLines;
    bool framesFail;
};

void PrintTo(const EndToEndCase &c, std::ostream *out) {
    *out << c.name;
}

class EndToEndTest : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEndTest, GatheringOverDecodedRecords) {
    // Both runs use the same source, but the page run starts from the browser object and the walk
    // from a top document.
    const EndToEndCase &c = GetParam();
    CountingSource counting{decode(c.json)};
    const AutomationValue browser = AutomationValue::object(makeBrowserObject(counting.source()));

    Lines pageLines;
    if (c.pageFails)
        EXPECT_THROW(harvesting::gatherPageLinks(browser, pageLines), AutomationError);
    else
        EXPECT_NO_THROW(harvesting::gatherPageLinks(browser, pageLines));
    // Compared after a failure too, so lines lost or added on the way to the error are noticed.
    EXPECT_EQ(pageLines, c.pageLines);

    Lines frameLines;
    const AutomationValue top = AutomationValue::object(makeTopDocument(counting.source()));
    if (c.framesFail)
        EXPECT_THROW(harvesting::GatherDocumentLinks(top, frameLines), AutomationError);
    else
        EXPECT_NO_THROW(harvesting::GatherDocumentLinks(top, frameLines));
    EXPECT_EQ(frameLines, c.frameLines);
}

// The links and frames are JSON texts pasted in unchanged, so they can be arrays or counts. The
// tag is pasted without escaping and must not contain quotes or backslashes.
std::u16string document(const std::u16string &tag, const std::u16string &links,
                        const std::u16string &frames) {
    return uR"({"body":{"tagName":")" + tag + uR"("},"links":)" + links + uR"(,"frames":)" + frames + u"}";
}

// Frames whose "doc" is each of `documents`.
std::u16string framesOf(std::initializer_list<std::u16string> documents) {
    // The opening bracket makes the size 1, so the first entry gets no comma and later ones do.
    // Two documents A and B give [{"doc":A},{"doc":B}].
    std::u16string out = u"[";
    for (const std::u16string &d : documents)
        out += (out.size() > 1 ? u",{\"doc\":" : u"{\"doc\":") + d + u"}";
    return out + u"]";
}

// A JSON string's content of `count` escaped Cyrillic letters.
std::u16string escaped(std::size_t count) {
    // Each letter takes six units of JSON and decodes to one, so 200000 letters make 1200000 units
    // of input.
    std::u16string out;
    for (std::size_t i = 0; i < count; ++i)
        out += uR"(\u0436)";
    return out;
}

// Takes a document's JSON or the word null, for a page that has no document.
std::u16string page(const std::u16string &top) {
    return uR"({"v":1,"top":)" + top + u"}";
}

// The page run collects link texts and the walk collects addresses, hence "C" against "c". The
// walk takes a document's own links only under the tag "BODY" in capitals; otherwise it goes
// straight to the frames, so "own" is missing from its lines. Frames are walked depth first: top,
// A, A1, A2, B. A refused or null frame ends the walk before B but keeps "top". A null body fails
// the walk alone. Bare counts fail when items are needed, yet a count of 0 needs none and passes.
INSTANTIATE_TEST_SUITE_P(
    Records, EndToEndTest,
    ::testing::Values(
        EndToEndCase{"PlainPage",
                     page(document(u"BODY", uR"(["a","b",{"href":"c","text":"C"}])", u"[]")),
                     {u"a", u"b", u"C"},
                     false,
                     {u"a", u"b", u"c"},
                     false},
        EndToEndCase{"NoDocument", page(u"null"), {}, true, {}, true},
        EndToEndCase{
            "LowerCaseBody",
            page(document(u"body", uR"(["own"])", framesOf({document(u"BODY", uR"(["f"])", u"[]")}))),
            {u"own"},
            false,
            {u"f"},
            false},
        EndToEndCase{"Frameset",
                     page(document(u"FRAMESET", u"[]",
                                   framesOf({document(u"BODY", uR"(["a1","a2"])", u"[]"),
                                             document(u"BODY", uR"(["b1"])", u"[]")}))),
                     {},
                     false,
                     {u"a1", u"a2", u"b1"},
                     false},
        EndToEndCase{"NestedOrder",
                     page(document(u"BODY", uR"(["top"])",
                                   framesOf({document(u"BODY", uR"(["A"])",
                                                      framesOf({document(u"BODY", uR"(["A1"])", u"[]"),
                                                                document(u"BODY", uR"(["A2"])", u"[]")})),
                                             document(u"BODY", uR"(["B"])", u"[]")}))),
                     {u"top"},
                     false,
                     {u"top", u"A", u"A1", u"A2", u"B"},
                     false},
        EndToEndCase{"RefusedFrameEndsTheWalk",
                     page(document(u"BODY", uR"(["top"])",
                                   uR"([{"error":"cross-origin"},{"doc":)" +
                                       document(u"BODY", uR"(["B"])", u"[]") + u"}]")),
                     {u"top"},
                     false,
                     {u"top"},
                     true},
        EndToEndCase{
            "NullFrameDocumentEndsTheWalk",
            page(document(u"BODY", uR"(["top"])",
                          uR"([{"doc":null},{"doc":)" + document(u"BODY", uR"(["B"])", u"[]") + u"}]")),
            {u"top"},
            false,
            {u"top"},
            true},
        EndToEndCase{
            "NullBody", page(uR"({"body":null,"links":["x"],"frames":[]})"), {u"x"}, false, {}, true},
        EndToEndCase{"CountsOnlyRecord",
                     page(uR"({"body":null,"links":{"count":2},"frames":{"count":1}})"),
                     {},
                     true,
                     {},
                     true},
        EndToEndCase{"EscapedNonAsciiAndEmptyLinks",
                     page(document(u"BODY",
                                   uR"(["http://a/\u0436","http://b/ж","","q\"\\x\ud800",)"
                                   uR"({"href":"h\u00e9","text":"t\u00e9"},{"href":"","text":""}])",
                                   u"[]")),
                     {u"http://a/ж", u"http://b/ж", u"", u"q\"\\x\xD800", u"t\u00e9", u""},
                     false,
                     {u"http://a/ж", u"http://b/ж", u"", u"q\"\\x\xD800", u"h\u00e9", u""},
                     false},
        EndToEndCase{
            "HugeLinks",
            page(document(u"BODY",
                          u"[\"" + std::u16string(1 << 20, u'x') + u"\",\"" + escaped(200000) + u"\",\"y\"]",
                          u"[]")),
            {std::u16string(1 << 20, u'x'), std::u16string(200000, u'ж'), u"y"},
            false,
            {std::u16string(1 << 20, u'x'), std::u16string(200000, u'ж'), u"y"},
            false},
        EndToEndCase{"EmptyCountsOnlyRecord",
                     page(uR"({"body":{"tagName":"BODY"},"links":{"count":0},"frames":{"count":0}})"),
                     {},
                     false,
                     {},
                     false}),
    [](const ::testing::TestParamInfo<EndToEndCase> &param) { return std::string(param.param.name); });

TEST(PageObjectsTest, CaptionsFromACountsOnlyRecord) {
    // Captions need only the lengths of the collections, so a record of bare counts is enough,
    // even with a null body.
    CountingSource counting{
        decode(uR"({"v":1,"top":{"body":null,"links":{"count":42},"frames":{"count":3}}})")};
    const harvesting::NavigationCaptions captions =
        harvesting::readNavigationCaptions(AutomationValue::object(makeBrowserObject(counting.source())));
    EXPECT_EQ(captions.getLinks, u"Получить ссылки (42)");
    EXPECT_EQ(captions.getFrameLinks, u"Получить ссылки (42) со страницы с фреймами (3)");
    EXPECT_EQ(*counting.calls, 3); // one per "Document" read; the bridge may answer from one fetch

    // Here the browser does have a document, but each member call on it fails for lack of a top
    // document. Both captions stay empty and no error leaves the function.
    CountingSource empty{decode(uR"({"v":1,"top":null})")};
    const harvesting::NavigationCaptions none =
        harvesting::readNavigationCaptions(AutomationValue::object(makeBrowserObject(empty.source())));
    EXPECT_FALSE(none.getLinks.has_value());
    EXPECT_FALSE(none.getFrameLinks.has_value());
}

TEST(PageObjectsTest, HundredThousandLinksEndToEnd) {
    // Large enough for a cost that grows with the square of the number of links to show in the
    // running time.
    constexpr int kLinks = 100000;
    std::u16string json = uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":[)";
    for (int i = 0; i < kLinks; ++i) {
        const std::string number = std::to_string(i);
        // The digits are plain ASCII, so widening them one by one gives valid UTF-16. Every entry
        // but the first brings its own comma.
        json += (i ? u",\"https://example.org/" : u"\"https://example.org/") +
                std::u16string(number.begin(), number.end()) + u"\"";
    }
    json += uR"(],"frames":[]}})";
    CountingSource counting{decode(json)};
    Lines lines;
    harvesting::gatherPageLinks(AutomationValue::object(makeBrowserObject(counting.source())), lines);
    // Stops the test on a wrong size, so that front and back are not called on an empty list.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLinks));
    EXPECT_EQ(lines.front(), u"https://example.org/0");
    EXPECT_EQ(lines.back(), u"https://example.org/99999");
    Lines walked;
    harvesting::GatherDocumentLinks(AutomationValue::object(makeTopDocument(counting.source())), walked);
    // These links have no separate text, so text and address agree. With a BODY tag and no frames,
    // both ways of gathering must give the same lines.
    EXPECT_EQ(walked, lines);
}

} // namespace
} // namespace anchortrawler::pagemodel
