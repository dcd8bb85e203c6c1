#pragma once

#include <functional>

namespace anchortrawler::companion::chromium {

// A step that `count` parts each call once they are done; the last of them calls `then`. A caller
// that asks the parts one by one counts itself as one more part and calls the step after asking the
// last, so that none is done before every one has been asked.
std::function<void()> afterAll(int count, std::function<void()> then);

} // namespace anchortrawler::companion::chromium
