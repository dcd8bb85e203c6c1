#pragma once

#include <functional>

namespace anchortrawler::testsupport {

// Waits for `done` while the event loop runs without pauses. QTest::qWait and QTest::qWaitFor sleep
// up to 10 ms between rounds of events, and every round trip the engine makes through this thread
// then waits that long: a page of a thousand frames makes thousands of them, and its load took
// minutes in a test instead of seconds. Returns whether `done` came true within the time.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

// Lets the event loop run, without pauses, for the given time.
void spinFor(int milliseconds);

} // namespace anchortrawler::testsupport
