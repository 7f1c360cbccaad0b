// Timers: time base, output compare channels, encoder interface and the update
// interrupt, through the timer registers.
#include "hal_internal.h"

namespace {

// The output enable bits of channels 1 to 4 in CCER, 0x1111 together.
constexpr uint32_t kAllChannelEnables = (1U << 0) | (1U << 4) | (1U << 8) | (1U << 12);

// Guards the accesses to RCR and BDTR, the registers for the repetition counter and the main
// output enable.
bool isAdvanced(const TIM_TypeDef* tim) { return tim == TIM1; }

bool validChannel(uint32_t channel) {
  return channel == TIM_CHANNEL_1 || channel == TIM_CHANNEL_2 || channel == TIM_CHANNEL_3 || channel == TIM_CHANNEL_4;
}

// Enable bit of a channel in CCER: channels are 4 bits apart, TIM_CHANNEL_n is 4 * (n - 1).
uint32_t channelEnableBit(uint32_t channel) { return 1U << channel; }

// Replaces only the configured CR1 fields, so CEN keeps its value. Prescaler and period are each
// one less than their divisors: at a 72 MHz timer clock, 71 and 999 give 72 MHz / 72 / 1000 = 1
// kHz.
void baseSetConfig(TIM_TypeDef* tim, const TIM_Base_InitTypeDef& init) {
  uint32_t cr1 = tim->CR1;
  cr1 &= ~(TIM_CR1_DIR | TIM_CR1_CMS | TIM_CR1_CKD | TIM_CR1_ARPE);
  cr1 |= (init.CounterMode & (TIM_CR1_DIR | TIM_CR1_CMS)) | (init.ClockDivision & TIM_CR1_CKD) |
         (init.AutoReloadPreload & TIM_CR1_ARPE);
  tim->CR1 = cr1;
  tim->ARR = init.Period;
  tim->PSC = init.Prescaler;
  if (isAdvanced(tim)) {
    tim->RCR = init.RepetitionCounter;
  }
  // Load prescaler and reload now, then drop the update flag that this raises, so
  // that enabling the update interrupt does not fire it at once.
  tim->EGR = TIM_EGR_UG;
  // Writing 1 leaves a status flag alone, so the inverted mask clears UIF and no other flag. A
  // read-modify-write could lose a flag raised in between.
  tim->SR = ~TIM_SR_UIF;
}

using MspHook = void (*)(TIM_HandleTypeDef*);

// Shared by the base and output compare set-ups, which differ only in the board hook. The hook
// runs only from the reset state and before the first register access, so it can switch on the
// timer's clock.
HAL_StatusTypeDef initTimeBase(TIM_HandleTypeDef* htim, MspHook msp) {
  if (htim == nullptr || htim->Instance == nullptr) {
    return HAL_ERROR;
  }
  if (htim->State == HAL_TIM_STATE_RESET) {
    htim->Lock = HAL_UNLOCKED;
    msp(htim);
  }
  htim->State = HAL_TIM_STATE_BUSY;
  baseSetConfig(htim->Instance, htim->Init);
  htim->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

// The counter stops only when no channel output still needs it.
void disableCounterIfUnused(TIM_TypeDef* tim) {
  if ((tim->CCER & kAllChannelEnables) == 0U) {
    CLEAR_BIT(tim->CR1, TIM_CR1_CEN);
  }
}

// Returns a reference, so the caller writes straight to the register. Channels 1 and 2 (values 0
// and 4) share CCMR1, 3 and 4 (values 8 and 12) share CCMR2.
PlatformRegister& captureCompareMode(TIM_TypeDef* tim, uint32_t channel) {
  return channel < TIM_CHANNEL_3 ? tim->CCMR1 : tim->CCMR2;
}

// The default branch stands for channel 4, so the channel must have passed validChannel first.
PlatformRegister& compareValue(TIM_TypeDef* tim, uint32_t channel) {
  switch (channel) {
    case TIM_CHANNEL_1:
      return tim->CCR1;
    case TIM_CHANNEL_2:
      return tim->CCR2;
    case TIM_CHANNEL_3:
      return tim->CCR3;
    default:
      return tim->CCR4;
  }
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim) { return initTimeBase(htim, HAL_TIM_Base_MspInit); }

__attribute__((weak)) void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim) { UNUSED(htim); }

// The busy state marks a running time base: a second start gets HAL_ERROR until HAL_TIM_Base_Stop
// makes the handle ready again.
HAL_StatusTypeDef HAL_TIM_Base_Start(TIM_HandleTypeDef* htim) {
  if (htim->State != HAL_TIM_STATE_READY) {
    return HAL_ERROR;
  }
  htim->State = HAL_TIM_STATE_BUSY;
  SET_BIT(htim->Instance->CR1, TIM_CR1_CEN);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim) {
  if (htim->State != HAL_TIM_STATE_READY) {
    return HAL_ERROR;
  }
  htim->State = HAL_TIM_STATE_BUSY;
  // Enabled before the counter runs, so the first overflow already raises the interrupt.
  SET_BIT(htim->Instance->DIER, TIM_DIER_UIE);
  SET_BIT(htim->Instance->CR1, TIM_CR1_CEN);
  return HAL_OK;
}

// The handle becomes ready even if the counter keeps running for a channel that is still enabled.
HAL_StatusTypeDef HAL_TIM_Base_Stop(TIM_HandleTypeDef* htim) {
  disableCounterIfUnused(htim->Instance);
  htim->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Base_Stop_IT(TIM_HandleTypeDef* htim) {
  // Switched off separately, because the counter may go on for other channels and would otherwise
  // keep raising update interrupts.
  CLEAR_BIT(htim->Instance->DIER, TIM_DIER_UIE);
  return HAL_TIM_Base_Stop(htim);
}

HAL_StatusTypeDef HAL_TIM_ConfigClockSource(TIM_HandleTypeDef* htim, TIM_ClockConfigTypeDef* sClockSourceConfig) {
  if (htim == nullptr || sClockSourceConfig == nullptr || sClockSourceConfig->ClockSource != TIM_CLOCKSOURCE_INTERNAL) {
    return HAL_ERROR;  // only the internal clock is used by these boards
  }
  // Slave mode off and no external trigger: the counter runs from the internal clock.
  CLEAR_BIT(htim->Instance->SMCR, TIM_SMCR_SMS | TIM_SMCR_TS | TIM_SMCR_ECE);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIMEx_MasterConfigSynchronization(TIM_HandleTypeDef* htim,
                                                        TIM_MasterConfigTypeDef* sMasterConfig) {
  if (htim == nullptr || sMasterConfig == nullptr) {
    return HAL_ERROR;
  }
  // MMS chooses which event the timer sends out as its trigger; the masks keep the rest of CR2 and
  // SMCR unchanged.
  MODIFY_REG(htim->Instance->CR2, TIM_CR2_MMS, sMasterConfig->MasterOutputTrigger & TIM_CR2_MMS);
  MODIFY_REG(htim->Instance->SMCR, TIM_SMCR_MSM, sMasterConfig->MasterSlaveMode & TIM_SMCR_MSM);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_OC_Init(TIM_HandleTypeDef* htim) { return initTimeBase(htim, HAL_TIM_OC_MspInit); }

__attribute__((weak)) void HAL_TIM_OC_MspInit(TIM_HandleTypeDef* htim) { UNUSED(htim); }

HAL_StatusTypeDef HAL_TIM_OC_ConfigChannel(TIM_HandleTypeDef* htim, TIM_OC_InitTypeDef* sConfig, uint32_t Channel) {
  if (htim == nullptr || sConfig == nullptr || !validChannel(Channel)) {
    return HAL_ERROR;
  }
  TIM_TypeDef* tim = htim->Instance;
  // The channel's direction bits can only be written while it is disabled. It stays off after this
  // call until HAL_TIM_OC_Start.
  CLEAR_BIT(tim->CCER, channelEnableBit(Channel));
  // Channels 1 and 3 use the low byte of their mode register, 2 and 4 the high byte.
  const uint32_t modeShift = (Channel == TIM_CHANNEL_2 || Channel == TIM_CHANNEL_4) ? 8U : 0U;
  // The channel 1 masks serve all four channels once shifted, as both mode registers have the same
  // layout: channel 4 uses CCMR2 with a shift of 8. Clearing CC1S makes the channel an output.
  MODIFY_REG(captureCompareMode(tim, Channel), (TIM_CCMR1_CC1S | TIM_CCMR1_OC1M | TIM_CCMR1_OC1FE) << modeShift,
             ((sConfig->OCMode & TIM_CCMR1_OC1M) | (sConfig->OCFastMode & TIM_CCMR1_OC1FE)) << modeShift);
  // The channel value is also the shift: for channel 3 the polarity bit moves from bit 1 to bit 9.
  MODIFY_REG(tim->CCER, TIM_CCER_CC1P << Channel, (sConfig->OCPolarity & TIM_CCER_CC1P) << Channel);
  compareValue(tim, Channel) = sConfig->Pulse;
  return HAL_OK;
}

// Starts the counter as well, and leaves the handle's State alone, so channels can be started one
// after another on the same timer.
HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* htim, uint32_t Channel) {
  if (htim == nullptr || !validChannel(Channel)) {
    return HAL_ERROR;
  }
  TIM_TypeDef* tim = htim->Instance;
  SET_BIT(tim->CCER, channelEnableBit(Channel));
  if (isAdvanced(tim)) {
    // On TIM1 the outputs stay inactive without the main output enable, whatever CCER says.
    SET_BIT(tim->BDTR, TIM_BDTR_MOE);
  }
  SET_BIT(tim->CR1, TIM_CR1_CEN);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* htim, uint32_t Channel) {
  if (htim == nullptr || !validChannel(Channel)) {
    return HAL_ERROR;
  }
  TIM_TypeDef* tim = htim->Instance;
  CLEAR_BIT(tim->CCER, channelEnableBit(Channel));
  // The main output enable is common to all channels, so it falls only with the last one. With
  // channels 1 and 2 on, stopping 1 leaves 0x10 in CCER, and both the outputs and the counter stay
  // on.
  if (isAdvanced(tim) && (tim->CCER & kAllChannelEnables) == 0U) {
    CLEAR_BIT(tim->BDTR, TIM_BDTR_MOE);
  }
  disableCounterIfUnused(tim);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Encoder_Init(TIM_HandleTypeDef* htim, TIM_Encoder_InitTypeDef* sConfig) {
  if (htim == nullptr || htim->Instance == nullptr || sConfig == nullptr) {
    return HAL_ERROR;
  }
  if (htim->State == HAL_TIM_STATE_RESET) {
    htim->Lock = HAL_UNLOCKED;
    HAL_TIM_Encoder_MspInit(htim);
  }
  htim->State = HAL_TIM_STATE_BUSY;
  TIM_TypeDef* tim = htim->Instance;
  // Encoder mode is off while the time base and inputs change, and is set again as the last
  // register write, so the counter does not follow half-configured inputs.
  CLEAR_BIT(tim->SMCR, TIM_SMCR_SMS);
  baseSetConfig(tim, htim->Init);
  CLEAR_BIT(tim->CCER, TIM_CCER_CC1E | TIM_CCER_CC2E);
  // Input 2 uses the same layout as input 1, one byte higher: a filter of 0xF becomes 0xF0 for
  // input 1 and 0xF000 for input 2.
  MODIFY_REG(tim->CCMR1,
             TIM_CCMR1_CC1S | TIM_CCMR1_IC1PSC | TIM_CCMR1_IC1F | TIM_CCMR1_CC2S | TIM_CCMR1_IC2PSC | TIM_CCMR1_IC2F,
             (sConfig->IC1Selection & 0x3U) | (sConfig->IC1Prescaler & 0xCU) | ((sConfig->IC1Filter & 0xFU) << 4U) |
                 ((sConfig->IC2Selection & 0x3U) << 8U) | ((sConfig->IC2Prescaler & 0xCU) << 8U) |
                 ((sConfig->IC2Filter & 0xFU) << 12U));
  // Both polarities are given in channel 1 coding, so the second moves up 4 bits, from 0x2 to
  // 0x20.
  MODIFY_REG(tim->CCER, TIM_CCER_CC1P | TIM_CCER_CC2P,
             (sConfig->IC1Polarity & TIM_CCER_CC1P) | ((sConfig->IC2Polarity & TIM_CCER_CC1P) << 4U));
  MODIFY_REG(tim->SMCR, TIM_SMCR_SMS, sConfig->EncoderMode & TIM_SMCR_SMS);
  htim->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

__attribute__((weak)) void HAL_TIM_Encoder_MspInit(TIM_HandleTypeDef* htim) { UNUSED(htim); }

// Accepts channel 1, channel 2 or both, the two encoder inputs; another channel leaves no enable
// bit selected and gives HAL_ERROR.
HAL_StatusTypeDef HAL_TIM_Encoder_Start(TIM_HandleTypeDef* htim, uint32_t Channel) {
  if (htim == nullptr) {
    return HAL_ERROR;
  }
  uint32_t enables = 0U;
  if (Channel == TIM_CHANNEL_1 || Channel == TIM_CHANNEL_ALL) {
    enables |= TIM_CCER_CC1E;
  }
  if (Channel == TIM_CHANNEL_2 || Channel == TIM_CHANNEL_ALL) {
    enables |= TIM_CCER_CC2E;
  }
  if (enables == 0U) {
    return HAL_ERROR;
  }
  SET_BIT(htim->Instance->CCER, enables);
  SET_BIT(htim->Instance->CR1, TIM_CR1_CEN);
  return HAL_OK;
}

// Checks the enable bit as well as the flag, since UIF is also set on updates nobody asked to hear
// about. The flag is cleared before the callback, so an update that arrives during it stays
// pending and is not lost.
void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim) {
  TIM_TypeDef* tim = htim->Instance;
  if ((tim->SR & TIM_SR_UIF) != 0U && (tim->DIER & TIM_DIER_UIE) != 0U) {
    tim->SR = ~TIM_SR_UIF;  // status flags clear when written with 0
    HAL_TIM_PeriodElapsedCallback(htim);
  }
}

// A board's own definition replaces this one and serves every timer whose interrupt reaches
// HAL_TIM_IRQHandler, so it has to tell them apart by the handle.
__attribute__((weak)) void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) { UNUSED(htim); }

}  // extern "C"
