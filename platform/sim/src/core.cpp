// The parts of the platform that belong to the core rather than to a peripheral:
// the millisecond tick count and the two instructions the firmware uses, each
// costing its cycles in virtual time. The tick read is in firmware_entry.cpp.
#include "sim/cost_model.h"
#include "sim/mcu.h"
#include "stm32f1xx_hal.h"

namespace {

sim::Mcu& chip() {
  sim::Mcu* mcu = sim::activeMcu();
  if (mcu == nullptr) {
    throw std::logic_error("the platform is used with no virtual chip in place");
  }
  return *mcu;
}

}  // namespace

extern "C" {

void HAL_IncTick(void) {
  sim::Mcu& mcu = chip();
  mcu.spendCycles(sim::cost::kIncTickCycles);
  mcu.incrementTick();
}

void __NOP(void) { chip().spendCycles(sim::cost::kNopCycles); }  // NOLINT(bugprone-reserved-identifier)

void __WFI(void) { chip().sleepUntilEvent(); }  // NOLINT(bugprone-reserved-identifier)

}  // extern "C"
