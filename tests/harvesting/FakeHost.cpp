/*
 * Test host that stores each appended batch, counts the page-not-loaded messages and throws where
 * a test has set one of its failure fields.
 */
#include "FakeHost.h"

#include "automation/AutomationError.h"

#include <stdexcept>

namespace anchortrawler::harvesting::testing {

void FakeHost::showPageNotLoaded() {
    ++messagesShown;
}

std::u16string FakeHost::runHeaderLine() {
    if (headerFails)
        throw std::runtime_error("the header cannot be formed");
    return u"HEADER";
}

void FakeHost::appendLines(Lines lines) {
    // The count rises before the throw: with 1 the second call fails and stores nothing, and a
    // third would go through.
    if (m_appendCalls++ == appendFailsAtCall)
        throw std::runtime_error("the list cannot grow");
    batches.push_back(std::move(lines));
}

automation::AutomationValue FakeHost::browserObject() {
    return browser;
}

automation::AutomationValue FakeHost::browserDocument() {
    if (documentFailure)
        throw automation::AutomationError(*documentFailure);
    return document;
}

Lines FakeHost::list() const {
    Lines all;
    for (const Lines &batch : batches)
        all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

} // namespace anchortrawler::harvesting::testing
