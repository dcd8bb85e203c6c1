#include "pagemodel/PageRecordDecoder.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace anchortrawler::pagemodel {
namespace {

// A complete document with nothing in it. Dropping body or frames would make it malformed, as
// DocumentLacksBody and DocumentLacksFrames show. The Frames row also splices this text into a
// frame's doc member.
const std::u16string kEmptyDocument = uR"({"body":{"tagName":"BODY"},"links":[],"frames":[]})";

// Pastes top in as raw JSON, without quoting or checking it, so malformed documents can be passed
// too. For example, page(u"null") gives {"v":1,"top":null}.
std::u16string page(const std::u16string &top) {
    return u"{\"v\":1,\"top\":" + top + u"}";
}

// std::get throws when the links came as a count or a failure, so the wrong form can't pass for an
// empty list. The reference points into document, which must outlive it; framesOf works the same
// way.
const std::vector<LinkRecord> &linksOf(const DocumentRecord &document) {
    return std::get<std::vector<LinkRecord>>(document.links.content);
}

const std::vector<FrameRecord> &framesOf(const DocumentRecord &document) {
    return std::get<std::vector<FrameRecord>>(document.frames.content);
}

struct ValidCase {
    const char *name;
    std::u16string json;
    std::function<void(const PageRecord &)> check;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// ValidCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ValidCase &c, std::ostream *out) {
    *out << c.name;
}

class ValidRecordTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidRecordTest, Decodes) {
    const ValidCase &c = GetParam();
    PageRecord record;
    ASSERT_NO_THROW(record = decodePageRecord(c.json));
    c.check(record);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ValidRecordTest,
    ::testing::Values(
        ValidCase{"NoDocument", uR"({"v":1,"top":null})",
                  [](const PageRecord &r) { EXPECT_EQ(r.top, nullptr); }},
        ValidCase{"MembersInAnyOrderWithSpace", u" \r\n{ \"top\" : null ,\t\"v\" : 1 }\n ",
                  [](const PageRecord &r) { EXPECT_EQ(r.top, nullptr); }},
        ValidCase{"EmptyDocument", page(kEmptyDocument),
                  [](const PageRecord &r) {
                      ASSERT_NE(r.top, nullptr);
                      EXPECT_EQ(std::get<ElementRecord>(r.top->body).tagName, u"BODY");
                      EXPECT_TRUE(linksOf(*r.top).empty());
                      EXPECT_TRUE(framesOf(*r.top).empty());
                  }},
        ValidCase{
            "LinksBothForms",
            page(
                uR"({"body":{"tagName":"body"},"links":["http://a/",{"href":"http://b/","text":"B"},""],"frames":[]})"),
            [](const PageRecord &r) {
                const auto &links = linksOf(*r.top);
                ASSERT_EQ(links.size(), 3u);
                EXPECT_EQ(links[0].href, u"http://a/");
                EXPECT_FALSE(links[0].defaultText.has_value());
                EXPECT_EQ(links[1].href, u"http://b/");
                EXPECT_EQ(links[1].defaultText, u"B");
                EXPECT_EQ(links[2].href, u"");
            }},
        ValidCase{"NullBodyAndFailures",
                  page(uR"({"body":null,"links":{"error":"no links"},"frames":{"error":"no frames"}})"),
                  [](const PageRecord &r) {
                      EXPECT_TRUE(std::holds_alternative<std::monostate>(r.top->body));
                      EXPECT_EQ(std::get<ReadFailure>(r.top->links.content).message, u"no links");
                      EXPECT_EQ(std::get<ReadFailure>(r.top->frames.content).message, u"no frames");
                  }},
        ValidCase{
            "BodyFailure", page(uR"({"body":{"error":"denied"},"links":[],"frames":[]})"),
            [](const PageRecord &r) { EXPECT_EQ(std::get<ReadFailure>(r.top->body).message, u"denied"); }},
        ValidCase{
            "CountsOnly",
            page(uR"({"body":{"tagName":"BODY"},"links":{"count":42},"frames":{"count":9007199254740992}})"),
            [](const PageRecord &r) {
                EXPECT_EQ(std::get<std::int64_t>(r.top->links.content), 42);
                EXPECT_EQ(std::get<std::int64_t>(r.top->frames.content), 9007199254740992);
            }},
        ValidCase{"ZeroCount", page(uR"({"body":null,"links":{"count":0},"frames":{"count":0}})"),
                  [](const PageRecord &r) { EXPECT_EQ(std::get<std::int64_t>(r.top->links.content), 0); }},
        ValidCase{
            "Frames",
            page(
                uR"({"body":{"tagName":"FRAMESET"},"links":[],"frames":[{"doc":null},{"error":"refused"},{"doc":)" +
                kEmptyDocument + u"}]}"),
            [](const PageRecord &r) {
                const auto &frames = framesOf(*r.top);
                ASSERT_EQ(frames.size(), 3u);
                EXPECT_TRUE(std::holds_alternative<std::monostate>(frames[0].document));
                EXPECT_EQ(std::get<ReadFailure>(frames[1].document).message, u"refused");
                EXPECT_NE(std::get<std::unique_ptr<DocumentRecord>>(frames[2].document), nullptr);
            }},
        ValidCase{
            "UnknownMembersIgnored",
            uR"({"x":[1,-2.5e+3,true,false,null,{"y":"z"}],"v":1,"top":{"body":{"tagName":"BODY","id":7},"links":[{"href":"h","text":"t","rel":null}],"frames":{"count":0,"why":[]},"extra":{}},"more":"\u0041"})",
            [](const PageRecord &r) {
                EXPECT_EQ(linksOf(*r.top).at(0).href, u"h");
                EXPECT_EQ(std::get<std::int64_t>(r.top->frames.content), 0);
            }},
        ValidCase{
            "Escapes",
            page(
                uR"({"body":{"tagName":"B\u004FDY"},"links":["a\"b\\c\/d\b\f\n\r\t","\u0436\uD83D\uDE00"],"frames":[]})"),
            [](const PageRecord &r) {
                EXPECT_EQ(std::get<ElementRecord>(r.top->body).tagName, u"BODY");
                EXPECT_EQ(linksOf(*r.top).at(0).href, u"a\"b\\c/d\b\f\n\r\t");
                EXPECT_EQ(linksOf(*r.top).at(1).href, u"\u0436\U0001F600");
            }},
        ValidCase{
            "LinkDetails",
            page(
                uR"({"body":null,"links":["h1",{"href":"h2","text":"t"}],"details":[["Hello world","a","nofollow",)"
                uR"("T",null,false],["\n","area","","","name.txt",true]],"frames":[]})"),
            [](const PageRecord &r) {
                ASSERT_EQ(r.top->details.size(), 2u);
                const LinkDetailsRecord &first = r.top->details[0];
                EXPECT_EQ(first.text, u"Hello world");
                EXPECT_EQ(first.tag, u"a");
                EXPECT_EQ(first.rel, u"nofollow");
                EXPECT_EQ(first.title, u"T");
                EXPECT_FALSE(first.download.has_value());
                EXPECT_FALSE(first.inShadowTree);
                const LinkDetailsRecord &second = r.top->details[1];
                EXPECT_EQ(second.text, u"\n");
                EXPECT_EQ(second.tag, u"area");
                EXPECT_EQ(second.download, u"name.txt");
                EXPECT_TRUE(second.inShadowTree);
            }},
        ValidCase{
            "MediaDetailsAmongTheLinks",
            page(
                uR"({"body":null,"links":["l","m1","m2"],"details":[["t","a","","",null,false],)"
                uR"({"tag":"img","attribute":"srcset","descriptor":"2x","alt":"A ж","shadow":true},)"
                uR"({"tag":"video","attribute":"poster","descriptor":null,"alt":null,"shadow":false,"x":1}],)"
                uR"("frames":[]})"),
            [](const PageRecord &r) {
                ASSERT_EQ(r.top->details.size(), 3u);
                EXPECT_TRUE(r.top->details[0].attribute.empty());
                const LinkDetailsRecord &image = r.top->details[1];
                EXPECT_EQ(image.tag, u"img");
                EXPECT_EQ(image.attribute, u"srcset");
                EXPECT_EQ(image.descriptor, u"2x");
                EXPECT_EQ(image.alt, u"A \u0436");
                EXPECT_TRUE(image.inShadowTree);
                const LinkDetailsRecord &poster = r.top->details[2];
                EXPECT_EQ(poster.attribute, u"poster");
                EXPECT_FALSE(poster.descriptor.has_value());
                EXPECT_FALSE(poster.alt.has_value());
                EXPECT_FALSE(poster.inShadowTree);
            }},
        ValidCase{"NoDetailsWithoutTheMember", page(kEmptyDocument),
                  [](const PageRecord &r) { EXPECT_TRUE(r.top->details.empty()); }},
        ValidCase{"EscapedMemberNames", uR"({"\u0076":1,"t\u006fp":null})",
                  [](const PageRecord &r) { EXPECT_EQ(r.top, nullptr); }},
        ValidCase{"RawNonAsciiText",
                  page(u"{\"body\":null,\"links\":[\"http://"
                       u"\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/\u00e9\"],\"frames\":[]}"),
                  [](const PageRecord &r) {
                      EXPECT_EQ(linksOf(*r.top).at(0).href,
                                u"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/\u00e9");
                  }}),
    [](const ::testing::TestParamInfo<ValidCase> &param) { return std::string(param.param.name); });

