// ADC1 regular conversions: set-up, calibration, software start and polling.
#include "hal_internal.h"

namespace {

constexpr uint32_t kCalibrationTimeoutMs = 10U;
constexpr uint32_t kStabilisationMicroseconds = 1U;  // tSTAB after switching the converter on
constexpr uint32_t kMaxChannel = 17U;
constexpr uint32_t kMaxRank = 16U;

// Converts the time to core cycles, 72 of them at 72 MHz. The clock is divided down to whole
// megahertz first.
void waitStabilisation() { halSpinCycles(kStabilisationMicroseconds * (SystemCoreClock / 1000000U)); }

// Writing ADON again while the converter is on would start a conversion on this chip, so an active
// converter is left alone.
void switchOn(ADC_TypeDef* adc) {
  if ((adc->CR2 & ADC_CR2_ADON) == 0U) {
    SET_BIT(adc->CR2, ADC_CR2_ADON);
    waitStabilisation();
  }
}

// Waits for a bit that the hardware clears when it is done, and returns false on timeout.
bool bitClears(ADC_TypeDef* adc, uint32_t bit) {
  return halWaitUntil([adc, bit] { return (adc->CR2 & bit) == 0U; }, kCalibrationTimeoutMs);
}

// The regular sequence holds six ranks per register, five bits each, from SQR3 up.
PlatformRegister& sequenceRegister(ADC_TypeDef* adc, uint32_t rank) {
  if (rank <= 6U) {
    return adc->SQR3;
  }
  return rank <= 12U ? adc->SQR2 : adc->SQR1;
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef* hadc) {
  if (hadc == nullptr || hadc->Instance == nullptr) {
    return HAL_ERROR;
  }
  // The board set-up hook runs just for a handle in the reset state, so a second call changes the
  // settings without repeating it.
  if (hadc->State == HAL_ADC_STATE_RESET) {
    hadc->Lock = HAL_UNLOCKED;
    HAL_ADC_MspInit(hadc);
  }
  ADC_TypeDef* adc = hadc->Instance;
  const ADC_InitTypeDef& init = hadc->Init;
  // The converter is off while it is configured and stays off afterwards; calibration or start
  // switches it on.
  CLEAR_BIT(adc->CR2, ADC_CR2_ADON);
  const uint32_t continuous = init.ContinuousConvMode == ENABLE ? ADC_CR2_CONT : 0U;
  MODIFY_REG(adc->CR2, ADC_CR2_ALIGN | ADC_CR2_CONT | ADC_CR2_EXTSEL,
             (init.DataAlign & ADC_CR2_ALIGN) | continuous | (init.ExternalTrigConv & ADC_CR2_EXTSEL));
  uint32_t cr1 = init.ScanConvMode & ADC_CR1_SCAN;
  if (init.DiscontinuousConvMode == ENABLE && init.NbrOfDiscConversion > 0U) {
    // The field holds the group size less one, so groups of 3 are stored as 2.
    cr1 |= ADC_CR1_DISCEN | (((init.NbrOfDiscConversion - 1U) & 0x7U) << 13U);
  }
  MODIFY_REG(adc->CR1, ADC_CR1_SCAN | ADC_CR1_DISCEN | (0x7U << 13U), cr1);
  // Without scan mode the length stays 0, which means one conversion, whatever number was asked
  // for. With scan, 4 conversions are stored as 3.
  const uint32_t length =
      (init.ScanConvMode != ADC_SCAN_DISABLE && init.NbrOfConversion > 0U) ? init.NbrOfConversion - 1U : 0U;
  MODIFY_REG(adc->SQR1, 0xFU << 20U, (length & 0xFU) << 20U);
  hadc->ErrorCode = 0U;
  hadc->State = HAL_ADC_STATE_READY;
  return HAL_OK;
}

__attribute__((weak)) void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc) { UNUSED(hadc); }

HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef* hadc, ADC_ChannelConfTypeDef* sConfig) {
  if (hadc == nullptr || sConfig == nullptr || sConfig->Channel > kMaxChannel || sConfig->Rank == 0U ||
      sConfig->Rank > kMaxRank) {
    return HAL_ERROR;
  }
  ADC_TypeDef* adc = hadc->Instance;
  // Rank 8 is the second field of SQR2: (8 - 1) % 6 = 1, a shift of 5 bits.
  const uint32_t rankShift = 5U * ((sConfig->Rank - 1U) % 6U);
  MODIFY_REG(sequenceRegister(adc, sConfig->Rank), 0x1FU << rankShift, sConfig->Channel << rankShift);
  const uint32_t channel = sConfig->Channel;
  PlatformRegister& sampleRegister = channel < 10U ? adc->SMPR2 : adc->SMPR1;
  // Sampling times take three bits per channel, ten channels to a register. Channel 12 is in SMPR1
  // at bit 6.
  const uint32_t sampleShift = 3U * (channel % 10U);
  MODIFY_REG(sampleRegister, 0x7U << sampleShift, (sConfig->SamplingTime & 0x7U) << sampleShift);
  return HAL_OK;
}

// The old calibration must be reset completely before a new one begins. Each of the two steps has
// its own timeout, and the converter is left on in either case.
HAL_StatusTypeDef HAL_ADCEx_Calibration_Start(ADC_HandleTypeDef* hadc) {
  if (hadc == nullptr || hadc->State == HAL_ADC_STATE_RESET) {
    return HAL_ERROR;
  }
  ADC_TypeDef* adc = hadc->Instance;
  switchOn(adc);
  SET_BIT(adc->CR2, ADC_CR2_RSTCAL);
  if (!bitClears(adc, ADC_CR2_RSTCAL)) {
    return HAL_TIMEOUT;
  }
  SET_BIT(adc->CR2, ADC_CR2_CAL);
  return bitClears(adc, ADC_CR2_CAL) ? HAL_OK : HAL_TIMEOUT;
}

HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef* hadc) {
  if (hadc == nullptr || hadc->State == HAL_ADC_STATE_RESET) {
    return HAL_ERROR;
  }
  ADC_TypeDef* adc = hadc->Instance;
  switchOn(adc);
  hadc->State = HAL_ADC_STATE_BUSY;
  if ((adc->CR2 & ADC_CR2_EXTSEL) == ADC_SOFTWARE_START) {
    // The software start is itself one of the trigger sources, so it needs the trigger enable bit
    // too. With another source, the branch below just arms the converter.
    SET_BIT(adc->CR2, ADC_CR2_SWSTART | ADC_CR2_EXTTRIG);
  } else {
    SET_BIT(adc->CR2, ADC_CR2_EXTTRIG);
  }
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef* hadc) {
  if (hadc == nullptr) {
    return HAL_ERROR;
  }
  CLEAR_BIT(hadc->Instance->CR2, ADC_CR2_ADON);
  hadc->State = HAL_ADC_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef* hadc, uint32_t Timeout) {
  if (hadc == nullptr) {
    return HAL_ERROR;
  }
  ADC_TypeDef* adc = hadc->Instance;
  if (!halWaitUntil([adc] { return (adc->SR & ADC_SR_EOC) != 0U; }, Timeout)) {
    return HAL_TIMEOUT;
  }
  // Status flags clear when written with 0, so this clears STRT alone. EOC stays set until the
  // data register is read.
  adc->SR = ~ADC_SR_STRT;
  return HAL_OK;
}

// Reading the data also clears EOC, so the next poll waits for a new result.
uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef* hadc) { return hadc->Instance->DR; }

}  // extern "C"
