// Flash access control: wait states and prefetch.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

inline constexpr uint32_t FLASH_LATENCY_0 = 0x0U;
inline constexpr uint32_t FLASH_LATENCY_1 = 0x1U;
inline constexpr uint32_t FLASH_LATENCY_2 = 0x2U;

#define __HAL_FLASH_PREFETCH_BUFFER_ENABLE() SET_BIT(FLASH->ACR, FLASH_ACR_PRFTBE)
#define __HAL_FLASH_SET_LATENCY(LATENCY) MODIFY_REG(FLASH->ACR, FLASH_ACR_LATENCY, (LATENCY))
#define __HAL_FLASH_GET_LATENCY() READ_BIT(FLASH->ACR, FLASH_ACR_LATENCY)
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
