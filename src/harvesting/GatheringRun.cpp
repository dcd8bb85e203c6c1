#include "harvesting/GatheringRun.h"

#include <exception>
#include <utility>

namespace anchortrawler::harvesting {

void runPageLinkGathering(bool &pageLoaded, GatheringHost &host) {
    if (!pageLoaded) {
        host.showPageNotLoaded();
        return;
    }
    host.appendLines({host.runHeaderLine()});
    Lines lines;
    try {
        gatherPageLinks(host.browserObject(), lines);
    } catch (const std::exception &) {
    }
    // One batch after the trap, the lines before a failure included. A failing append is not dropped:
    // it would lose the whole batch unseen, so it leaves like a header failure and the flag stays.
    host.appendLines(std::move(lines));
    pageLoaded = false;
}

void runFrameLinkGathering(bool &pageLoaded, GatheringHost &host) {
    if (!pageLoaded) {
        host.showPageNotLoaded();
        return;
    }
    host.appendLines({host.runHeaderLine()});
    automation::AutomationValue document = host.browserDocument();
    Lines lines;
    try {
        GatherDocumentLinks(std::move(document), lines);
    } catch (const std::exception &) {
    }
    host.appendLines(std::move(lines));
    pageLoaded = false;
}

} // namespace anchortrawler::harvesting
