// Interrupt controller and SysTick operations.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

// Priority grouping: the number of pre-emption bits of the 4 priority bits.
inline constexpr uint32_t NVIC_PRIORITYGROUP_0 = 0x7U;
inline constexpr uint32_t NVIC_PRIORITYGROUP_1 = 0x6U;
inline constexpr uint32_t NVIC_PRIORITYGROUP_2 = 0x5U;
inline constexpr uint32_t NVIC_PRIORITYGROUP_3 = 0x4U;
inline constexpr uint32_t NVIC_PRIORITYGROUP_4 = 0x3U;

inline constexpr uint32_t SYSTICK_CLKSOURCE_HCLK_DIV8 = 0x0U;
inline constexpr uint32_t SYSTICK_CLKSOURCE_HCLK = 0x4U;

extern "C" {
void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup);
void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority);
void HAL_NVIC_EnableIRQ(IRQn_Type IRQn);
void HAL_NVIC_DisableIRQ(IRQn_Type IRQn);
void HAL_NVIC_SetPendingIRQ(IRQn_Type IRQn);
void HAL_NVIC_ClearPendingIRQ(IRQn_Type IRQn);
uint32_t HAL_NVIC_GetPendingIRQ(IRQn_Type IRQn);
// Loads SysTick to interrupt every TicksNumb core clocks; 0 on success, 1 if too many.
uint32_t HAL_SYSTICK_Config(uint32_t TicksNumb);
void HAL_SYSTICK_CLKSourceConfig(uint32_t CLKSource);
void HAL_SYSTICK_IRQHandler(void);
void HAL_SYSTICK_Callback(void);

// Core instructions: no operation, and sleep until an interrupt arrives.
void __NOP(void);
void __WFI(void);
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
