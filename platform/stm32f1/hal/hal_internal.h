// Helpers shared by the HAL's source files; not part of the platform API.
#pragma once

#include <cstdint>

#include "stm32f1xx_hal.h"

// Priority of the tick interrupt, kept for restarting the tick after a clock change.
extern "C" uint32_t uwTickPrio;

// Polls `ready` until it holds or `timeoutMs` ticks have passed since the call.
// Returns whether it held; HAL_MAX_DELAY waits for ever.
template <typename Condition>
bool halWaitUntil(Condition ready, uint32_t timeoutMs) {
  const uint32_t start = HAL_GetTick();
  while (!ready()) {
    if (timeoutMs != HAL_MAX_DELAY && (HAL_GetTick() - start) >= timeoutMs) {
      return ready();
    }
  }
  return true;
}

// Spins for about `cycles` core clock cycles (settling times below one tick).
void halSpinCycles(uint32_t cycles);

// Index 0 to 3 of GPIOA to GPIOD, or -1 for any other pointer.
int halGpioPortIndex(const GPIO_TypeDef* port);
