/*
 * Drives runPageLinkGathering and runFrameLinkGathering with a fake host and a fake page, and
 * checks what reaches the list and what becomes of the caller's pageLoaded flag. Expectations
 * common to both are written once, parameterized by Run and sent through runGathering. The host
 * must be filled before the run, because it only hands out stored values. A Null link entry ends
 * the gathering quietly and clears the flag, whereas a failed header, list append or document read
 * reaches the caller and leaves it set.
 */
#include "harvesting/GatheringRun.h"

#include "FakeDocumentModel.h"
#include "FakeHost.h"
#include "automation/AutomationError.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace anchortrawler::harvesting::testing {
namespace {

enum class Run { Page, Frames };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Run.
void PrintTo(Run run, std::ostream *out) {
    *out << (run == Run::Page ? "Page" : "Frames");
}

void runGathering(Run run, bool &pageLoaded, FakeHost &host) {
    if (run == Run::Page)
        runPageLinkGathering(pageLoaded, host);
    else
        runFrameLinkGathering(pageLoaded, host);
}

// Both runs see the same page: through the browser object and as the browser's Document.
void showPage(FakeHost &host, FakeDocumentModel &model, AutomationValue document) {
    host.document = document;
    host.browser = model.browser(document);
}

class GatheringRunTest : public ::testing::TestWithParam<Run> {};

TEST_P(GatheringRunTest, WithoutLoadedPageShowsTheMessageOnly) {
    FakeHost host;
    FakeDocumentModel model;
    showPage(host, model, model.document("top").links({model.link("a", u"x")}));
    bool pageLoaded = false;
    runGathering(GetParam(), pageLoaded, host);
    EXPECT_EQ(host.messagesShown, 1);
    EXPECT_TRUE(host.batches.empty());
    EXPECT_FALSE(pageLoaded);
    // The model logs each late-bound call, so an empty log shows that the run stopped at the flag
    // without touching the page.
    EXPECT_TRUE(model.calls().empty());
}

TEST_P(GatheringRunTest, AppendsHeaderThenLinksAndClearsTheFlag) {
    FakeHost host;
    FakeDocumentModel model;
    showPage(host, model, model.document("top").links({model.link("a", u"x"), model.link("b", u"y")}));
    bool pageLoaded = true;
    runGathering(GetParam(), pageLoaded, host);
    EXPECT_EQ(host.messagesShown, 0);
    // ASSERT rather than EXPECT, because the checks below index both batches and would read out of
    // range if fewer had arrived.
    ASSERT_EQ(host.batches.size(), 2u); // the header right away, the links in one batch
    EXPECT_EQ(host.batches[0], Lines{u"HEADER"});
    EXPECT_EQ(host.batches[1], (Lines{u"x", u"y"}));
    EXPECT_FALSE(pageLoaded);

    // The run consumed the loaded state: a second click only shows the message.
    runGathering(GetParam(), pageLoaded, host);
    EXPECT_EQ(host.messagesShown, 1);
    EXPECT_EQ(host.batches.size(), 2u);
}

TEST_P(GatheringRunTest, FailureKeepsEarlierLinksAndClearsTheFlag) {
    FakeHost host;
    FakeDocumentModel model;
    showPage(
        host, model,
        model.document("top").links({model.link("a", u"x"), AutomationValue::null(), model.link("c", u"z")}));
    bool pageLoaded = true;
    runGathering(GetParam(), pageLoaded, host);
    // The page run fails converting the Null entry itself, the walk on reading its "href".
    EXPECT_EQ(host.list(), (Lines{u"HEADER", u"x"}));
    // The link found before the failure still arrives as a batch of its own after the header.
    EXPECT_EQ(host.batches.size(), 2u);
    EXPECT_FALSE(pageLoaded);
}

TEST_P(GatheringRunTest, NullDocumentGivesTheHeaderAlone) {
    FakeHost host;
    FakeDocumentModel model;
    // An object value with a null pointer, which is not the same as the empty value in
    // EmptyDocumentGivesTheHeaderAlone.
    showPage(host, model, AutomationValue::object(nullptr));
    bool pageLoaded = true;
    runGathering(GetParam(), pageLoaded, host);
    // list() joins the batches, so this holds whether or not an empty batch follows the header.
    EXPECT_EQ(host.list(), Lines{u"HEADER"});
    EXPECT_FALSE(pageLoaded);
}

INSTANTIATE_TEST_SUITE_P(BothButtons, GatheringRunTest, ::testing::Values(Run::Page, Run::Frames),
                         [](const ::testing::TestParamInfo<Run> &param) {
                             return std::string(param.param == Run::Page ? "Page" : "Frames");
                         });

// A run that fails before its links reach the list leaves the page to be gathered again.
struct ListFault {
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    bool headerFails;
    // Copied to the host: 0 hits the header's append, 1 the append of the links, and -1 matches no
    // call.
    int appendFailsAtCall;
    std::vector<Lines> batches; // what reached the list before the failure
    bool pageRead;              // whether the page was read before the failure
};

void PrintTo(const ListFault &fault, std::ostream *out) {
    *out << fault.name;
}

const ListFault kListFaults[] = {
    {"HeaderFailure", true, -1, {}, false},
    {"HeaderAppendFailure", false, 0, {}, false},
    // The links did not reach the list, so the page may be gathered again.
    {"FailedBatchAppend", false, 1, {Lines{u"HEADER"}}, true},
};

// Combine pairs both runs with the three faults, which gives six tests.
class ListFaultTest : public ::testing::TestWithParam<std::tuple<Run, ListFault>> {};

TEST_P(ListFaultTest, LeavesTheRunAndKeepsTheFlag) {
    const auto &[run, fault] = GetParam();
    FakeHost host;
    FakeDocumentModel model;
    showPage(host, model, model.document("top").links({model.link("a", u"x")}));
    host.headerFails = fault.headerFails;
    host.appendFailsAtCall = fault.appendFailsAtCall;
    bool pageLoaded = true;
    EXPECT_THROW(runGathering(run, pageLoaded, host), std::runtime_error);
    EXPECT_EQ(host.batches, fault.batches);
    EXPECT_TRUE(pageLoaded);
    // A fault at the header must come before the first late-bound call. For rows with pageRead set
    // the log is not compared.
    if (!fault.pageRead) {
        EXPECT_TRUE(model.calls().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BothButtons, ListFaultTest,
                         ::testing::Combine(::testing::Values(Run::Page, Run::Frames),
                                            ::testing::ValuesIn(kListFaults)),
                         [](const ::testing::TestParamInfo<std::tuple<Run, ListFault>> &param) {
                             // Gives names such as "Page_HeaderFailure".
                             return std::string(std::get<0>(param.param) == Run::Page ? "Page" : "Frames") +
                                    "_" + std::get<1>(param.param).name;
                         });

TEST(FrameLinkGatheringTest, DocumentReadFailureLeavesAfterTheHeader) {
    FakeHost host;
    FakeDocumentModel model;
    host.documentFailure = "the document cannot be read";
    bool pageLoaded = true;
    try {
        runFrameLinkGathering(pageLoaded, host);
        // FAIL returns from the test, so the checks after the catch run only when the error was
        // thrown.
        FAIL() << "no error";
    } catch (const automation::AutomationError &error) {
        EXPECT_STREQ(error.what(), "the document cannot be read");
    }
    EXPECT_EQ(host.list(), Lines{u"HEADER"});
    // Unlike a Null link entry, a failed document read does not use up the loaded state.
    EXPECT_TRUE(pageLoaded);
}

TEST(FrameLinkGatheringTest, EmptyDocumentGivesTheHeaderAlone) {
    FakeHost host;
    // The frame run takes an empty value as a page with nothing to gather and ends normally. The
    // browser object stays empty too, as this run is given only the document.
    host.document = AutomationValue();
    bool pageLoaded = true;
    runFrameLinkGathering(pageLoaded, host);
    EXPECT_EQ(host.list(), Lines{u"HEADER"});
    EXPECT_FALSE(pageLoaded);
}

TEST(PageLinkGatheringTest, ReadsThroughTheBrowserObjectOnly) {
    FakeHost host;
    FakeDocumentModel model;
    host.browser = model.browser(model.document("top").links({model.link("a", u"x")}));
    // Makes browserDocument throw if it is called, so the link can only have come through
    // host.browser.
    host.documentFailure = "not to be read by this run";
    bool pageLoaded = true;
    runPageLinkGathering(pageLoaded, host);
    EXPECT_EQ(host.list(), (Lines{u"HEADER", u"x"}));
}

} // namespace
} // namespace anchortrawler::harvesting::testing
