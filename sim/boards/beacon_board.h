// The beacon board on the host: its firmware on a virtual STM32F103 without a
// crystal, the RFM69 module on SPI1 (chip select PA4, reset PB1) on a radio
// medium, and the lift-off switch on PB13, which holds the input low while the
// rocket stands on the pad. Tests and tools watch its pins and the air.
#pragma once

#include <cstdint>

#include "devices/rfm69_model.h"
#include "sim/mcu.h"
#include "world/radio_medium.h"

namespace sim {

class BeaconBoard {
 public:
  // Pins of the board that are worth watching from outside.
  static constexpr Pin kLed = pc(13);
  static constexpr Pin kBuzzer = pb(14);
  static constexpr Pin kAnalogEnable = pb(12);
  static constexpr Pin kAnalogData = pa(9);
  static constexpr Pin kLiftOff = pb(13);
  static constexpr Pin kRadioDio2 = pb(0);

  // Powers the board up on `medium` at `position`, on the pad; `tickStart` is the
  // millisecond tick the firmware starts from (a few seconds before 2^32 tests the wrap);
  // `powerOnAt` later than 0 is a reset, or a board switched on while others run.
  explicit BeaconBoard(RadioMedium& medium, Position position = {}, std::uint32_t tickStart = 0, Nanos powerOnAt = 0);
  BeaconBoard(const BeaconBoard&) = delete;
  BeaconBoard& operator=(const BeaconBoard&) = delete;
  ~BeaconBoard();

  // Moves the lift-off switch: at once, or at a later virtual time.
  void setOnGround(bool onGround);
  void liftOffAt(Nanos time);
  void backOnGroundAt(Nanos time);

  void runUntil(Nanos time) { mcu_.runUntil(time); }
  void runFor(Nanos duration) { mcu_.runFor(duration); }

  [[nodiscard]] Mcu& chip() { return mcu_; }
  [[nodiscard]] const Mcu& chip() const { return mcu_; }
  [[nodiscard]] Rfm69Model& radio() { return radio_; }
  [[nodiscard]] const Rfm69Model& radio() const { return radio_; }

 private:
  Mcu mcu_;
  Rfm69Model radio_;
};

}  // namespace sim
