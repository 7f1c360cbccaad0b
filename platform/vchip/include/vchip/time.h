// Virtual time: nanoseconds since the chip left reset.
#pragma once

#include <cstdint>

namespace vchip {

using Nanos = std::uint64_t;

inline constexpr Nanos kNanosPerSecond = 1'000'000'000ULL;

constexpr Nanos microseconds(std::uint64_t us) { return us * 1'000ULL; }
constexpr Nanos milliseconds(std::uint64_t ms) { return ms * 1'000'000ULL; }
constexpr Nanos seconds(std::uint64_t s) { return s * kNanosPerSecond; }

// Duration of `cycles` periods of a clock of `hz`, rounded up to whole nanoseconds
// so that an event is never seen before the clock edge that causes it. Whole
// seconds and the rest apart, so that every product fits 64 bits.
constexpr Nanos cyclesToNanos(std::uint64_t cycles, std::uint32_t hz) {
  const std::uint64_t rest = cycles % hz;  // below hz: times 10^9 it stays under 2^63
  return ((cycles / hz) * kNanosPerSecond) + (((rest * kNanosPerSecond) + hz - 1U) / hz);
}

// Whole clock periods of `hz` that fit in `duration`.
constexpr std::uint64_t nanosToCycles(Nanos duration, std::uint32_t hz) {
  const std::uint64_t rest = duration % kNanosPerSecond;  // below 10^9: times hz it stays under 2^63
  return ((duration / kNanosPerSecond) * hz) + ((rest * hz) / kNanosPerSecond);
}

}  // namespace vchip
