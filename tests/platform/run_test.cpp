// A firmware that never returns from main runs on its own fiber, in slices of
// virtual time, with the same result on every run.
#include <gtest/gtest.h>

#include <vector>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::milliseconds;
using vchip::pb;
using vchip::pc;

// Blinks PC13 every 100 ms for ever, like a board's main loop.
void blinkForEver() {
  HAL_Init();
  startInternalClocks();
  __HAL_RCC_GPIOC_CLK_ENABLE();
  GPIO_InitTypeDef led{GPIO_PIN_13, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(GPIOC, &led);
  for (;;) {
    HAL_Delay(99);
    HAL_GPIO_TogglePin(GPIOC, GPIO_PIN_13);
  }
}

std::vector<vchip::Nanos> blinkTimes() {
  vchip::Mcu mcu;
  mcu.boot(blinkForEver);
  mcu.runFor(milliseconds(550));
  mcu.runFor(milliseconds(450));
  std::vector<vchip::Nanos> times;
  for (const vchip::PinChange& change : mcu.gpio().historyOf(pc(13))) {
    times.push_back(change.time);
  }
  EXPECT_GE(mcu.now(), milliseconds(1000));
  return times;
}

TEST(FirmwareRun, NeverEndingMainRunsInSlicesAndRepeatsExactly) {
  const std::vector<vchip::Nanos> first = blinkTimes();
  ASSERT_EQ(first.size(), 9U);  // at 100 ms, 200 ms, ... 900 ms
  for (std::size_t i = 1; i < first.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(first[i] - first[i - 1]), 100e6, 1e6);
  }
  EXPECT_EQ(blinkTimes(), first);
}

TEST(FirmwareRun, CoreWaitingForInterruptsLetsLongSpansPassQuickly) {
  vchip::Mcu mcu;
  mcu.boot([] {
    HAL_Init();
    for (;;) {
      __WFI();
    }
  });
  mcu.runFor(vchip::seconds(60));
  EXPECT_EQ(mcu.tick(), 60'000U / 9U) << "the tick still runs, at 9 ms on the internal oscillator";
  EXPECT_TRUE(mcu.diagnostics().empty());
}

// Polls an input and the tick, writing an output to the level it already has,
// until the input rises; then reports when it saw it.
void waitForInputThenRecord(vchip::Nanos* seenAt, uint32_t* tickAtSight) {
  HAL_Init();
  __HAL_RCC_GPIOB_CLK_ENABLE();
  GPIO_InitTypeDef input{GPIO_PIN_5, GPIO_MODE_INPUT, GPIO_PULLDOWN, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(GPIOB, &input);
  GPIO_InitTypeDef output{GPIO_PIN_6, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(GPIOB, &output);
  while (HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_5) == GPIO_PIN_RESET) {
    static_cast<void>(HAL_GetTick());
    HAL_GPIO_WritePin(GPIOB, GPIO_PIN_6, GPIO_PIN_RESET);
  }
  *seenAt = vchip::activeMcu()->now();
  *tickAtSight = HAL_GetTick();
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_6, GPIO_PIN_SET);
}

TEST(FirmwareRun, IdlePollingLoopStillSeesAnInputChangeAtOnce) {
  vchip::Mcu mcu;
  vchip::Nanos seenAt = 0;
  uint32_t tickAtSight = 0;
  mcu.boot([&] { waitForInputThenRecord(&seenAt, &tickAtSight); });
  const vchip::Nanos rise = milliseconds(4567) + 1234;
  mcu.at(rise, [&mcu] { mcu.drivePin(vchip::pb(5), true); });
  mcu.runFor(vchip::seconds(6));
  ASSERT_TRUE(mcu.firmwareReturned());
  EXPECT_GE(seenAt, rise);
  EXPECT_LT(seenAt, rise + vchip::microseconds(10)) << "within a loop pass of the change";
  EXPECT_EQ(tickAtSight, static_cast<uint32_t>(rise / milliseconds(9))) << "the tick ran throughout";
  EXPECT_EQ(mcu.gpio().historyOf(vchip::pb(6)).size(), 1U);
}

// A charge of the core's cycles is checked against the next event as armed at the
// last access: a core clock slowed down meanwhile must not carry time past it.
TEST(FirmwareRun, EventsFallDueOnTimeAfterTheCoreClockSlowsDown) {
  vchip::Mcu mcu;
  bool slowedDown = false;
  mcu.boot([&slowedDown] {
    HAL_Init();
    startInternalClocks();  // 48 MHz from the PLL
    RCC_ClkInitTypeDef clk{RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2,
                           RCC_SYSCLKSOURCE_HSI, RCC_SYSCLK_DIV1, RCC_HCLK_DIV1, RCC_HCLK_DIV1};
    slowedDown = HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_0) == HAL_OK;
    for (;;) {
      __NOP();
    }
  });
  constexpr int kEvents = 100;
  constexpr vchip::Nanos kEvery = vchip::microseconds(50);
  std::vector<vchip::Nanos> ranAt(kEvents, 0);
  for (int i = 0; i < kEvents; ++i) {
    mcu.at(kEvery * static_cast<vchip::Nanos>(i + 1),
           [&mcu, &ranAt, i] { ranAt[static_cast<std::size_t>(i)] = mcu.now(); });
  }
  mcu.runFor(kEvery * (kEvents + 1));
  ASSERT_TRUE(slowedDown);
  EXPECT_EQ(mcu.clocks().hclkHz(), 8'000'000U);
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(ranAt[static_cast<std::size_t>(i)], kEvery * static_cast<vchip::Nanos>(i + 1)) << "event " << i;
  }
}

