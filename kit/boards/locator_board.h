// The locator board on the host: its firmware on a virtual STM32F103 with the
// 8 MHz crystal, the RFM69 module on SPI1 (chip select PA4, reset PB1) on a radio
// medium, the OLED panel on SPI2 (chip select PA8, data/command PA9, reset PA10),
// the rotary encoder on PB6/PB7 (its A contact on ENC_B, so that turning clockwise
// counts down and moves down the menu), its push button on PB5, the piezo on PA15, the
// analog receiver on PA0 with its gain control on PA1, and the LED on PC13.
// The firmware is either the host build linked in or the chip image on the
// emulated core, with the same devices on the same chip models. Tests and tools
// turn the knob, press the button, set the analog level and move beacons on the
// air, and watch the panel, the tone, the LED and the pins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "boards/board_wiring.h"
#include "devices/analog_receiver.h"
#include "devices/chip_names.h"
#include "devices/oled_panel.h"
#include "devices/piezo_listener.h"
#include "devices/push_button.h"
#include "devices/rfm69_model.h"
#include "devices/rotary_encoder.h"
#include "emu/emulated_chip.h"
#include "radio/radio_medium.h"
#include "vchip/mcu.h"

namespace kit {

struct LocatorBoardOptions {
  Position position{};
  std::uint32_t tickStart = 0;  // the millisecond tick the firmware starts from
  bool crystalFitted = true;    // without it the clock set-up fails
  bool bootFirmware = true;     // false: a test calls the firmware's functions itself
  Nanos powerOnAt = 0;          // later: the board is reset, or switched on, while others run
  // The chip image (rxunit.elf) to run on the emulated core in place of the host
  // build; it always boots.
  const vchip::emu::ElfImage* chipImage = nullptr;
  std::string radioName = "locator";  // its radio's name on the air
};

class LocatorBoard {
 public:
  static constexpr Pin kLed = wiring::locator::kLed;
  static constexpr Pin kPiezo = wiring::locator::kPiezo;
  static constexpr Pin kAnalogLevel = wiring::locator::kAnalogLevel;
  static constexpr Pin kAnalogGainControl = wiring::locator::kAnalogGainControl;
  static constexpr Pin kButton = wiring::locator::kButton;
  static constexpr Pin kEncoderA = wiring::locator::kEncoderA;
  static constexpr Pin kEncoderB = wiring::locator::kEncoderB;
  static constexpr Pin kRadioChipSelect = wiring::kRadioChipSelect;
  static constexpr Pin kRadioReset = wiring::kRadioReset;
  static constexpr Pin kDisplayChipSelect = wiring::locator::kDisplayChipSelect;
  static constexpr Pin kDisplayDataCommand = wiring::locator::kDisplayDataCommand;
  static constexpr Pin kDisplayReset = wiring::locator::kDisplayReset;
  static constexpr std::uint32_t kCrystalHz = 8'000'000;

  // Powers the board up on `medium`; the firmware runs from the first runUntil.
  // Without booting, a test drives the chip with idleFor and calls the firmware.
  explicit LocatorBoard(RadioMedium& medium, const LocatorBoardOptions& options = {});
  LocatorBoard(const LocatorBoard&) = delete;
  LocatorBoard& operator=(const LocatorBoard&) = delete;
  ~LocatorBoard();

  void runUntil(Nanos time) { mcu_.runUntil(time); }
  void runFor(Nanos duration) { mcu_.runFor(duration); }

  [[nodiscard]] vchip::Mcu& chip() { return mcu_; }
  [[nodiscard]] const vchip::Mcu& chip() const { return mcu_; }
  // The emulated core with the image; null for the host build.
  [[nodiscard]] vchip::emu::EmulatedChip* chipImage() { return emulated_.get(); }
  [[nodiscard]] Rfm69Model& radio() { return radio_; }
  [[nodiscard]] OledPanel& panel() { return panel_; }
  [[nodiscard]] RotaryEncoder& encoder() { return encoder_; }
  [[nodiscard]] PushButton& button() { return button_; }
  [[nodiscard]] PiezoListener& piezo() { return piezo_; }
  [[nodiscard]] AnalogReceiver& analog() { return analog_; }

 private:
  std::unique_ptr<vchip::Mcu> host_;
  std::unique_ptr<vchip::emu::EmulatedChip> emulated_;
  vchip::Mcu& mcu_;
  Rfm69Model radio_;
  OledPanel panel_;
  RotaryEncoder encoder_;
  PushButton button_;
  PiezoListener piezo_;
  AnalogReceiver analog_;
};

}  // namespace kit
