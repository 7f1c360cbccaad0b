// The core's part of the platform on the chip: the millisecond tick count and the
// two instructions the firmware uses.
#include "stm32f1xx_hal.h"

namespace {
// Written by the tick interrupt, read by the main loop: one aligned word, no lock.
volatile uint32_t tickCount = 0;
}  // namespace

extern "C" {

void HAL_IncTick(void) { tickCount = tickCount + 1U; }

uint32_t HAL_GetTick(void) { return tickCount; }

void __NOP(void) { __asm volatile("nop"); }  // NOLINT(bugprone-reserved-identifier)

void __WFI(void) { __asm volatile("wfi"); }  // NOLINT(bugprone-reserved-identifier)

}  // extern "C"