// An event raising an interrupt and another due at the same moment: the handler
// runs between them, and its own charges must not carry time past the second.
TEST(FirmwareRun, EventDueWithAnInterruptRunsAtItsOwnTime) {
  vchip::Mcu mcu;
  mcu.boot([] {
    HAL_Init();
    startInternalClocks();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    GPIO_InitTypeDef line{GPIO_PIN_0, GPIO_MODE_IT_RISING, GPIO_NOPULL, 0};
    HAL_GPIO_Init(GPIOB, &line);
    HAL_NVIC_EnableIRQ(EXTI0_IRQn);
    for (;;) {
      vchip::activeChip().spendCycles(2000);  // long stretches of work between accesses
    }
  });
  constexpr int kEvents = 50;
  constexpr vchip::Nanos kSetUp = milliseconds(1);
  constexpr vchip::Nanos kEvery = vchip::microseconds(97);
  std::vector<vchip::Nanos> ranAt(kEvents, 0);
  for (int i = 0; i < kEvents; ++i) {
    const vchip::Nanos at = kSetUp + (kEvery * static_cast<vchip::Nanos>(i + 1));
    mcu.at(at, [&mcu] { mcu.gpio().drive(pb(0), true); });
    mcu.at(at, [&mcu, &ranAt, i] { ranAt[static_cast<std::size_t>(i)] = mcu.now(); });
    mcu.at(at + vchip::microseconds(20), [&mcu] { mcu.gpio().drive(pb(0), false); });
  }
  const int handledBefore = exti0Handled;
  mcu.runFor(kSetUp + (kEvery * (kEvents + 1)));
  EXPECT_EQ(exti0Handled - handledBefore, kEvents);
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(ranAt[static_cast<std::size_t>(i)], kSetUp + (kEvery * static_cast<vchip::Nanos>(i + 1)))
        << "event " << i;
  }
}

TEST(FirmwareRun, FailureInsideTheFirmwareReachesTheTest) {
  vchip::Mcu mcu;
  mcu.boot([] { throw std::runtime_error("model fault"); });
  EXPECT_THROW(mcu.runFor(milliseconds(1)), std::runtime_error);
  EXPECT_TRUE(mcu.firmwareReturned());
}

}  // namespace
}  // namespace test
