/*
 * Turns two fuzz input bytes into a timed bus fault and books it on the chip's virtual clock. A
 * stall needs one action, which tells the SPI bus when to resume; the other faults take two, one
 * setting the radio's faults and one putting the base set back.
 */
#include "bus_faults.h"

namespace fuzz {

namespace {

constexpr std::uint8_t kFaultKinds = 6;
constexpr vchip::Nanos kLengthStep = vchip::milliseconds(10);

kit::Rfm69Faults radioFaultsOf(const FaultWindow& window, kit::Rfm69Faults faults) {
  switch (window.fault) {
    case BusFault::MisoFlipped:
      // A zero mask would flip nothing, so it becomes the lowest bit.
      faults.misoFlipped = window.bits == 0U ? 0x01U : window.bits;
      break;
    case BusFault::MisoLate:
      faults.misoLate = true;
      break;
    case BusFault::RadioDead:
      faults.dead = true;
      break;
    case BusFault::FlagsStuck:
      faults.irqFlags2Stuck |= window.bits;
      break;
    case BusFault::RadioStall:
    case BusFault::DisplayStall:
      break;
  }
  return faults;
}

}  // namespace

FaultWindow faultFrom(std::uint8_t kind, std::uint8_t length, vchip::Nanos from) {
  // Kind 200 gives fault 2 with bits 33 * 37 = 1221, cut to 197 by the byte cast.
  return FaultWindow{static_cast<BusFault>(kind % kFaultKinds), from, from + (kLengthStep * (1U + length)),
                     static_cast<std::uint8_t>(kind / kFaultKinds * 37U)};
}

void schedule(const FaultWindow& window, vchip::Mcu& chip, kit::Rfm69Model& radio, const kit::Rfm69Faults& base) {
  if (window.fault == BusFault::RadioStall || window.fault == BusFault::DisplayStall) {
    const int bus = window.fault == BusFault::RadioStall ? 1 : 2;
    chip.at(window.from, [&chip, bus, until = window.until] { chip.spi(bus).stallUntil(until); });
    return;
  }
  chip.at(window.from, [&radio, faults = radioFaultsOf(window, base)] { radio.setFaults(faults); });
  chip.at(window.until, [&radio, base] { radio.setFaults(base); });
}

}  // namespace fuzz
