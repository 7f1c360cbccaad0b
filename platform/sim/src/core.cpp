// The parts of the platform that belong to the core rather than to a peripheral:
// the millisecond tick count and the two instructions the firmware uses, each
// costing its cycles in virtual time. The tick read is in firmware_entry.cpp.
#include "sim/cost_model.h"
#include "sim/mcu.h"
#include "stm32f1xx_hal.h"

extern "C" {

void HAL_IncTick(void) {
  sim::Mcu& mcu = sim::activeChip();
  mcu.spendCycles(sim::cost::kIncTickCycles);
  mcu.incrementTick();
}

void __NOP(void) { sim::activeChip().spendCycles(sim::cost::kNopCycles); }  // NOLINT(bugprone-reserved-identifier)

void __WFI(void) { sim::activeChip().sleepUntilEvent(); }  // NOLINT(bugprone-reserved-identifier)

}  // extern "C"