struct MalformedCase {
    const char *name;
    std::u16string json;
};

void PrintTo(const MalformedCase &c, std::ostream *out) {
    *out << c.name;
}

class MalformedRecordTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRecordTest, IsRefused) {
    // Expects PageRecordError itself, so a std::out_of_range leaking from the decoder would fail
    // the row just as a missing throw does.
    EXPECT_THROW(decodePageRecord(GetParam().json), PageRecordError);
}

INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecordTest,
    ::testing::Values(
        MalformedCase{"EmptyInput", u""}, MalformedCase{"SpaceOnly", u"  \n"},
        MalformedCase{"NotAnObject", u"[]"}, MalformedCase{"Null", u"null"},
        MalformedCase{"MissingVersion", uR"({"top":null})"}, MalformedCase{"MissingTop", uR"({"v":1})"},
        MalformedCase{"OtherVersion", uR"({"v":2,"top":null})"},
        MalformedCase{"VersionAsText", uR"({"v":"1","top":null})"},
        MalformedCase{"DuplicateTop", uR"({"v":1,"top":null,"top":null})"},
        MalformedCase{"TrailingText", uR"({"v":1,"top":null} x)"},
        MalformedCase{"TwoRecords", uR"({"v":1,"top":null}{"v":1,"top":null})"},
        MalformedCase{"TrailingComma", uR"({"v":1,"top":null,})"},
        MalformedCase{"Truncated", uR"({"v":1,"top":nu)"},
        MalformedCase{"UnclosedObject", uR"({"v":1,"top":null)"},
        MalformedCase{"MissingColon", uR"({"v" 1,"top":null})"},
        MalformedCase{"SingleQuotes", uR"({'v':1,"top":null})"},
        MalformedCase{"BareName", uR"({v:1,"top":null})"},
        MalformedCase{"TopIsNumber", uR"({"v":1,"top":3})"},
        MalformedCase{"TopIsArray", uR"({"v":1,"top":[]})"},
        MalformedCase{"DocumentLacksFrames", page(uR"({"body":null,"links":[]})")},
        MalformedCase{"DocumentLacksBody", page(uR"({"links":[],"frames":[]})")},
        MalformedCase{"BodyIsText", page(uR"({"body":"BODY","links":[],"frames":[]})")},
        MalformedCase{"BodyEmptyObject", page(uR"({"body":{},"links":[],"frames":[]})")},
        MalformedCase{"BodyTagAndError",
                      page(uR"({"body":{"tagName":"BODY","error":"x"},"links":[],"frames":[]})")},
        MalformedCase{"TagNameNotText", page(uR"({"body":{"tagName":5},"links":[],"frames":[]})")},
        MalformedCase{"LinkIsNumber", page(uR"({"body":null,"links":[1],"frames":[]})")},
        MalformedCase{"LinkIsNull", page(uR"({"body":null,"links":[null],"frames":[]})")},
        MalformedCase{"LinkLacksText", page(uR"({"body":null,"links":[{"href":"a"}],"frames":[]})")},
        MalformedCase{"LinksIsText", page(uR"({"body":null,"links":"a","frames":[]})")},
        MalformedCase{"LinksCountAndError",
                      page(uR"({"body":null,"links":{"count":1,"error":"x"},"frames":[]})")},
        MalformedCase{"CountFraction", page(uR"({"body":null,"links":{"count":1.5},"frames":[]})")},
        MalformedCase{"CountWholeFraction", page(uR"({"body":null,"links":{"count":1.0},"frames":[]})")},
        MalformedCase{"CountExponent", page(uR"({"body":null,"links":{"count":1e3},"frames":[]})")},
        MalformedCase{"CountNegative", page(uR"({"body":null,"links":{"count":-1},"frames":[]})")},
        MalformedCase{"CountNegativeZero", page(uR"({"body":null,"links":{"count":-0},"frames":[]})")},
        MalformedCase{"CountLeadingZero", page(uR"({"body":null,"links":{"count":01},"frames":[]})")},
        MalformedCase{"CountAbove2To53",
                      page(uR"({"body":null,"links":{"count":9007199254740993},"frames":[]})")},
        MalformedCase{"CountHuge",
                      page(uR"({"body":null,"links":{"count":99999999999999999999999},"frames":[]})")},
        MalformedCase{"CountAsText", page(uR"({"body":null,"links":{"count":"3"},"frames":[]})")},
        MalformedCase{
            "DetailsFewerThanLinks",
            page(uR"({"body":null,"links":["a","b"],"details":[["","a","","",null,false]],"frames":[]})")},
        MalformedCase{
            "DetailsWithoutFullLinks",
            page(uR"({"body":null,"links":{"count":1},"details":[["","a","","",null,false]],"frames":[]})")},
        MalformedCase{"DetailsCutShort",
                      page(uR"({"body":null,"links":["a"],"details":[["","a","",""]],"frames":[]})")},
        MalformedCase{
            "DetailsRunOn",
            page(uR"({"body":null,"links":["a"],"details":[["","a","","",null,false,1]],"frames":[]})")},
        MalformedCase{"DetailsShadowNotBoolean",
                      page(uR"({"body":null,"links":["a"],"details":[["","a","","",null,0]],"frames":[]})")},
        MalformedCase{
            "MediaDetailsLackAttribute",
            page(uR"({"body":null,"links":["a"],"details":[{"tag":"img","shadow":false}],"frames":[]})")},
        MalformedCase{
            "MediaDetailsEmptyAttribute",
            page(
                uR"({"body":null,"links":["a"],"details":[{"tag":"img","attribute":"","shadow":false}],"frames":[]})")},
        MalformedCase{
            "MediaDetailsShadowNotBoolean",
            page(
                uR"({"body":null,"links":["a"],"details":[{"tag":"img","attribute":"src","shadow":1}],"frames":[]})")},
        MalformedCase{"DetailsTwice",
                      page(uR"({"body":null,"links":[],"details":[],"details":[],"frames":[]})")},
        MalformedCase{"FrameEmptyObject", page(uR"({"body":null,"links":[],"frames":[{}]})")},
        MalformedCase{"FrameDocIsText", page(uR"({"body":null,"links":[],"frames":[{"doc":"x"}]})")},
        MalformedCase{"FrameIsNull", page(uR"({"body":null,"links":[],"frames":[null]})")},
        MalformedCase{"ControlCharacterInString",
                      page(u"{\"body\":null,\"links\":[\"a\nb\"],\"frames\":[]}")},
        MalformedCase{"UnterminatedString", page(uR"({"body":null,"links":["abc)")},
        MalformedCase{"BadEscape", page(uR"({"body":null,"links":["\x41"],"frames":[]})")},
        MalformedCase{"ShortUnicodeEscape", page(uR"({"body":null,"links":["\u12"],"frames":[]})")},
        MalformedCase{"NonHexUnicodeEscape", page(uR"({"body":null,"links":["\u12G4"],"frames":[]})")},
        MalformedCase{"BackslashAtEnd", u"{\"v\":1,\"top\":null,\"x\":\"\\"},
        MalformedCase{"BadLiteral", uR"({"v":1,"top":nul,"x":1})"},
        MalformedCase{"UnknownTrue", uR"({"v":1,"top":null,"x":tru})"},
        MalformedCase{"BadNumberInUnknown", uR"({"v":1,"top":null,"x":-})"},
        MalformedCase{"BadFractionInUnknown", uR"({"v":1,"top":null,"x":1.})"},
        MalformedCase{"BadExponentInUnknown", uR"({"v":1,"top":null,"x":1e})"},
        MalformedCase{"PlusNumberInUnknown", uR"({"v":1,"top":null,"x":+1})"},
        MalformedCase{"NaNInUnknown", uR"({"v":1,"top":null,"x":NaN})"},
        MalformedCase{"UnclosedArrayInUnknown", uR"({"v":1,"top":null,"x":[1,2})"},
        MalformedCase{"ByteOrderMark", u"\uFEFF{\"v\":1,\"top\":null}"},
        MalformedCase{"NulOutsideString", std::u16string(u"{\"v\":1,\"top\":null}\0", 19)}),
    [](const ::testing::TestParamInfo<MalformedCase> &param) { return std::string(param.param.name); });

