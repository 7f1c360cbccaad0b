// A push button on an input that reads low while it is pressed. The locator board
// has no pull resistor inside the chip on that pin, so the button needs one on the
// board; this model stands for the button with that pull-up and drives both levels:
// low while pressed, high while released.
#pragma once

#include "devices/chip_names.h"
#include "vchip/chip.h"
#include "vchip/pin.h"
#include "vchip/time.h"

namespace kit {

class PushButton {
 public:
  // Released from the start.
  PushButton(Chip& chip, Pin pin);
  PushButton(const PushButton&) = delete;
  PushButton& operator=(const PushButton&) = delete;
  ~PushButton() = default;

  void press(Nanos at);
  void release(Nanos at);
  // Pressed at `at` for `duration`.
  void hold(Nanos at, Nanos duration);
  // A contact that chatters as it closes: `bounces` short openings of `width`
  // each after the first closing, then it stays pressed.
  void bouncyPress(Nanos at, int bounces, Nanos width);
  [[nodiscard]] bool pressed() const { return !chip_.pinLevel(pin_); }

 private:
  void set(Nanos at, bool pressed);

  Chip& chip_;
  Pin pin_;
};

}  // namespace kit
