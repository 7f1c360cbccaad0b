// ADC1 regular conversions, started by software and polled.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

// DataAlign, ScanConvMode and ExternalTrigConv take constants below that already sit at their
// register bit positions, so they need no shifting.
struct ADC_InitTypeDef {
  uint32_t DataAlign;
  uint32_t ScanConvMode;
  FunctionalState ContinuousConvMode;
  uint32_t NbrOfConversion;
  FunctionalState DiscontinuousConvMode;
  uint32_t NbrOfDiscConversion;
  uint32_t ExternalTrigConv;
};

struct ADC_ChannelConfTypeDef {
  uint32_t Channel;
  // Position in the regular sequence, counted from 1 rather than 0.
  uint32_t Rank;
  uint32_t SamplingTime;
};

// The non-zero states are separate bits, so a mask can test one of them.
enum HAL_ADC_StateTypeDef : uint32_t {
  HAL_ADC_STATE_RESET = 0x00U,
  HAL_ADC_STATE_READY = 0x01U,
  HAL_ADC_STATE_BUSY = 0x02U,
  HAL_ADC_STATE_ERROR = 0x10U,
};

struct ADC_HandleTypeDef {
  ADC_TypeDef* Instance;
  ADC_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  HAL_ADC_StateTypeDef State;
  uint32_t ErrorCode;
};

inline constexpr uint32_t ADC_DATAALIGN_RIGHT = 0x0U;
inline constexpr uint32_t ADC_DATAALIGN_LEFT = ADC_CR2_ALIGN;
inline constexpr uint32_t ADC_SCAN_DISABLE = 0x0U;
inline constexpr uint32_t ADC_SCAN_ENABLE = ADC_CR1_SCAN;
// All three EXTSEL bits set, 0x7 << 17 = 0xE0000, which selects SWSTART as the trigger.
inline constexpr uint32_t ADC_SOFTWARE_START = ADC_CR2_EXTSEL;
inline constexpr uint32_t ADC_CHANNEL_0 = 0U;
inline constexpr uint32_t ADC_CHANNEL_1 = 1U;
inline constexpr uint32_t ADC_CHANNEL_2 = 2U;
inline constexpr uint32_t ADC_CHANNEL_3 = 3U;
inline constexpr uint32_t ADC_CHANNEL_4 = 4U;
inline constexpr uint32_t ADC_CHANNEL_5 = 5U;
inline constexpr uint32_t ADC_CHANNEL_6 = 6U;
inline constexpr uint32_t ADC_CHANNEL_7 = 7U;
inline constexpr uint32_t ADC_CHANNEL_8 = 8U;
inline constexpr uint32_t ADC_CHANNEL_9 = 9U;
// Channels 16 and 17 are internal sources without a pin. The temperature sensor needs about 17
// microseconds of sampling: at 12 MHz, 239.5 cycles give about 20.
inline constexpr uint32_t ADC_CHANNEL_TEMPSENSOR = 16U;
inline constexpr uint32_t ADC_CHANNEL_VREFINT = 17U;
inline constexpr uint32_t ADC_REGULAR_RANK_1 = 1U;
// Sample time codes (the SMPx fields), in ADC clock cycles.
inline constexpr uint32_t ADC_SAMPLETIME_1CYCLE_5 = 0x0U;
inline constexpr uint32_t ADC_SAMPLETIME_7CYCLES_5 = 0x1U;
inline constexpr uint32_t ADC_SAMPLETIME_13CYCLES_5 = 0x2U;
inline constexpr uint32_t ADC_SAMPLETIME_28CYCLES_5 = 0x3U;
inline constexpr uint32_t ADC_SAMPLETIME_41CYCLES_5 = 0x4U;
inline constexpr uint32_t ADC_SAMPLETIME_55CYCLES_5 = 0x5U;
inline constexpr uint32_t ADC_SAMPLETIME_71CYCLES_5 = 0x6U;
inline constexpr uint32_t ADC_SAMPLETIME_239CYCLES_5 = 0x7U;

extern "C" {
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef* hadc);
void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc);
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef* hadc, ADC_ChannelConfTypeDef* sConfig);
// Calibrate after initialisation and before the first start, while no conversion is running.
HAL_StatusTypeDef HAL_ADCEx_Calibration_Start(ADC_HandleTypeDef* hadc);
HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef* hadc);
HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef* hadc);
// Comes between start and reading the value; HAL_MAX_DELAY as Timeout means waiting without a
// limit.
HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef* hadc, uint32_t Timeout);
uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef* hadc);
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
