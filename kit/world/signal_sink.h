// What a board tells of its signals for a waveform: every level change of its
// pins and every transaction on its SPI buses with its frames' times, as its chip
// logged them (the passes it skipped as repeats included), board time order kept
// per source. All calls are virtual and take values, so a board inside a loaded
// image tells a recorder in the kit's program.
#pragma once

#include "vchip/pin.h"
#include "vchip/spi.h"
#include "vchip/time.h"

namespace kit {

class SignalSink {
 public:
  SignalSink() = default;
  SignalSink(const SignalSink&) = delete;
  SignalSink& operator=(const SignalSink&) = delete;
  virtual ~SignalSink() = default;

  virtual void pinChanged(vchip::Pin pin, bool level, vchip::Nanos time) = 0;
  // A closed transaction on SPI bus `bus` (1 or 2).
  virtual void spiTransaction(int bus, const vchip::SpiTransaction& transaction) = 0;
  // Everything that happened before `time` has been told.
  virtual void toldUntil(vchip::Nanos time) = 0;
};

}  // namespace kit
