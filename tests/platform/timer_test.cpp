// The locator's tone timer and knob counter: a toggling output compare channel on
// TIM2 and the encoder interface of TIM4.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::milliseconds;
using vchip::pa;
using vchip::pb;

class ToneTimerTest : public LocatorChipTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(startLocatorClocks(), HAL_OK);
    __HAL_RCC_AFIO_CLK_ENABLE();
    __HAL_RCC_GPIOA_CLK_ENABLE();
    __HAL_RCC_TIM2_CLK_ENABLE();
    timer.Instance = TIM2;
    timer.Init.Prescaler = 1;
    timer.Init.CounterMode = TIM_COUNTERMODE_UP;
    timer.Init.Period = 36000;
    timer.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    timer.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
    ASSERT_EQ(HAL_TIM_OC_Init(&timer), HAL_OK);
    TIM_OC_InitTypeDef channel{TIM_OCMODE_TOGGLE, 0, TIM_OCPOLARITY_HIGH, 0, TIM_OCFAST_DISABLE, 0, 0};
    ASSERT_EQ(HAL_TIM_OC_ConfigChannel(&timer, &channel, TIM_CHANNEL_1), HAL_OK);
  }

  void routeToPa15() {
    __HAL_AFIO_REMAP_SWJ_NOJTAG();
    __HAL_AFIO_REMAP_TIM2_PARTIAL_1();
    GPIO_InitTypeDef pin{GPIO_PIN_15, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
    HAL_GPIO_Init(GPIOA, &pin);
  }

  double toneHz() { return mcu.outputOn(pa(15)).frequencyHz; }

  TIM_HandleTypeDef timer{};
};

