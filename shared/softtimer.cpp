/*
 * Each query derives elapsed time afresh from the HAL tick.
 */
#include "softTimer.h"

#include "stm32f1xx_hal.h"

void softimSet(SoftTimer* timer, uint32_t interval) {
  timer->interval = interval;
  timer->startTime = HAL_GetTick();
}

void softimReset(SoftTimer* timer) { timer->startTime = HAL_GetTick(); }

// Unsigned wrap: start 0xFFFFFFF0, now 0x10 gives 32 ms.
uint32_t softimElapsed(SoftTimer* timer) { return HAL_GetTick() - timer->startTime; }

bool softimPassed(SoftTimer* timer) { return softimElapsed(timer) >= timer->interval; }
