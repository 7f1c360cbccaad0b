// The parts of the platform that belong to the core rather than to a peripheral:
// the millisecond tick count and the two instructions the firmware uses, each
// costing its cycles in virtual time. The tick read is in entries.cpp.
#include "stm32f1xx_hal.h"
#include "vchip/cost_model.h"
#include "vchip/host_core.h"
#include "vchip/mcu.h"

extern "C" {

void HAL_IncTick(void) {
  vchip::HostCore& core = vchip::activeHostCore();
  core.spendCycles(vchip::cost::kIncTickCycles);
  core.chip().incrementTick();
}

void __NOP(void) {
  vchip::activeHostCore().spendCycles(vchip::cost::kNopCycles);
}  // NOLINT(bugprone-reserved-identifier)

void __WFI(void) { vchip::activeHostCore().sleepUntilEvent(); }  // NOLINT(bugprone-reserved-identifier)

}  // extern "C"