TEST(PageRecordDecoderTest, EscapesKeepLoneSurrogatesAndNul) {
    const PageRecord record = decodePageRecord(page(
        uR"({"body":{"tagName":"\u0000"},"links":["\uD800","\uDC00x","a\u0000b","\uDFFF\uD800"],"frames":[]})"));
    // Built from a count because the literal u"\0" would convert to an empty string and lose the
    // NUL under test.
    EXPECT_EQ(std::get<ElementRecord>(record.top->body).tagName, std::u16string(1, u'\0'));
    const auto &links = linksOf(*record.top);
    EXPECT_EQ(links.at(0).href, std::u16string(1, char16_t(0xD800)));
    EXPECT_EQ(links.at(1).href, (std::u16string{char16_t(0xDC00), u'x'}));
    EXPECT_EQ(links.at(2).href, std::u16string(u"a\0b", 3));
    EXPECT_EQ(links.at(3).href, (std::u16string{char16_t(0xDFFF), char16_t(0xD800)}));
}

TEST(PageRecordDecoderTest, RawLoneSurrogatesArriveUnchanged) {
    // The question mark occurs once in this text, so the next line finds the link's character and
    // overwrites it with a surrogate that a literal can't hold.
    std::u16string json = page(uR"({"body":null,"links":["?"],"frames":[]})");
    json[json.find(u'?')] = char16_t(0xDBFF);
    const PageRecord record = decodePageRecord(json);
    EXPECT_EQ(linksOf(*record.top).at(0).href, std::u16string(1, char16_t(0xDBFF)));
}

