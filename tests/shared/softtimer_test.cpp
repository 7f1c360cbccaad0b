// Soft timers against the chip's millisecond tick, set directly to the edge
// values: the unsigned difference makes every interval wrap-safe.
#include <gtest/gtest.h>

#include <cstdint>

#include "softTimer.h"
#include "stm32f1xx_hal.h"
#include "vchip/mcu.h"

namespace {

// Each test gets its own fixture and so its own chip. The timer calls take no chip argument; at()
// is how a test moves the tick they measure against.
class SoftTimerTest : public ::testing::Test {
 protected:
  void at(uint32_t tick) { mcu.setTick(tick); }

  vchip::Mcu mcu;
};

TEST_F(SoftTimerTest, ZeroIntervalPassesOnTheFirstPoll) {
  at(5000);
  SoftTimer timer{};
  softimSet(&timer, 0);
  EXPECT_TRUE(softimPassed(&timer));
}

TEST_F(SoftTimerTest, TimerThatWasNeverSetHasPassed) {
  static SoftTimer neverSet;  // static storage: zeroed, as the firmware's timers are
  // Start and interval are both zero here, so the elapsed time is 0 and already meets an interval
  // of 0.
  at(0);
  EXPECT_TRUE(softimPassed(&neverSet));
  at(123456);
  EXPECT_TRUE(softimPassed(&neverSet));
}

TEST_F(SoftTimerTest, SetAndResetStartAtTheCurrentTick) {
  SoftTimer timer{};
  at(700);
  softimSet(&timer, 50);
  EXPECT_EQ(timer.startTime, 700U);
  EXPECT_EQ(timer.interval, 50U);
  EXPECT_EQ(softimElapsed(&timer), 0U);
  at(900);
  softimReset(&timer);
  EXPECT_EQ(softimElapsed(&timer), 0U);
  EXPECT_EQ(timer.interval, 50U) << "reset keeps the interval";
}

TEST_F(SoftTimerTest, PassesExactlyWhenTheWholeIntervalHasElapsed) {
  SoftTimer timer{};
  at(1000);
  softimSet(&timer, 500);
  // 1499 - 1000 is 499, one short; 1500 - 1000 is 500, which meets the interval, so the bound is
  // inclusive.
  at(1499);
  EXPECT_FALSE(softimPassed(&timer));
  at(1500);
  EXPECT_TRUE(softimPassed(&timer));
  at(1501);
  EXPECT_TRUE(softimPassed(&timer)) << "a level: it stays passed until reset";
  softimReset(&timer);
  EXPECT_FALSE(softimPassed(&timer));
}

TEST_F(SoftTimerTest, MeasuresAcrossTheWrapOfTheTick) {
  SoftTimer timer{};
  // This is 2^32 - 6, so tick 9 comes 6 + 9 = 15 ms later and tick 10 comes 16 ms later.
  at(4294967290U);
  softimSet(&timer, 16);
  at(9);
  EXPECT_EQ(softimElapsed(&timer), 15U);
  EXPECT_FALSE(softimPassed(&timer));
  at(10);
  EXPECT_EQ(softimElapsed(&timer), 16U);
  EXPECT_TRUE(softimPassed(&timer));
}

TEST_F(SoftTimerTest, ElapsedTimeItselfWrapsAfterTwoToTheThirtySecondMilliseconds) {
  SoftTimer timer{};
  at(100);
  softimSet(&timer, 1000);
  at(99);  // 2^32 - 1 ms later
  EXPECT_TRUE(softimPassed(&timer));
  // The difference is back at 0, so a timer that had passed reads as not passed again.
  at(100);  // 2^32 ms later
  EXPECT_EQ(softimElapsed(&timer), 0U);
  EXPECT_FALSE(softimPassed(&timer));
}

TEST_F(SoftTimerTest, PassesOnTheLiveTickFiftyTicksAfterItWasSet) {
  mcu.boot([] {
    HAL_Init();
    SoftTimer timer{};
    softimSet(&timer, 50);
    while (!softimPassed(&timer)) {
    }
    EXPECT_EQ(HAL_GetTick() - timer.startTime, 50U);
  });
  mcu.runFor(vchip::seconds(1));
  // The polling loop ends only if the tick advances by itself; without this check a loop that
  // never ended would skip the expectation inside unnoticed.
  EXPECT_TRUE(mcu.firmwareReturned());
}

}  // namespace
