/*
 * Turns presses and releases into pin levels, inverted because pressed is low, either at once or
 * as actions scheduled on the chip.
 */
#include "devices/push_button.h"

namespace kit {

PushButton::PushButton(Chip& chip, Pin pin) : chip_(chip), pin_(pin) { chip_.drivePin(pin_, true); }

void PushButton::set(Nanos at, bool pressed) {
  if (at <= chip_.now()) {
    chip_.drivePin(pin_, !pressed);
  } else {
    chip_.at(at, [this, pressed] { chip_.drivePin(pin_, !pressed); });
  }
}

void PushButton::press(Nanos at) { set(at, true); }

void PushButton::release(Nanos at) { set(at, false); }

void PushButton::hold(Nanos at, Nanos duration) {
  press(at);
  release(at + duration);
}

// With `at` 1000, two bounces and width 10, it opens at 1010 and 1030 and closes at 1020 and 1040.
void PushButton::bouncyPress(Nanos at, int bounces, Nanos width) {
  press(at);
  for (int i = 0; i < bounces; ++i) {
    const Nanos opening = at + (width * static_cast<Nanos>((2 * i) + 1));
    release(opening);
    press(opening + width);
  }
}

}  // namespace kit