// {"v":1,"top":null,"x":[[...]]} with `levels` JSON containers in all, the record's own included.
std::u16string nestedArrays(int levels) {
    // The record's object is the first level, so levels - 1 arrays follow: nestedArrays(3) puts
    // [[]] in x. levels must be at least 1, since a negative count would turn into a huge
    // std::size_t.
    return uR"({"v":1,"top":null,"x":)" + std::u16string(static_cast<std::size_t>(levels - 1), u'[') +
           std::u16string(static_cast<std::size_t>(levels - 1), u']') + u"}";
}

TEST(PageRecordDecoderTest, NestingUpToTheCapIsAccepted) {
    // The cap itself passes and one more level fails, which catches an off-by-one in the counting.
    // The arrays sit in the unknown member x, so levels must be counted while skipping a value
    // too.
    EXPECT_NO_THROW(decodePageRecord(nestedArrays(kMaxRecordNesting)));
    EXPECT_THROW(decodePageRecord(nestedArrays(kMaxRecordNesting + 1)), PageRecordError);
    // Far beyond the cap: refused without recursing into it.
    EXPECT_THROW(decodePageRecord(nestedArrays(200000)), PageRecordError);
}

// Nests depth documents, with a null doc in the innermost frame. One level keeps three containers
// open around the next: the document object, its frames array and the frame object.
std::u16string nestedFrames(int depth) {
    std::u16string open;
    std::u16string close;
    for (int i = 0; i < depth; ++i) {
        open += uR"({"body":{"tagName":"BODY"},"links":["l"],"frames":[{"doc":)";
        close += u"}]}";
    }
    return page(open + u"null" + close);
}

