#pragma once

namespace anchortrawler::pagemodel {

// How long one read of a page's record waits for the renderer unless told otherwise; the companion
// gives no read less, on either engine.
inline constexpr int kDefaultReadTimeoutMs = 5000;

} // namespace anchortrawler::pagemodel
