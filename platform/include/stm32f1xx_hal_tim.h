// Timers: time base with update interrupt, output compare, encoder interface.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

// Configures and runs the timers as a periodic time base, as output compare or PWM channels, or as
// a quadrature decoder. Each use has its own init call, which takes the shared handle, followed by
// channel or trigger settings and then a start call. In interrupt mode, the timer's vector passes
// the handle to HAL_TIM_IRQHandler, which ends in the period callback. The macros at the end
// bypass these calls and access the registers of a timer directly.
struct TIM_Base_InitTypeDef {
  // The hardware divides by this value plus one: 71 turns 72 MHz into 1 MHz.
  uint32_t Prescaler;
  uint32_t CounterMode;
  // The last count before the wrap, so a period lasts Period + 1 ticks: 999 at 1 MHz gives 1 ms.
  uint32_t Period;
  uint32_t ClockDivision;
  // Only TIM1 has a repetition counter on this chip.
  uint32_t RepetitionCounter;
  uint32_t AutoReloadPreload;
};

struct TIM_ClockConfigTypeDef {
  uint32_t ClockSource;
  uint32_t ClockPolarity;
  uint32_t ClockPrescaler;
  uint32_t ClockFilter;
};

struct TIM_MasterConfigTypeDef {
  uint32_t MasterOutputTrigger;
  uint32_t MasterSlaveMode;
};

// Pulse is the compare value held against the counter. The OCN and idle-state fields concern the
// complementary outputs and idle levels that only TIM1 has.
struct TIM_OC_InitTypeDef {
  uint32_t OCMode;
  uint32_t Pulse;
  uint32_t OCPolarity;
  uint32_t OCNPolarity;
  uint32_t OCFastMode;
  uint32_t OCIdleState;
  uint32_t OCNIdleState;
};

struct TIM_Encoder_InitTypeDef {
  uint32_t EncoderMode;
  uint32_t IC1Polarity;
  uint32_t IC1Selection;
  uint32_t IC1Prescaler;
  uint32_t IC1Filter;
  uint32_t IC2Polarity;
  uint32_t IC2Selection;
  uint32_t IC2Prescaler;
  uint32_t IC2Filter;
};

enum HAL_TIM_StateTypeDef : uint8_t {
  HAL_TIM_STATE_RESET = 0x00U,
  HAL_TIM_STATE_READY = 0x01U,
  HAL_TIM_STATE_BUSY = 0x02U,
  HAL_TIM_STATE_ERROR = 0x04U,
};

// One bit per channel, unlike the TIM_CHANNEL_x values, which are offsets. The two sets can't be
// swapped.
enum HAL_TIM_ActiveChannel : uint8_t {
  HAL_TIM_ACTIVE_CHANNEL_1 = 0x01U,
  HAL_TIM_ACTIVE_CHANNEL_2 = 0x02U,
  HAL_TIM_ACTIVE_CHANNEL_3 = 0x04U,
  HAL_TIM_ACTIVE_CHANNEL_4 = 0x08U,
  HAL_TIM_ACTIVE_CHANNEL_CLEARED = 0x00U,
};

struct TIM_HandleTypeDef {
  TIM_TypeDef* Instance;
  TIM_Base_InitTypeDef Init;
  HAL_TIM_ActiveChannel Channel;
  HAL_LockTypeDef Lock;
  HAL_TIM_StateTypeDef State;
};

inline constexpr uint32_t TIM_COUNTERMODE_UP = 0x0U;
inline constexpr uint32_t TIM_COUNTERMODE_DOWN = TIM_CR1_DIR;
// The three centre-aligned modes count alike, up and then down; they differ in whether compare
// flags are set while counting down, up or both.
inline constexpr uint32_t TIM_COUNTERMODE_CENTERALIGNED1 = 0x1U << 5U;
inline constexpr uint32_t TIM_COUNTERMODE_CENTERALIGNED2 = 0x2U << 5U;
inline constexpr uint32_t TIM_COUNTERMODE_CENTERALIGNED3 = 0x3U << 5U;
inline constexpr uint32_t TIM_CLOCKDIVISION_DIV1 = 0x0U;
// Slows the sampling clock of the input filters and the dead-time clock, not the counting itself.
inline constexpr uint32_t TIM_CLOCKDIVISION_DIV2 = 0x1U << 8U;
inline constexpr uint32_t TIM_CLOCKDIVISION_DIV4 = 0x2U << 8U;
inline constexpr uint32_t TIM_AUTORELOAD_PRELOAD_DISABLE = 0x0U;
// With preload, a new period waits for the next update event. Without it the change is immediate,
// and an up-counter already past the new value runs on to 65535 first: at count 800, a new limit
// of 500 is missed.
inline constexpr uint32_t TIM_AUTORELOAD_PRELOAD_ENABLE = TIM_CR1_ARPE;

inline constexpr uint32_t TIM_CLOCKSOURCE_INTERNAL = 0x1000U;
inline constexpr uint32_t TIM_TRGO_RESET = 0x0U;
inline constexpr uint32_t TIM_TRGO_ENABLE = 0x1U << 4U;
inline constexpr uint32_t TIM_TRGO_UPDATE = 0x2U << 4U;
inline constexpr uint32_t TIM_MASTERSLAVEMODE_DISABLE = 0x0U;
inline constexpr uint32_t TIM_MASTERSLAVEMODE_ENABLE = TIM_SMCR_MSM;

