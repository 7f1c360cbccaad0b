// Common types of the platform API: status codes, lock, enable state.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include <cstdint>

#include "stm32f103xb.h"

enum HAL_StatusTypeDef : uint8_t {
  HAL_OK = 0x00U,
  HAL_ERROR = 0x01U,
  HAL_BUSY = 0x02U,
  HAL_TIMEOUT = 0x03U,
};

enum HAL_LockTypeDef : uint8_t {
  HAL_UNLOCKED = 0x00U,
  HAL_LOCKED = 0x01U,
};

enum FunctionalState : uint8_t {
  DISABLE = 0U,
  ENABLE = 1U,
};

inline constexpr uint32_t HAL_MAX_DELAY = 0xFFFFFFFFU;

#define UNUSED(X) static_cast<void>(X)
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
