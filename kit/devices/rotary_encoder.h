// A mechanical rotary encoder: two switch contacts to ground, A and B, that close
// and open a quarter cycle apart as the shaft turns, so the board's pull-ups turn
// them into quadrature signals. At rest in a detent both contacts are open (high).
// Turning clockwise, A closes first; anticlockwise, B does. Each contact change may
// chatter: it bounces back and forth a few times before it settles.
#pragma once

#include <cstdint>

#include "devices/chip_names.h"
#include "vchip/chip.h"
#include "vchip/pin.h"
#include "vchip/time.h"

namespace kit {

struct EncoderTurn {
  int detents = 1;                        // positive clockwise, negative anticlockwise
  Nanos edgeInterval = milliseconds(2);   // time between two contact changes: the speed
  int bouncesPerEdge = 0;                 // extra reversals after each change
  Nanos bounceWidth = microseconds(100);  // how long each reversal lasts
};

class RotaryEncoder {
 public:
  // Contact changes per detent: a full quadrature cycle for the common 20-detent
  // encoders with 20 pulses per turn; 2 for those with a half cycle per detent.
  static constexpr int kDefaultEdgesPerDetent = 4;

  RotaryEncoder(Chip& chip, Pin a, Pin b, int edgesPerDetent = kDefaultEdgesPerDetent);
  RotaryEncoder(const RotaryEncoder&) = delete;
  RotaryEncoder& operator=(const RotaryEncoder&) = delete;
  ~RotaryEncoder() = default;

  // Turns the knob from virtual time `at` on; returns when the turn ends. Turns may
  // follow each other; one that starts before the last ended waits for it.
  Nanos turn(Nanos at, EncoderTurn how);
  // A movement of single contact changes, between detents: `edges` of them, positive
  // clockwise, each `how.edgeInterval` after the one before (`how.detents` unused).
  Nanos step(Nanos at, int edges, EncoderTurn how);
  [[nodiscard]] int position() const { return phase_; }  // in contact changes since start

 private:
  void setContacts(int phase);
  void setContact(Pin pin, bool closed);

  Chip& chip_;
  Pin a_;
  Pin b_;
  int edgesPerDetent_;
  int phase_ = 0;  // the phase the scheduled changes end at
  Nanos busyUntil_ = 0;
};

}  // namespace kit