TEST(PageRecordDecoderTest, DeepFramesWithinTheCapDecodeAndDeeperAreRefused) {
    // 300 documents need 1 + 3 * 300 = 901 open containers and 400 need 1201, so the depths here
    // fit a kMaxRecordNesting from 901 to 1200. A cap outside that range needs new depths.
    const PageRecord record = decodePageRecord(nestedFrames(300));
    int depth = 0;
    // Follows the single frame of each document downwards. The innermost frame holds
    // std::monostate, so get_if returns null and the loop ends with the number of documents in
    // depth.
    for (const DocumentRecord *document = record.top.get(); document;) {
        ++depth;
        const auto &next = framesOf(*document).at(0).document;
        const auto *child = std::get_if<std::unique_ptr<DocumentRecord>>(&next);
        document = child ? child->get() : nullptr;
    }
    EXPECT_EQ(depth, 300);
    EXPECT_THROW(decodePageRecord(nestedFrames(400)), PageRecordError);
}

// Mixes both link forms at size: indices divisible by 10 become objects with a text, 10,000 of
// them, and the other 90,000 are bare strings.
TEST(PageRecordDecoderTest, HundredThousandLinksRoundTrip) {
    constexpr int kLinks = 100000;
    std::u16string json = uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":[)";
    auto href = [](int i) {
        const std::string number = std::to_string(i);
        return u"https://example.org/page/\u0436" + std::u16string(number.begin(), number.end());
    };
    for (int i = 0; i < kLinks; ++i) {
        if (i)
            json += u',';
        if (i % 10 == 0)
            json += u"{\"href\":\"" + href(i) + u"\",\"text\":\"t" + href(i) + u"\"}";
        else
            json += u'"' + href(i) + u'"';
    }
    json += uR"(],"frames":{"count":0}}})";
    const PageRecord record = decodePageRecord(json);
    const auto &links = linksOf(*record.top);
    ASSERT_EQ(links.size(), static_cast<std::size_t>(kLinks));
    // Samples both forms: 0 and 10 are objects, while 1, 9, 54321 and the last index, 99999, are
    // bare strings.
    for (int i : {0, 1, 9, 10, 54321, kLinks - 1}) {
        EXPECT_EQ(links[static_cast<std::size_t>(i)].href, href(i));
        EXPECT_EQ(links[static_cast<std::size_t>(i)].defaultText.has_value(), i % 10 == 0);
    }
}

