// The divider that turns core cycles into time: the same quotient as the divide
// instruction for every numerator, around each divisor's multiples and at the ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "vchip/divider.h"

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

class DividerTest : public testing::TestWithParam<std::uint64_t> {};

TEST_P(DividerTest, GivesTheQuotientOfTheDivideInstruction) {
  const std::uint64_t d = GetParam();
  const vchip::Divider divider{d};
  std::mt19937_64 numbers{d};
  for (int i = 0; i < 20'000; ++i) {
    const std::uint64_t random = numbers() >> (numbers() % 64U);
    const std::uint64_t multiple = (random / d) * d;
    for (const std::uint64_t n : {random, multiple, multiple - 1U, multiple + 1U, kMax - random}) {
      ASSERT_EQ(divider.quotient(n), n / d) << n << " / " << d;
    }
  }
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, d - 1U, d, d + 1U, kMax - 1U, kMax}) {
    EXPECT_EQ(divider.quotient(n), n / d) << n << " / " << d;
  }
}

// Core clocks (the internal oscillator trimmed, the PLL's), powers of two, small
// odd divisors, and divisors that need the multiplier's 65th bit (7, 2^32 - 1).
INSTANTIATE_TEST_SUITE_P(Divisors, DividerTest,
                         testing::Values(1U, 2U, 3U, 7U, 10U, 1024U, 7'960'000U, 8'000'000U, 8'040'000U, 36'000'000U,
                                         64'000'000U, 72'000'000U, 4'294'967'295U, 4'294'967'296U, 1'000'000'007U,
                                         kMax / 3U, kMax));

}  // namespace
