#pragma once

#include "harvesting/GatheringRun.h"

#include <optional>
#include <string>
#include <vector>

namespace anchortrawler::harvesting::testing {

// The window side of a gathering run: records what reaches the list and can fail on request.
class FakeHost : public GatheringHost {
public:
    void showPageNotLoaded() override;
    std::u16string runHeaderLine() override;
    void appendLines(Lines lines) override;
    automation::AutomationValue browserObject() override;
    automation::AutomationValue browserDocument() override;

    // Every appendLines call, one entry each.
    std::vector<Lines> batches;
    int messagesShown = 0;
    bool headerFails = false;
    int appendFailsAtCall = -1; // zero-based appendLines call that throws
    std::optional<std::string> documentFailure;
    automation::AutomationValue browser;
    automation::AutomationValue document;

    // All appended lines in order.
    Lines list() const;

private:
    int m_appendCalls = 0;
};

} // namespace anchortrawler::harvesting::testing
