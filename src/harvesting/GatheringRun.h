#pragma once

#include "automation/AutomationValue.h"
#include "harvesting/LinkGathering.h"

#include <string>

namespace anchortrawler::harvesting {

// What a gathering run needs from the window that hosts it.
class GatheringHost {
public:
    virtual ~GatheringHost() = default;
    // The modal "Загрузите страницу сначала!" box; returns when it is closed.
    virtual void showPageNotLoaded() = 0;
    // The run header line for now; may throw.
    virtual std::u16string runHeaderLine() = 0;
    // Appends lines to the link list; may throw.
    virtual void appendLines(Lines lines) = 0;
    // The browser's automation object.
    virtual automation::AutomationValue browserObject() = 0;
    // The browser's Document property as an object value (possibly a null reference); may throw.
    virtual automation::AutomationValue browserDocument() = 0;
};

// The body of the "Получить ссылки" click: test the flag, append the header line, gather the top
// document's links in an error trap that drops every failure, clear the flag. The gathered lines
// reach the list in one batch after the trap, the ones before a failure included. A failure of the
// header line leaves this function and the flag keeps its value.
void runPageLinkGathering(bool &pageLoaded, GatheringHost &host);

// The body of the frame-aware click: as above, but the browser's Document is read outside the trap
// and the walk is GatherDocumentLinks.
void runFrameLinkGathering(bool &pageLoaded, GatheringHost &host);

} // namespace anchortrawler::harvesting
