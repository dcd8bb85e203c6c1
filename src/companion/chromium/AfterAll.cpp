/*
 * Counts calls down on a shared counter, so copies of the returned function take from the same
 * count.
 */
#include "companion/chromium/AfterAll.h"

#include <memory>
#include <utility>

namespace anchortrawler::companion::chromium {

std::function<void()> afterAll(int count, std::function<void()> then) {
    auto left = std::make_shared<int>(count);
    return [left, then = std::move(then)] {
        // Only the call that reaches exactly 0 runs `then`; later ones go below it.
        if (--*left == 0)
            then();
    };
}

} // namespace anchortrawler::companion::chromium
