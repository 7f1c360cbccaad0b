// The millisecond tick as both boards start it: it follows the clock actually in
// force, so a prescaler computed from a stale core clock value shows up as a slow tick.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::microseconds;
using vchip::milliseconds;

uint32_t ticksDuring(vchip::Mcu& mcu, vchip::Nanos duration) {
  const uint32_t before = HAL_GetTick();
  mcu.idleFor(duration);
  return HAL_GetTick() - before;
}

TEST_F(LocatorChipTest, Tim1TickTakesNineMillisecondsOnTheInternalOscillatorAndOneOnThePll) {
  tickSource = TickSource::Tim1;
  ASSERT_EQ(HAL_Init(), HAL_OK);
  EXPECT_EQ(HAL_GetTick(), 0U) << "the update flag of the time-base set-up must not fire the tick at its start";
  EXPECT_EQ(tickTimer.Init.Prescaler, 71U);  // from the 72 MHz that SystemCoreClock claims
  EXPECT_EQ(mcu.timer(1).updatePeriod(), milliseconds(9));
  EXPECT_EQ(ticksDuring(mcu, milliseconds(900)), 100U);

  ASSERT_EQ(startLocatorClocks(), HAL_OK);
  EXPECT_EQ(tickTimer.Init.Prescaler, 71U);
  EXPECT_EQ(mcu.timer(1).updatePeriod(), milliseconds(1));
  EXPECT_EQ(ticksDuring(mcu, milliseconds(1000)), 1000U);
  EXPECT_EQ(mcu.nvic().priority(TIM1_UP_IRQn), 0U);
}

TEST_F(ChipTest, SysTickTickTakesNineMillisecondsBeforeTheClockSwitchAndOneAfter) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  EXPECT_EQ(mcu.sysTick().period(), milliseconds(9));
  EXPECT_EQ(ticksDuring(mcu, milliseconds(900)), 100U);

  ASSERT_EQ(startInternalClocks(), HAL_OK);
  EXPECT_EQ(mcu.clocks().hclkHz(), 48'000'000U);
  EXPECT_EQ(mcu.sysTick().period(), milliseconds(1));
  EXPECT_EQ(ticksDuring(mcu, milliseconds(1000)), 1000U);
}

TEST_F(ChipTest, DelayWaitsUntilOneTickMoreThanAskedForHasPassed) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(startInternalClocks(), HAL_OK);
  for (const uint32_t ms : {0U, 1U, 5U, 100U}) {
    // Start just after a tick: the wait then lasts nearly ms + 1 whole milliseconds.
    const uint32_t edge = HAL_GetTick();
    while (HAL_GetTick() == edge) {
    }
    const uint32_t before = HAL_GetTick();
    const vchip::Nanos took = timeOf([ms] { HAL_Delay(ms); });
    EXPECT_EQ(HAL_GetTick() - before, ms + 1U) << "HAL_Delay(" << ms << ")";
    EXPECT_GT(took, milliseconds(ms));
    // The wait sees the tick at its loop's next pass: under a microsecond after it.
    EXPECT_LE(took, milliseconds(ms + 1U) + microseconds(1));
  }
}

TEST_F(ChipTest, TickStartedNearItsLimitWrapsToZero) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(startInternalClocks(), HAL_OK);
  mcu.setTick(0xFFFFFFFFU - 2U);
  HAL_Delay(10);  // 11 ticks across the wrap
  EXPECT_EQ(HAL_GetTick(), 8U);
}

}  // namespace
}  // namespace test
