// Faults of a board's buses that a fuzz input carries, each for a window of
// virtual time: the radio's or the display's SPI bus stalling (frames finish only
// after the window, so transfers run into their time-outs), bits the radio module
// sends arriving inverted or a bit late, the module not answering at all, or its
// RegIrqFlags2 bits stuck set. Each window is scheduled on the chip, so it starts
// and ends wherever the firmware is at the time.
#pragma once

#include <cstdint>

#include "devices/rfm69_model.h"
#include "vchip/mcu.h"

namespace fuzz {

enum class BusFault : std::uint8_t { RadioStall, DisplayStall, MisoFlipped, MisoLate, RadioDead, FlagsStuck };

struct FaultWindow {
  BusFault fault = BusFault::RadioStall;
  vchip::Nanos from = 0;
  vchip::Nanos until = 0;
  std::uint8_t bits = 0;  // the flipped or stuck bits
};

// A window from two input bytes, the fault's kind and its length, starting at
// `from`: 10 ms to 2.56 s long.
FaultWindow faultFrom(std::uint8_t kind, std::uint8_t length, vchip::Nanos from);

// Schedules the window's start and end on `chip`, with `radio` the module on its
// radio bus, whose own faults `base` hold before, during and after the window.
void schedule(const FaultWindow& window, vchip::Mcu& chip, kit::Rfm69Model& radio, const kit::Rfm69Faults& base = {});

}  // namespace fuzz