class TonePitchTest : public ToneTimerTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TonePitchTest, ToggleAtReloadNGivesEighteenMegahertzOverNPlusOne) {
  routeToPa15();
  timer.Init.Period = GetParam();
  ASSERT_EQ(HAL_TIM_OC_Init(&timer), HAL_OK);
  ASSERT_EQ(HAL_TIM_OC_Start(&timer, TIM_CHANNEL_1), HAL_OK);
  EXPECT_NEAR(toneHz(), 18'000'000.0 / (GetParam() + 1.0), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Reloads, TonePitchTest, ::testing::Values(36000U, 18000U, 4500U, 65535U));

TEST_F(ToneTimerTest, StartAndStopSwitchTheToneOnAndOff) {
  routeToPa15();
  EXPECT_FALSE(mcu.outputOn(pa(15)).driven);
  ASSERT_EQ(HAL_TIM_OC_Start(&timer, TIM_CHANNEL_1), HAL_OK);
  EXPECT_NEAR(toneHz(), 18'000'000.0 / 36001.0, 1e-6);
  ASSERT_EQ(HAL_TIM_OC_Stop(&timer, TIM_CHANNEL_1), HAL_OK);
  EXPECT_FALSE(mcu.outputOn(pa(15)).driven);
  EXPECT_FALSE(mcu.timer(2).counting());
}

TEST_F(ToneTimerTest, NewReloadTakesEffectAtTheNextUpdateWithPreload) {
  routeToPa15();
  ASSERT_EQ(HAL_TIM_OC_Start(&timer, TIM_CHANNEL_1), HAL_OK);
  __HAL_TIM_SET_AUTORELOAD(&timer, 18000U);
  EXPECT_NEAR(toneHz(), 18'000'000.0 / 36001.0, 1e-6) << "the current period runs out first";
  mcu.idleFor(milliseconds(2));
  EXPECT_NEAR(toneHz(), 18'000'000.0 / 18001.0, 1e-6);
  EXPECT_EQ(timer.Init.Period, 18000U);
}

TEST_F(ToneTimerTest, NoToneReachesPa15WhileItStillBelongsToTheDebugPort) {
  __HAL_AFIO_REMAP_TIM2_PARTIAL_1();
  GPIO_InitTypeDef pin{GPIO_PIN_15, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(GPIOA, &pin);
  ASSERT_EQ(HAL_TIM_OC_Start(&timer, TIM_CHANNEL_1), HAL_OK);
  EXPECT_FALSE(mcu.outputOn(pa(15)).driven);
  EXPECT_TRUE(mcu.outputOn(pa(0)).frequencyHz == 0.0) << "PA0 is no alternate-function output either";
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  mcu.diagnostics().clear();
}

// Reload rules of the time base, seen on the tone channel (PA0, no remap) and the
// update flag: TIM2 counts at 36 MHz here (72 MHz / (1 + 1)).
struct ReloadCase {
  const char* name;
  uint32_t period;                        // at set-up
  bool preload;                           // ARPE
  std::optional<uint32_t> newReload;      // written once the counter has counted to 20000
  std::optional<uint64_t> ticksToUpdate;  // from the start to the first update
  uint32_t reloadAfter;                   // reload in force after that update; 0: no tone
};

class ReloadRuleTest : public ToneTimerTest, public ::testing::WithParamInterface<ReloadCase> {
 protected:
  static constexpr uint32_t kCounterHz = 36'000'000;
  static constexpr uint64_t kSlackTicks = 16;  // the register accesses of the test itself

  // The update flag once `ticks` counter ticks have passed since `since` (then cleared).
  bool updatedAfter(vchip::Nanos since, uint64_t ticks) {
    mcu.idleUntil(std::max(mcu.now(), since + vchip::cyclesToNanos(ticks, kCounterHz)));
    const bool updated = (TIM2->SR & TIM_SR_UIF) != 0U;
    TIM2->SR = ~TIM_SR_UIF;
    return updated;
  }
};

INSTANTIATE_TEST_SUITE_P(
    Rules, ReloadRuleTest,
    ::testing::Values(
        // The counter is blocked while its reload value is 0: no update, no tone.
        ReloadCase{"ZeroBlocksTheCounter", 0, true, std::nullopt, std::nullopt, 0},
        ReloadCase{"ZeroThroughPreloadStopsAtTheNextUpdate", 36000, true, 0, 36001, 0},
        ReloadCase{"ZeroWithoutPreloadStopsAtOnce", 36000, false, 0, std::nullopt, 0},
        ReloadCase{"HigherWithPreloadWaitsForTheUpdate", 36000, true, 50000, 36001, 50000},
        ReloadCase{"LowerWithoutPreloadAboveTheCounterAppliesAtOnce", 36000, false, 30000, 30001, 30000},
        // Lowered below the counter without preload: on to 0xFFFF, wrap, then up to it.
        ReloadCase{"LowerWithoutPreloadBelowTheCounterCountsOnToTheWrap", 36000, false, 1000, 65536 + 1001, 1000}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(ReloadRuleTest, NextUpdateAndToneFollowTheReloadInForce) {
  const ReloadCase& rule = GetParam();
  GPIO_InitTypeDef pin{GPIO_PIN_0, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(GPIOA, &pin);
  timer.Init.Period = rule.period;
  timer.Init.AutoReloadPreload = rule.preload ? TIM_AUTORELOAD_PRELOAD_ENABLE : TIM_AUTORELOAD_PRELOAD_DISABLE;
  ASSERT_EQ(HAL_TIM_OC_Init(&timer), HAL_OK);
  ASSERT_EQ(HAL_TIM_OC_Start(&timer, TIM_CHANNEL_1), HAL_OK);
  const vchip::Nanos counted = mcu.now();
  if (rule.newReload) {
    mcu.idleUntil(counted + vchip::cyclesToNanos(20000, kCounterHz));
    TIM2->ARR = *rule.newReload;
  }
  TIM2->SR = ~TIM_SR_UIF;
  if (rule.ticksToUpdate) {
    EXPECT_FALSE(updatedAfter(counted, *rule.ticksToUpdate - kSlackTicks)) << "updated early";
    EXPECT_TRUE(updatedAfter(counted, *rule.ticksToUpdate + kSlackTicks)) << "no update when due";
  }
  if (rule.reloadAfter == 0U) {
    const bool level = mcu.gpio().level(pa(0));
    EXPECT_FALSE(updatedAfter(mcu.now(), uint64_t{10} * 65536U)) << "a blocked counter makes no update";
    EXPECT_FALSE(mcu.timer(2).counting());
    EXPECT_EQ(mcu.outputOn(pa(0)).frequencyHz, 0.0);
    EXPECT_EQ(mcu.gpio().level(pa(0)), level) << "the channel stays at its level";
    return;
  }
  EXPECT_NEAR(mcu.outputOn(pa(0)).frequencyHz, kCounterHz / (rule.reloadAfter + 1.0) / 2.0, 1e-6);
  const uint64_t nextUpdate = *rule.ticksToUpdate + rule.reloadAfter + 1U;
  EXPECT_FALSE(updatedAfter(counted, nextUpdate - kSlackTicks));
  EXPECT_TRUE(updatedAfter(counted, nextUpdate + kSlackTicks)) << "one update per reload + 1 ticks";
}

class EncoderTest : public LocatorChipTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(startLocatorClocks(), HAL_OK);
    __HAL_RCC_GPIOB_CLK_ENABLE();
    __HAL_RCC_TIM4_CLK_ENABLE();
    GPIO_InitTypeDef inputs{GPIO_PIN_6 | GPIO_PIN_7, GPIO_MODE_INPUT, GPIO_PULLUP, 0};
    HAL_GPIO_Init(GPIOB, &inputs);
    timer.Instance = TIM4;
    timer.Init.Prescaler = 0;
    timer.Init.CounterMode = TIM_COUNTERMODE_UP;
    timer.Init.Period = 64;
    startEncoder(5, TIM_ICPSC_DIV4, TIM_CLOCKDIVISION_DIV1);
  }

  void startEncoder(uint32_t filter, uint32_t capturePrescaler, uint32_t clockDivision) {
    timer.Init.ClockDivision = clockDivision;
    TIM_Encoder_InitTypeDef config{TIM_ENCODERMODE_TI12,
                                   TIM_ICPOLARITY_RISING,
                                   TIM_ICSELECTION_DIRECTTI,
                                   capturePrescaler,
                                   filter,
                                   TIM_ICPOLARITY_RISING,
                                   TIM_ICSELECTION_DIRECTTI,
                                   capturePrescaler,
                                   filter};
    ASSERT_EQ(HAL_TIM_Encoder_Init(&timer, &config), HAL_OK);
    ASSERT_EQ(HAL_TIM_Encoder_Start(&timer, TIM_CHANNEL_ALL), HAL_OK);
  }

  // One edge of the quadrature sequence: forward, input A leads input B.
  void step(bool forward) {
    static constexpr bool kA[4] = {true, true, false, false};
    static constexpr bool kB[4] = {false, true, true, false};
    phase = (phase + (forward ? 1 : 3)) % 4;
    mcu.gpio().drive(pb(6), kA[phase]);
    mcu.gpio().drive(pb(7), kB[phase]);
    mcu.idleFor(vchip::microseconds(100));
  }

  void steps(int count, bool forward) {
    for (int i = 0; i < count; ++i) {
      step(forward);
    }
  }

  // Starts the sequence with both inputs low, once the filters have let that through.
  void bothInputsLow() {
    mcu.gpio().drive(pb(6), false);
    mcu.gpio().drive(pb(7), false);
    mcu.idleFor(vchip::microseconds(1));
    phase = 3;
  }

  bool countingDown() { return __HAL_TIM_IS_TIM_COUNTING_DOWN(&timer); }

  TIM_HandleTypeDef timer{};
  int phase = 3;  // both inputs high, as the pull-ups leave them
};

TEST_F(EncoderTest, CountsEveryEdgeOfBothInputsWithTheDirectionFlag) {
  bothInputsLow();
  TIM4->CNT = 10;
  steps(5, true);
  EXPECT_EQ(__HAL_TIM_GET_COUNTER(&timer), 15U);
  EXPECT_FALSE(countingDown());
  steps(3, false);
  EXPECT_EQ(__HAL_TIM_GET_COUNTER(&timer), 12U);
  EXPECT_TRUE(countingDown());
}

TEST_F(EncoderTest, CounterWrapsAtBothEndsOfItsReloadValue) {
  bothInputsLow();
  TIM4->CNT = 63;
  steps(3, true);
  EXPECT_EQ(TIM4->CNT, 1U) << "64 then 0";
  steps(2, false);
  EXPECT_EQ(TIM4->CNT, 64U) << "0 then 64";
}

TEST_F(EncoderTest, NewPrescalerAppliesFromTheNextWrap) {
  bothInputsLow();
  TIM4->CNT = 62;
  TIM4->PSC = 16;
  steps(3, true);  // 63, 64, then the wrap to 0 loads the prescaler
  EXPECT_EQ(TIM4->CNT, 0U);
  steps(16, true);
  EXPECT_EQ(TIM4->CNT, 0U);
  steps(1, true);
  EXPECT_EQ(TIM4->CNT, 1U) << "one count per 17 edges";
}

// A filter code, the clock division, and how long a new level must stand at the
// 72 MHz timer clock: N samples at the code's sampling clock.
struct FilterCase {
  uint32_t filter;
  uint32_t clockDivision;
  vchip::Nanos settling;
};

class EncoderFilterTest : public EncoderTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(EncoderFilterTest, AnEdgeCountsOnceItsLevelStoodForTheFilterAndAShorterPulseNever) {
  startEncoder(GetParam().filter, TIM_ICPSC_DIV1, GetParam().clockDivision);
  mcu.idleFor(vchip::microseconds(10));
  TIM4->CNT = 10;
  const vchip::Nanos settling = GetParam().settling;
  const vchip::Nanos margin = 80;  // more than the 56 ns that reading the counter takes
  mcu.gpio().drive(pb(6), false);  // A falls while B is high: one count up
  mcu.idleFor(settling - margin);
  EXPECT_EQ(TIM4->CNT, 10U) << "not yet through the filter";
  mcu.idleFor(2 * margin);
  EXPECT_EQ(TIM4->CNT, 11U);

  // A pulse back high that ends before the filter lets it through is never counted.
  mcu.gpio().drive(pb(6), true);
  mcu.idleFor(settling - margin);
  mcu.gpio().drive(pb(6), false);
  for (int i = 0; i < 20; ++i) {
    mcu.idleFor(settling / 4 + 1);
    EXPECT_EQ(TIM4->CNT, 11U);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, EncoderFilterTest,
                         ::testing::Values(FilterCase{5, TIM_CLOCKDIVISION_DIV1,
                                                      223},  // the board's: 8 samples at 36 MHz
                                           FilterCase{5, TIM_CLOCKDIVISION_DIV2, 445},     // f_DTS halved
                                           FilterCase{9, TIM_CLOCKDIVISION_DIV1, 889},     // 8 samples at 9 MHz
                                           FilterCase{15, TIM_CLOCKDIVISION_DIV1, 3556}),  // 8 samples at 2.25 MHz
                         [](const auto& instance) {
                           return "Code" + std::to_string(instance.param.filter) + "Ckd" +
                                  std::to_string(instance.param.clockDivision >> 8U);
                         });

TEST_F(EncoderTest, TheCapturePrescalerDoesNotDivideTheEncoderCount) {
  for (const uint32_t capturePrescaler : {TIM_ICPSC_DIV1, TIM_ICPSC_DIV8}) {
    startEncoder(5, capturePrescaler, TIM_CLOCKDIVISION_DIV1);
    bothInputsLow();
    TIM4->CNT = 20;
    steps(8, true);
    EXPECT_EQ(TIM4->CNT, 28U) << "capture prescaler code " << capturePrescaler;
  }
}

}  // namespace
}  // namespace test