// The links are views into the reply (or, written with escapes, into the record's own strings): the
// record must keep both, wherever it is moved, after everyone else has let the reply go.
TEST(PageRecordDecoderTest, LinksOutliveTheCallersHoldOnTheReply) {
    PageRecord record;
    {
        auto reply = std::make_shared<std::u16string>(page(
            uR"({"body":null,"links":["http://a/","b\u0041c",{"href":"h\/","text":"t\"x"},"short"],"frames":[]})"));
        // The view must be taken before std::move(reply) empties the pointer. Moving the
        // shared_ptr leaves the string where it is on the heap, so json stays valid while the
        // record holds its share.
        const std::u16string_view json(*reply);
        record = decodePageRecord(json, std::move(reply));
    }
    // Moves the record a second time, after the move assignment above. The test no longer holds
    // the reply, so the reads below depend on what the record keeps alive.
    const auto shared = std::make_shared<const PageRecord>(std::move(record));
    const auto &links = linksOf(*shared->top);
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(std::u16string(links[0].href), u"http://a/");
    // A text this short may be stored inside the std::u16string object itself. A view of it then
    // holds only while that object keeps its address, so moving the record must not relocate it.
    EXPECT_EQ(std::u16string(links[1].href), u"bAc");
    EXPECT_EQ(std::u16string(links[2].href), u"h/");
    ASSERT_TRUE(links[2].defaultText.has_value());
    EXPECT_EQ(std::u16string(*links[2].defaultText), u"t\"x");
    EXPECT_EQ(std::u16string(links[3].href), u"short");
}

// A big reply decoded before a small one leaves nothing of itself in the small one's record.
TEST(PageRecordDecoderTest, ASmallReplyAfterABigOneGivesOnlyItsOwnLinks) {
    std::u16string big = uR"({"v":1,"top":{"body":null,"links":[)";
    for (int i = 0; i < 5000; ++i)
        big += (i ? u",\"" : u"\"") + std::u16string(u"http://big.example/\u00e9") + u'"';
    big += uR"(],"frames":[]}})";
    const PageRecord first = decodePageRecord(big);
    ASSERT_EQ(linksOf(*first.top).size(), 5000u);
    const PageRecord second = decodePageRecord(page(uR"({"body":null,"links":["x","y\u0041"],"frames":[]})"));
    const auto &links = linksOf(*second.top);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(std::u16string(links[0].href), u"x");
    EXPECT_EQ(std::u16string(links[1].href), u"yA");
    EXPECT_EQ(second.decodedTexts.size(), 1u);
}

TEST(PageRecordDecoderTest, ErrorNamesTheOffset) {
    try {
        decodePageRecord(uR"({"v":1,"top":?})");
        FAIL() << "no error";
    } catch (const PageRecordError &error) {
        // Offsets count from 0: the comma is at 6, the opening quote of top at 7, its colon at 12
        // and the question mark at 13.
        EXPECT_NE(std::string(error.what()).find("offset 13"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace anchortrawler::pagemodel
