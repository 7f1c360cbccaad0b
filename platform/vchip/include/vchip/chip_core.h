// The core that runs a chip's firmware, as the chip sees it. Two kinds implement
// it: the host core (the firmware built for the host, run on a fiber, its work
// charged per basic block: host_core.h) and the emulated core (a chip image on the
// emulated Cortex-M3: platform/emu). The chip drives either through this and tells
// it what happens around it; a core that has no use for a call leaves it be.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vchip/time.h"

namespace vchip {

struct FirmwareFrame;
class Spi;

class ChipCore {
 public:
  ChipCore() = default;
  ChipCore(const ChipCore&) = delete;
  ChipCore& operator=(const ChipCore&) = delete;
  ChipCore(ChipCore&&) = delete;
  ChipCore& operator=(ChipCore&&) = delete;
  virtual ~ChipCore() = default;

  // Whether the chip's time moves with the core's own work (the host core charges
  // it as it goes), rather than catching up with the core's clock (an emulated core).
  [[nodiscard]] virtual bool drivesChipTime() const = 0;
  // Runs the firmware until `time`; the chip's models follow.
  virtual void runUntil(Nanos time) = 0;
  // Lets time pass with the core asleep.
  virtual void idleUntil(Nanos time) = 0;

  // Time is about to move through what falls due; then it has moved.
  virtual void advanceBegins() {}
  virtual void advanceEnded() {}
  // An access added or removed an event.
  virtual void eventsMoved() {}
  // Takes the interrupts that may pre-empt what runs now (an emulated core takes
  // them between its own instructions).
  virtual void takeInterrupts() {}
  // Something the firmware could observe changed; the core clock changed; the
  // clock control was written (a gate may have opened or closed).
  virtual void worldChanged() {}
  virtual void clocksChanged() {}
  virtual void clocksWritten() {}
  // The millisecond tick changed.
  virtual void tickChanged(std::uint32_t /*tick*/) {}
  // A read that changes nothing (an input pin, a quiet status word): an idle call,
  // where the firmware's repeats may be sought. `frame` is null where none was taken.
  virtual void quietRead(const FirmwareFrame* /*frame*/) {}

  // Hints from the peripherals for a core that reads registers in place.
  // Whether register word `word` (of the register file) may be read directly now.
  virtual void allowDirectRead(std::size_t /*word*/, bool /*allowed*/) {}
  // The next write of `bus`'s data register may wait for the core's next entry.
  virtual void offerBufferedWrite(Spi& /*bus*/, std::uint32_t /*statusAfter*/) {}
  // Whether a bus transaction may be followed as a span that can repeat; one
  // opened; one closed having changed nothing, its devices answering alike until
  // `answersHoldUntil`.
  [[nodiscard]] virtual bool mayOpenBusSpan() const { return false; }
  virtual void busSpanOpened() {}
  virtual void quietBusSpan(Nanos /*answersHoldUntil*/) {}
};

}  // namespace vchip
