#include "companion/core/PageGathering.h"

#include "companion/core/FrameTree.h"
#include "companion/core/RecordDetails.h"
#include "companion/core/RecordGatheringHost.h"
#include "harvesting/GatheringRun.h"

#include <chrono>
#include <exception>
#include <map>

namespace anchortrawler::companion {

namespace {

std::string pathText(const FramePath &path) {
    std::string text = "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(path[i]);
    }
    return text + ']';
}

} // namespace

GatheredPage gatherRecord(const GatheringChoice &choice, pagemodel::PageRecordSource source,
                          std::function<bool()> hasDocument, const harvesting::DateTimeFormats &formats,
                          const std::function<std::u16string()> &address) {
    const pagemodel::PageRecordSource detailsSource =
        choice.linkDetails ? source : pagemodel::PageRecordSource();
    RecordGatheringHost host(std::move(source), std::move(hasDocument), formats);
    bool pageLoaded = true;
    if (choice.frameWalk)
        harvesting::runFrameLinkGathering(pageLoaded, host);
    else
        harvesting::runPageLinkGathering(pageLoaded, host);

    GatheredPage gathered;
    DumpedPage &page = gathered.page;
    page.page = address();
    harvesting::Lines lines = host.takeLines();
    if (!lines.empty() && choice.header)
        page.header = std::move(lines.front());
    const FrameTrace &trace = host.trace();
    // Each line is moved, not copied; the frame's address is only for JSON, whose lines alone show
    // it, as they alone show the details.
    if (!lines.empty())
        page.links.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        DumpedLink &link = page.links.emplace_back();
        link.url = std::move(lines[i]);
        if (choice.linkDetails)
            link.frameUrl = page.page;
        if (choice.frameWalk && i - 1 < trace.links.size())
            link.frame = trace.links[i - 1];
    }
    // The record the run read, asked for again: the source gives the same one for the whole run.
    if (detailsSource && !page.links.empty()) {
        try {
            addRecordDetails(page.links, *detailsSource());
        } catch (const std::exception &) {
        }
    }
    if (choice.frameWalk && trace.refusedFrame)
        gathered.notices.push_back("the frame walk ended at frame " + pathText(*trace.refusedFrame) +
                                   ", whose document it may not read; --all-frames reads every frame");
    return gathered;
}

GatheredPage gatherFrameTree(const FrameTree &tree, bool header, const harvesting::DateTimeFormats &formats,
                             std::u16string address) {
    GatheredPage gathered;
    gathered.page.page = std::move(address);
    if (header)
        gathered.page.header = harvesting::runHeaderLine(std::chrono::system_clock::now(), formats);
    gathered.page.links = tree.links();
    for (const FramePath &path : tree.waiting())
        gathered.notices.push_back("frame " + pathText(path) + " did not answer; its links are missing");
    // Chromium makes no more than a thousand frames a page; the frame elements beyond have none.
    if (const std::size_t unloaded = tree.unloadedFrames(); unloaded > 0)
        gathered.notices.push_back(std::to_string(unloaded) +
                                   (unloaded == 1 ? " frame was" : " frames were") +
                                   " not read: the engine loads no more than 1000 frames a page");
    return gathered;
}

void addFrameAddresses(std::vector<DumpedLink> &links, const FrameTree &tree) {
    std::map<FramePath, std::u16string> addresses;
    for (const DumpedLink &link : tree.links())
        addresses.emplace(link.frame, link.frameUrl);
    for (DumpedLink &link : links) {
        const auto found = addresses.find(link.frame);
        link.frameUrl = found != addresses.end() ? found->second : std::u16string();
    }
}

} // namespace anchortrawler::companion
