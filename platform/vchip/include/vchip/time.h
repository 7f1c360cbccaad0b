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
// so that an event is never seen before the clock edge that causes it.
constexpr Nanos cyclesToNanos(std::uint64_t cycles, std::uint32_t hz) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(cycles) * kNanosPerSecond;
  return static_cast<Nanos>((product + hz - 1) / hz);
}

// Whole clock periods of `hz` that fit in `duration`.
constexpr std::uint64_t nanosToCycles(Nanos duration, std::uint32_t hz) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>(static_cast<Wide>(duration) * hz / kNanosPerSecond);
}

}  // namespace vchip
