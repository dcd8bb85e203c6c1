#pragma once

#include <cstdint>

namespace anchortrawler::bench {

// CLOCK_MONOTONIC in milliseconds: one clock for the driver and the jobs it starts, so that a job
// can time its start-up from the moment its parent started it.
double monotonicMs();

// The environment variable through which a job learns when it was started (CLOCK_MONOTONIC, ns).
inline constexpr char kSpawnedAtVariable[] = "ANCHORTRAWLER_BENCH_SPAWNED_AT_NS";

std::int64_t monotonicNs();

// CLOCK_REALTIME in milliseconds: the clock the engine's navigation timing counts from.
double wallClockMs();

} // namespace anchortrawler::bench
