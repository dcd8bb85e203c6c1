#pragma once

namespace anchortrawler::companion {

inline constexpr int kExitAllGathered = 0;
inline constexpr int kExitSomePageFailed = 1;
inline constexpr int kExitUsage = 2;

// The shell's convention for a process ended by a signal: 128 plus its number (130 for SIGINT, 143
// for SIGTERM).
constexpr int exitStatusForSignal(int signalNumber) {
    return 128 + signalNumber;
}

} // namespace anchortrawler::companion
