// The beacon board on the host: its firmware on a virtual STM32F103 without a
// crystal, the RFM69 module on SPI1 (chip select PA4, reset PB1) on a radio
// medium, and the lift-off switch on PB13, which holds the input low while the
// rocket stands on the pad. The firmware is either the host build linked in or
// the chip image on the emulated core, with the same devices on the same chip
// models. Tests and tools watch its pins and the air.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "boards/board_wiring.h"
#include "devices/chip_names.h"
#include "devices/rfm69_model.h"
#include "emu/emulated_chip.h"
#include "radio/radio_medium.h"
#include "vchip/mcu.h"

namespace kit {

class BeaconBoard {
 public:
  // Pins of the board that are worth watching from outside.
  static constexpr Pin kLed = wiring::beacon::kLed;
  static constexpr Pin kBuzzer = wiring::beacon::kBuzzer;
  static constexpr Pin kAnalogEnable = wiring::beacon::kAnalogEnable;
  static constexpr Pin kAnalogData = wiring::beacon::kAnalogData;
  static constexpr Pin kLiftOff = wiring::beacon::kLiftOff;
  static constexpr Pin kRadioDio2 = wiring::kRadioDio2;

  // Powers the board up on `medium` at `position`, on the pad; `tickStart` is the
  // millisecond tick the firmware starts from (a few seconds before 2^32 tests the wrap);
  // `powerOnAt` later than 0 is a reset, or a board switched on while others run.
  // `radioName` names its radio on the air.
  explicit BeaconBoard(RadioMedium& medium, Position position = {}, std::uint32_t tickStart = 0, Nanos powerOnAt = 0,
                       std::string radioName = "beacon");
  // The same board running the chip image `chipImage` (txunit.elf) on the emulated core.
  BeaconBoard(const vchip::emu::ElfImage& chipImage, RadioMedium& medium, Position position = {},
              std::uint32_t tickStart = 0, Nanos powerOnAt = 0, std::string radioName = "beacon");
  BeaconBoard(const BeaconBoard&) = delete;
  BeaconBoard& operator=(const BeaconBoard&) = delete;
  ~BeaconBoard();

  // Moves the lift-off switch: at once, or at a later virtual time.
  void setOnGround(bool onGround);
  void liftOffAt(Nanos time);
  void backOnGroundAt(Nanos time);

  void runUntil(Nanos time) { mcu_.runUntil(time); }
  void runFor(Nanos duration) { mcu_.runFor(duration); }

  [[nodiscard]] vchip::Mcu& chip() { return mcu_; }
  [[nodiscard]] const vchip::Mcu& chip() const { return mcu_; }
  [[nodiscard]] Rfm69Model& radio() { return radio_; }
  [[nodiscard]] const Rfm69Model& radio() const { return radio_; }
  // The emulated core with the image; null for the host build.
  [[nodiscard]] vchip::emu::EmulatedChip* chipImage() { return emulated_.get(); }

 private:
  BeaconBoard(std::unique_ptr<vchip::Mcu> host, std::unique_ptr<vchip::emu::EmulatedChip> emulated, RadioMedium& medium,
              Position position, std::string radioName);

  std::unique_ptr<vchip::Mcu> host_;
  std::unique_ptr<vchip::emu::EmulatedChip> emulated_;
  vchip::Mcu& mcu_;
  Rfm69Model radio_;
};

}  // namespace kit
