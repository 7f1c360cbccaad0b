// A firmware that never returns from main runs on its own fiber, in slices of
// virtual time, with the same result on every run.
#include <gtest/gtest.h>

#include <vector>

#include "chip_fixture.h"

namespace test {
namespace {

using sim::milliseconds;
using sim::pc;

// Blinks PC13 every 100 ms for ever, like a board's main loop.
void blinkForEver() {
  HAL_Init();
  startBeaconClocks();
  __HAL_RCC_GPIOC_CLK_ENABLE();
  GPIO_InitTypeDef led{GPIO_PIN_13, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(GPIOC, &led);
  for (;;) {
    HAL_Delay(99);
    HAL_GPIO_TogglePin(GPIOC, GPIO_PIN_13);
  }
}

std::vector<sim::Nanos> blinkTimes() {
  sim::Mcu mcu;
  mcu.boot(blinkForEver);
  mcu.runFor(milliseconds(550));
  mcu.runFor(milliseconds(450));
  std::vector<sim::Nanos> times;
  for (const sim::PinChange& change : mcu.gpio().historyOf(pc(13))) {
    times.push_back(change.time);
  }
  EXPECT_GE(mcu.now(), milliseconds(1000));
  return times;
}

TEST(FirmwareRun, NeverEndingMainRunsInSlicesAndRepeatsExactly) {
  const std::vector<sim::Nanos> first = blinkTimes();
  ASSERT_EQ(first.size(), 9U);  // at 100 ms, 200 ms, ... 900 ms
  for (std::size_t i = 1; i < first.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(first[i] - first[i - 1]), 100e6, 1e6);
  }
  EXPECT_EQ(blinkTimes(), first);
}

TEST(FirmwareRun, CoreWaitingForInterruptsLetsLongSpansPassQuickly) {
  sim::Mcu mcu;
  mcu.boot([] {
    HAL_Init();
    for (;;) {
      __WFI();
    }
  });
  mcu.runFor(sim::seconds(60));
  EXPECT_EQ(mcu.tick(), 60'000U / 9U) << "the tick still runs, at 9 ms on the internal oscillator";
  EXPECT_TRUE(mcu.diagnostics().empty());
}

TEST(FirmwareRun, FailureInsideTheFirmwareReachesTheTest) {
  sim::Mcu mcu;
  mcu.boot([] { throw std::runtime_error("model fault"); });
  EXPECT_THROW(mcu.runFor(milliseconds(1)), std::runtime_error);
  EXPECT_TRUE(mcu.firmwareReturned());
}

}  // namespace
}  // namespace test
