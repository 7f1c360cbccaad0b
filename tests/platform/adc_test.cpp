// ADC1 as the locator runs it: continuous conversions of channel 0, each its
// sample time plus 12.5 clocks, reading the input at the moment of sampling; and
// a scan of the whole regular sequence, rank by rank.
#include <gtest/gtest.h>

#include <vector>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::microseconds;

class AdcTest : public LocatorChipTest {
 protected:
  // The order matters: the PLL must run before the divider has its 72 MHz input, and ADC1's clock
  // must be on before HAL_ADC_Init writes its registers. Dividing by 6 gives 12 MHz, so 71.5 +
  // 12.5 = 84 clocks take 7 us.
  void SetUp() override {
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(startLocatorClocks(), HAL_OK);
    RCC_PeriphCLKInitTypeDef clock{RCC_PERIPHCLK_ADC, 0, RCC_ADCPCLK2_DIV6, 0};
    ASSERT_EQ(HAL_RCCEx_PeriphCLKConfig(&clock), HAL_OK);
    __HAL_RCC_ADC1_CLK_ENABLE();
    adc.Instance = ADC1;
    adc.Init = {ADC_DATAALIGN_RIGHT, ADC_SCAN_DISABLE, ENABLE, 1, DISABLE, 0, ADC_SOFTWARE_START};
    ASSERT_EQ(HAL_ADC_Init(&adc), HAL_OK);
    ADC_ChannelConfTypeDef channel{ADC_CHANNEL_0, ADC_REGULAR_RANK_1, ADC_SAMPLETIME_71CYCLES_5};
    ASSERT_EQ(HAL_ADC_ConfigChannel(&adc, &channel), HAL_OK);
  }

  ADC_HandleTypeDef adc{};
};

TEST_F(AdcTest, ContinuousConversionsEverySevenMicrosecondsSampleTheInput) {
  // A ramp: one code per microsecond.
  mcu.adc().setInput(0, [](vchip::Nanos t) { return static_cast<std::uint16_t>(t / 1000U); });
  ASSERT_EQ(HAL_ADCEx_Calibration_Start(&adc), HAL_OK);
  ASSERT_EQ(HAL_ADC_Start(&adc), HAL_OK);
  EXPECT_EQ(mcu.adc().conversionTime(), microseconds(7));
  const vchip::Nanos started = mcu.now();
  ASSERT_EQ(HAL_ADC_PollForConversion(&adc, 1000), HAL_OK);
  const uint32_t first = HAL_ADC_GetValue(&adc);
  EXPECT_GE(mcu.now() - started, microseconds(6));
  ASSERT_EQ(HAL_ADC_PollForConversion(&adc, 1000), HAL_OK);
  const uint32_t second = HAL_ADC_GetValue(&adc);
  EXPECT_EQ(second - first, 7U) << "consecutive samples 7 us apart";
  mcu.idleFor(microseconds(70));
  ASSERT_EQ(HAL_ADC_PollForConversion(&adc, 1000), HAL_OK);
  EXPECT_GE(HAL_ADC_GetValue(&adc), second + 70U) << "the result is the latest conversion";
}

// A scan of all sixteen ranks, each a channel of its own: one start converts them
// in rank order, each result with its own end of conversion, then stops.
TEST_F(AdcTest, ScanConvertsEveryRankOfTheSequenceInOrderOnce) {
  std::vector<uint32_t> channels;  // by rank: 7, 14, 3, ... every one different
  for (uint32_t rank = 1; rank <= 16; ++rank) {
    channels.push_back((rank * 7U) % 18U);
  }
  adc.Init = {ADC_DATAALIGN_RIGHT, ADC_SCAN_ENABLE, DISABLE, 16, DISABLE, 0, ADC_SOFTWARE_START};
  ASSERT_EQ(HAL_ADC_Init(&adc), HAL_OK);
  for (uint32_t rank = 1; rank <= 16; ++rank) {
    ADC_ChannelConfTypeDef channel{channels[rank - 1], rank, ADC_SAMPLETIME_239CYCLES_5};
    ASSERT_EQ(HAL_ADC_ConfigChannel(&adc, &channel), HAL_OK);
  }
  for (int channel = 0; channel < vchip::Adc::kChannelCount; ++channel) {
    mcu.adc().setInputCode(channel, static_cast<std::uint16_t>(100 + channel));
  }
  ASSERT_EQ(HAL_ADC_Start(&adc), HAL_OK);
  std::vector<uint32_t> converted;
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(HAL_ADC_PollForConversion(&adc, 1), HAL_OK) << "conversion " << i;
    converted.push_back(HAL_ADC_GetValue(&adc) - 100U);
  }
  EXPECT_EQ(converted, channels);
  EXPECT_EQ(HAL_ADC_PollForConversion(&adc, 1), HAL_TIMEOUT) << "one pass, not continuous";
  ASSERT_EQ(HAL_ADC_Start(&adc), HAL_OK);
  ASSERT_EQ(HAL_ADC_PollForConversion(&adc, 1), HAL_OK);
  EXPECT_EQ(HAL_ADC_GetValue(&adc) - 100U, channels.front()) << "the next start begins at rank 1";
}

TEST_F(AdcTest, CodesAboveFullScaleAreClamped) {
  // A 12-bit result ends at 4095; keeping just the low bits of 9999 would give 1807.
  mcu.adc().setInputCode(0, 9999);
  ASSERT_EQ(HAL_ADC_Start(&adc), HAL_OK);
  ASSERT_EQ(HAL_ADC_PollForConversion(&adc, 1000), HAL_OK);
  EXPECT_EQ(HAL_ADC_GetValue(&adc), 4095U);
}

TEST_F(AdcTest, PollingAConverterThatWasNeverStartedTimesOut) {
  const vchip::Nanos took = timeOf([this] { EXPECT_EQ(HAL_ADC_PollForConversion(&adc, 20), HAL_TIMEOUT); });
  EXPECT_GE(took, vchip::milliseconds(19));
  EXPECT_LE(took, vchip::milliseconds(21));
}

}  // namespace
}  // namespace test
