// What every benchmark measures time with: a monotonic clock, milliseconds since a start, and the
// median of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace keldra::bench {

using Clock = std::chrono::steady_clock;

// Milliseconds from `start` until now.
inline double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle value (the upper one of the two middles for an even count); `values` must not be
// empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace keldra::bench
