/*
 * Builds the locator's virtual board: radio and panel on their SPI buses, encoder, button, piezo
 * and analog input on the chip's pins, then the firmware on request.
 */
#include "boards/locator_board.h"

#include "boards/firmware_entries.h"

namespace sim {

LocatorBoard::LocatorBoard(RadioMedium& medium, LocatorBoardOptions options)
    : mcu_(BoardConfig{.crystalHz = options.crystalFitted ? kCrystalHz : 0U, .powerOnAt = options.powerOnAt}),
      radio_(mcu_, medium, "locator", Rfm69Wiring{1, kRadioChipSelect, kRadioReset}),
      panel_(mcu_, kDisplayDataCommand, kDisplayReset),
      encoder_(mcu_, kEncoderB, kEncoderA),
      button_(mcu_, kButton),
      piezo_(mcu_, kPiezo),
      analog_(mcu_, 0, kAnalogGainControl) {
  medium.place(radio_.radio(), options.position);
  mcu_.attachSpi(2, panel_, kDisplayChipSelect);
  mcu_.setTick(options.tickStart);
  // Without this option the board is wired and placed on the medium, but no firmware starts.
  if (options.bootFirmware) {
    mcu_.boot([] { rxunitMain(); });
  }
}

LocatorBoard::~LocatorBoard() = default;

}  // namespace sim
