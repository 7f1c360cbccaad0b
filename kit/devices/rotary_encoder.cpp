#include "devices/rotary_encoder.h"

#include <algorithm>

namespace kit {

namespace {

// Contacts closed in each quarter of the cycle, from the detent on, clockwise.
constexpr bool kAClosed[4] = {false, true, true, false};
constexpr bool kBClosed[4] = {false, false, true, true};

int quarter(int phase) { return ((phase % 4) + 4) % 4; }

}  // namespace

RotaryEncoder::RotaryEncoder(Chip& chip, Pin a, Pin b, int edgesPerDetent)
    : chip_(chip), a_(a), b_(b), edgesPerDetent_(edgesPerDetent) {
  setContacts(0);
}

void RotaryEncoder::setContact(Pin pin, bool closed) {
  // A closed contact ties the pin to ground; an open one leaves it to the pull-up.
  if (closed) {
    chip_.drivePin(pin, false);
  } else {
    chip_.releasePin(pin);
  }
}

void RotaryEncoder::setContacts(int phase) {
  setContact(a_, kAClosed[quarter(phase)]);
  setContact(b_, kBClosed[quarter(phase)]);
}

Nanos RotaryEncoder::turn(Nanos at, EncoderTurn how) { return step(at, how.detents * edgesPerDetent_, how); }

Nanos RotaryEncoder::step(Nanos at, int edges, EncoderTurn how) {
  Nanos time = std::max({at, busyUntil_, chip_.now()});
  const int direction = edges >= 0 ? 1 : -1;
  for (int i = 0; i < edges * direction; ++i) {
    const int from = phase_;
    const int to = phase_ + direction;
    time += how.edgeInterval;
    chip_.at(time, [this, to] { setContacts(to); });
    // Chatter: back to the old contact state and forward again, ending at the new one.
    for (int bounce = 1; bounce <= how.bouncesPerEdge; ++bounce) {
      const int state = bounce % 2 == 1 ? from : to;
      chip_.at(time + (how.bounceWidth * static_cast<Nanos>(bounce)), [this, state] { setContacts(state); });
    }
    if (how.bouncesPerEdge % 2 == 1) {
      chip_.at(time + (how.bounceWidth * static_cast<Nanos>(how.bouncesPerEdge + 1)), [this, to] { setContacts(to); });
    }
    phase_ = to;
  }
  busyUntil_ = time;
  return time;
}

}  // namespace kit
