// Clock trees from the crystal and from the internal oscillator, and what the chip
// does with settings it cannot honour.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace test {
namespace {

// The 8 MHz crystal times 9 gives 72 MHz. APB1 is halved to 36 MHz and its timers doubled back to
// 72 MHz, while the ADC gets 72 / 6 = 12 MHz.
TEST_F(LocatorChipTest, CrystalAndPllGiveTheLocatorsClockTree) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(startLocatorClocks(), HAL_OK);
  RCC_PeriphCLKInitTypeDef adc{RCC_PERIPHCLK_ADC, 0, RCC_ADCPCLK2_DIV6, 0};
  ASSERT_EQ(HAL_RCCEx_PeriphCLKConfig(&adc), HAL_OK);
  const vchip::ClockTree& clocks = mcu.clocks();
  EXPECT_EQ(clocks.sysclkHz(), 72'000'000U);
  EXPECT_EQ(clocks.pclk1Hz(), 36'000'000U);
  EXPECT_EQ(clocks.apb1TimerHz(), 72'000'000U);
  EXPECT_EQ(clocks.pclk2Hz(), 72'000'000U);
  EXPECT_EQ(clocks.adcHz(), 12'000'000U);
  EXPECT_EQ(clocks.flashLatency(), 2U);
  // The HAL works these out by itself from the registers, so they must agree with the chip's own
  // tree.
  EXPECT_EQ(HAL_RCC_GetHCLKFreq(), 72'000'000U);
  EXPECT_EQ(HAL_RCC_GetPCLK1Freq(), 36'000'000U);
  EXPECT_EQ(HAL_RCC_GetPCLK2Freq(), 72'000'000U);
}

TEST_F(ChipTest, InternalOscillatorAndPllGiveTheFrequenciesTheirFactorsMake) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(startInternalClocks(), HAL_OK);
  const vchip::ClockTree& clocks = mcu.clocks();
  EXPECT_EQ(clocks.sysclkHz(), 8'000'000U / 2U * 12U);
  EXPECT_EQ(clocks.hclkHz(), 48'000'000U);
  EXPECT_EQ(clocks.pclk1Hz(), 24'000'000U);
  EXPECT_EQ(clocks.apb1TimerHz(), 48'000'000U) << "a divided APB1 clocks its timers at twice its own rate";
  EXPECT_EQ(clocks.pclk2Hz(), 48'000'000U);
  EXPECT_EQ(clocks.flashLatency(), 1U);
  // The HAL updates this variable when it switches the clock, and bases its tick on it.
  EXPECT_EQ(SystemCoreClock, 48'000'000U);
  EXPECT_EQ(HAL_RCC_GetPCLK1Freq(), 24'000'000U);
}

// The plain fixture's board has no crystal, so the wait for the oscillator runs out before the PLL
// or the switch is reached, and the core stays on its internal 8 MHz.
TEST_F(ChipTest, CrystalStartWithoutACrystalTimesOutAndKeepsTheInternalClock) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  vchip::Nanos took = 0;
  took = timeOf([] { EXPECT_EQ(startLocatorClocks(), HAL_TIMEOUT); });
  EXPECT_GE(took, vchip::milliseconds(100));
  EXPECT_EQ(mcu.clocks().sysclkHz(), 8'000'000U);
}

TEST_F(LocatorChipTest, TooFewFlashWaitStatesForTheClockAreReported) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
  osc.HSEState = RCC_HSE_ON;
  osc.PLL = {RCC_PLL_ON, RCC_PLLSOURCE_HSE, RCC_PLL_MUL9};
  ASSERT_EQ(HAL_RCC_OscConfig(&osc), HAL_OK);
  RCC_ClkInitTypeDef clk{RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2,
                         RCC_SYSCLKSOURCE_PLLCLK, RCC_SYSCLK_DIV1, RCC_HCLK_DIV2, RCC_HCLK_DIV1};
  // The HAL only checks that the latency it wrote reads back, so it reports success at 72 MHz with
  // no wait states; the chip is what notices.
  ASSERT_EQ(HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_0), HAL_OK);
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  EXPECT_NE(mcu.diagnostics().entries()[0].message.find("flash latency 0"), std::string::npos);
  // The entry was expected; left in place, it would fail the fixture's TearDown, which wants no
  // diagnostics.
  mcu.diagnostics().clear();
}

}  // namespace
}  // namespace test
