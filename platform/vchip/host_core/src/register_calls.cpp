// The register blocks of this image's host-built chip, and the hook through which
// every firmware write to them reaches the active chip's models (reads enter
// through entries.cpp).
#include "stm32f1xx_hal.h"
#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/host_core.h"

vchip::RegisterFile simRegisters;
vchip::BufferedWrite kitBufferedWrite{nullptr, nullptr, 0, nullptr, 0};

namespace vchip {

void writeRegister(PlatformRegister& reg, uint32_t value) {
  BufferedWrite& buffered = kitBufferedWrite;
  if (&reg == buffered.offered && kitDirectReads.interruptWaits == 0U) {
    if (kitBlockClock.ran() + cost::kRegisterAccessCycles < kitBlockClock.limit) {
      kitBlockClock.direct += cost::kRegisterAccessCycles;
      buffered.offered = nullptr;
      buffered.pending = &reg;
      buffered.value = value;
      buffered.status->setRaw(buffered.statusAfter);
      kitTickPlace.at = nullptr;  // the world changed
      return;
    }
  }
  HostCore* core = HostCore::active();
  if (core != nullptr) {
    core->writeRegister(reg, value);
  } else {
    reg.setRaw(value);
  }
}

}  // namespace vchip
