/*
 * Builds a locator board around a single chip and hangs the device models on it. One of the two
 * factories returns null, depending on whether the options carry a chip image, and every device
 * takes the chip that remains through mcu_. The emulated chip needs no further start, while the
 * host chip gets its tick before the firmware boots.
 */
#include "boards/locator_board.h"

#include <stdexcept>

#include "boards/firmware_entries.h"

namespace kit {

namespace {

std::uint32_t crystalOf(const LocatorBoardOptions& options) {
  return options.crystalFitted ? LocatorBoard::kCrystalHz : 0U;
}

std::unique_ptr<vchip::Mcu> hostChip(const LocatorBoardOptions& options) {
  if (options.chipImage != nullptr) {
    return nullptr;
  }
  return std::make_unique<vchip::Mcu>(
      vchip::BoardConfig{.crystalHz = crystalOf(options), .powerOnAt = options.powerOnAt});
}

std::unique_ptr<vchip::emu::EmulatedChip> emulatedChip(const LocatorBoardOptions& options) {
  if (options.chipImage == nullptr) {
    return nullptr;
  }
  if (!options.bootFirmware) {
    throw std::invalid_argument("a chip image always boots: its functions cannot be called from the host");
  }
  return std::make_unique<vchip::emu::EmulatedChip>(*options.chipImage, crystalOf(options), options.powerOnAt);
}

}  // namespace

// The class declares host_ and emulated_ ahead of mcu_, and mcu_ ahead of the devices, so each
// initializer finds what it uses already built; reordering those members would break this.
LocatorBoard::LocatorBoard(RadioMedium& medium, const LocatorBoardOptions& options)
    : host_(hostChip(options)),
      emulated_(emulatedChip(options)),
      mcu_(host_ ? *host_ : emulated_->chip()),
      radio_(mcu_, medium, options.radioName, Rfm69Wiring{1, kRadioChipSelect, kRadioReset}),
      panel_(mcu_, kDisplayDataCommand, kDisplayReset),
      encoder_(mcu_, kEncoderB, kEncoderA),
      button_(mcu_, kButton),
      piezo_(mcu_, kPiezo),
      analog_(mcu_, 0, kAnalogGainControl) {
  medium.place(radio_.radio(), options.position);
  mcu_.attachSpi(2, panel_, kDisplayChipSelect);
  if (emulated_) {
    if (options.tickStart != 0U) {
      emulated_->startTickAt(options.tickStart);
    }
    return;
  }
  mcu_.setTick(options.tickStart);
  if (options.bootFirmware) {
    mcu_.boot([] { rxunitMain(); });
  }
}

LocatorBoard::~LocatorBoard() = default;

}  // namespace kit
