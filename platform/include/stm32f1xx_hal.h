// The platform API the firmware is written against: the operations and types of
// the STM32F1 HAL that both firmwares use, under the HAL's own names, so that the
// same source builds for the chip and for the virtual chip.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f103xb.h"
#include "stm32f1xx_hal_adc.h"
#include "stm32f1xx_hal_cortex.h"
#include "stm32f1xx_hal_def.h"
#include "stm32f1xx_hal_flash.h"
#include "stm32f1xx_hal_gpio.h"
#include "stm32f1xx_hal_rcc.h"
#include "stm32f1xx_hal_spi.h"
#include "stm32f1xx_hal_tim.h"
#include "stm32f1xx_hal_uart.h"

// Priority of the millisecond tick interrupt.
inline constexpr uint32_t TICK_INT_PRIORITY = 0U;

extern "C" {
// Prefetch on, four pre-emption priority bits, tick started, then HAL_MspInit.
HAL_StatusTypeDef HAL_Init(void);
void HAL_MspInit(void);
// Starts the 1 kHz tick from the current core clock value; the board may replace it.
HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority);
void HAL_IncTick(void);
uint32_t HAL_GetTick(void);
uint32_t HAL_GetTickPrio(void);
// Busy-waits until Delay + 1 ticks have passed.
void HAL_Delay(uint32_t Delay);
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
