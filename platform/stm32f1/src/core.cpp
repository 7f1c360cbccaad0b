// The core's part of the platform on the chip: the millisecond tick count and the
// two instructions the firmware uses.
#include "stm32f1xx_hal.h"

extern "C" {

// Written by the tick interrupt, read by the main loop: one aligned word, no lock.
// Under the HAL's name, so a debugger (or the emulated kit) finds it.
volatile uint32_t uwTick = 0;  // NOLINT(readability-identifier-naming)

void HAL_IncTick(void) { uwTick = uwTick + 1U; }

uint32_t HAL_GetTick(void) { return uwTick; }

void __NOP(void) { __asm volatile("nop"); }  // NOLINT(bugprone-reserved-identifier)

void __WFI(void) { __asm volatile("wfi"); }  // NOLINT(bugprone-reserved-identifier)

}  // extern "C"
