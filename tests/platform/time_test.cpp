// Cycles into nanoseconds and back: exact where a naive product would overflow
// 64 bits, rounded the way the models rely on (an event never before its edge).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "vchip/time.h"

namespace {

using vchip::cyclesToNanos;
using vchip::nanosToCycles;

struct Conversion {
  std::uint64_t cycles;
  std::uint32_t hz;
  vchip::Nanos nanos;  // worked out by hand: cycles * 10^9 / hz, rounded up
};

TEST(TimeConversion, CyclesBecomeNanosecondsRoundedUpAndBack) {
  const Conversion cases[] = {
      {0, 72'000'000, 0},
      {1, 72'000'000, 14},      // 13.9 ns
      {72, 72'000'000, 1'000},  // exact
      {72'000'001, 72'000'000, 1'000'000'014},
      {1'000'000'000'000'000, 72'000'000, 13'888'888'888'888'889},  // 10^24 / 7.2 * 10^7: past 64 bits
      {3, 8'000'000, 375},
      {5, 999'999'999, 6},  // 5.000000005 ns
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(cyclesToNanos(c.cycles, c.hz), c.nanos) << c.cycles << " cycles at " << c.hz << " Hz";
    EXPECT_EQ(nanosToCycles(c.nanos, c.hz), c.cycles) << c.nanos << " ns at " << c.hz << " Hz";
  }
}

TEST(TimeConversion, ATimeHoldsTheWholeCyclesBeforeItAndNoMore) {
  for (const std::uint32_t hz : {8'000'000U, 36'000'000U, 64'000'000U, 72'000'000U, 999'999'937U}) {
    std::mt19937_64 numbers{hz};  // the same numbers in every run
    for (int i = 0; i < 10'000; ++i) {
      const std::uint64_t cycles = numbers() >> (12U + (numbers() % 50U));  // up to decades at the core clock
      const vchip::Nanos at = cyclesToNanos(cycles, hz);
      ASSERT_EQ(nanosToCycles(at, hz), cycles) << cycles << " at " << hz;
      if (at > 0U) {
        ASSERT_EQ(nanosToCycles(at - 1U, hz), cycles - 1U) << cycles << " at " << hz;  // one nanosecond short
      }
    }
  }
}

}  // namespace