// Mode codes sit at the channel 1 position. Channels 2 and 4 need them 8 bits higher, and channels
// 3 and 4 use CCMR2.
inline constexpr uint32_t TIM_OCMODE_TIMING = 0x0U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCMODE_ACTIVE = 0x1U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCMODE_INACTIVE = 0x2U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCMODE_TOGGLE = 0x3U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCMODE_FORCED_INACTIVE = 0x4U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCMODE_FORCED_ACTIVE = 0x5U << TIM_CCMR1_OC1M_Pos;
// When counting up, PWM1 is active while the counter is below Pulse and PWM2 is the inverse.
// Period 999 with Pulse 250 gives a 25 % duty in PWM1.
inline constexpr uint32_t TIM_OCMODE_PWM1 = 0x6U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCMODE_PWM2 = 0x7U << TIM_CCMR1_OC1M_Pos;
inline constexpr uint32_t TIM_OCPOLARITY_HIGH = 0x0U;
// The channel 1 bit; other channels need it shifted left by their TIM_CHANNEL_x value.
inline constexpr uint32_t TIM_OCPOLARITY_LOW = TIM_CCER_CC1P;
inline constexpr uint32_t TIM_OCFAST_DISABLE = 0x0U;
inline constexpr uint32_t TIM_OCFAST_ENABLE = TIM_CCMR1_OC1FE;

inline constexpr uint32_t TIM_ENCODERMODE_TI1 = 0x1U;
inline constexpr uint32_t TIM_ENCODERMODE_TI2 = 0x2U;
// Counts the edges of both inputs, four per quadrature cycle; the single-input modes count two.
inline constexpr uint32_t TIM_ENCODERMODE_TI12 = 0x3U;
inline constexpr uint32_t TIM_ICPOLARITY_RISING = 0x0U;
inline constexpr uint32_t TIM_ICPOLARITY_FALLING = TIM_CCER_CC1P;
inline constexpr uint32_t TIM_ICSELECTION_DIRECTTI = 0x1U;
inline constexpr uint32_t TIM_ICSELECTION_INDIRECTTI = 0x2U;
inline constexpr uint32_t TIM_ICPSC_DIV1 = 0x0U;
inline constexpr uint32_t TIM_ICPSC_DIV2 = 0x1U << 2U;
inline constexpr uint32_t TIM_ICPSC_DIV4 = 0x2U << 2U;
inline constexpr uint32_t TIM_ICPSC_DIV8 = 0x3U << 2U;

// Each value is the channel's bit offset in CCER, four bits apart: channel 3 moves its enable bit
// up by 8.
inline constexpr uint32_t TIM_CHANNEL_1 = 0x0U;
inline constexpr uint32_t TIM_CHANNEL_2 = 0x4U;
inline constexpr uint32_t TIM_CHANNEL_3 = 0x8U;
inline constexpr uint32_t TIM_CHANNEL_4 = 0xCU;
// A marker for all channels, not an offset: 0x3C is 60, too far to shift a 32-bit word.
inline constexpr uint32_t TIM_CHANNEL_ALL = 0x3CU;

extern "C" {
HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim);
void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_Base_Start(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_Base_Stop(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_Base_Stop_IT(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_ConfigClockSource(TIM_HandleTypeDef* htim, TIM_ClockConfigTypeDef* sClockSourceConfig);
HAL_StatusTypeDef HAL_TIMEx_MasterConfigSynchronization(TIM_HandleTypeDef* htim,
                                                        TIM_MasterConfigTypeDef* sMasterConfig);
HAL_StatusTypeDef HAL_TIM_OC_Init(TIM_HandleTypeDef* htim);
void HAL_TIM_OC_MspInit(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_OC_ConfigChannel(TIM_HandleTypeDef* htim, TIM_OC_InitTypeDef* sConfig, uint32_t Channel);
HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* htim, uint32_t Channel);
HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* htim, uint32_t Channel);
HAL_StatusTypeDef HAL_TIM_Encoder_Init(TIM_HandleTypeDef* htim, TIM_Encoder_InitTypeDef* sConfig);
void HAL_TIM_Encoder_MspInit(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_Encoder_Start(TIM_HandleTypeDef* htim, uint32_t Channel);
// Serves a timer interrupt: clears the update flag and runs the period callback.
void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim);
// Runs in interrupt context and is shared by every timer, so compare htim->Instance before acting.
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim);
}

// Updates the handle along with the register, so that Init.Period stays true. AUTORELOAD is
// evaluated twice, so pass an expression without side effects.
#define __HAL_TIM_SET_AUTORELOAD(HANDLE, AUTORELOAD) \
  do {                                               \
    (HANDLE)->Instance->ARR = (AUTORELOAD);          \
    (HANDLE)->Init.Period = (AUTORELOAD);            \
  } while (0)
#define __HAL_TIM_GET_AUTORELOAD(HANDLE) ((HANDLE)->Instance->ARR)
#define __HAL_TIM_SET_COUNTER(HANDLE, COUNTER) ((HANDLE)->Instance->CNT = (COUNTER))
#define __HAL_TIM_GET_COUNTER(HANDLE) ((HANDLE)->Instance->CNT)
// The prescaler is buffered: the new value takes hold at the next update event. Init.Prescaler in
// the handle keeps its old value.
#define __HAL_TIM_SET_PRESCALER(HANDLE, PRESCALER) ((HANDLE)->Instance->PSC = (PRESCALER))
// In encoder mode the hardware drives this bit, so it tells the direction of rotation.
#define __HAL_TIM_IS_TIM_COUNTING_DOWN(HANDLE) (((HANDLE)->Instance->CR1 & TIM_CR1_DIR) == TIM_CR1_DIR)
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
