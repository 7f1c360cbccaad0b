// The register blocks of this image's host-built chip, and the hook through which
// every firmware write to them reaches the active chip's models (reads enter
// through firmware_entry.cpp).
#include "sim/mcu.h"
#include "stm32f1xx_hal.h"

sim::RegisterFile simRegisters;

namespace sim {

void writeRegister(PlatformRegister& reg, uint32_t value) {
  Mcu* mcu = activeMcu();
  if (mcu != nullptr) {
    mcu->writeRegister(reg, value);
  } else {
    reg.setRaw(value);
  }
}

}  // namespace sim
