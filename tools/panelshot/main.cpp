// panelshot: what the locator's screen shows, drawn by the firmware's display stack
// on a virtual chip and seen through the OLED panel model, written as PNG with its
// text art on standard output. The sheets it can show are in display_sheets.h.
//
//   panelshot title|glyphs|lower OUT.png
#include <cstdint>
#include <exception>
#include <iostream>
#include <span>

#include "devices/oled_panel.h"
#include "devices/png_image.h"
#include "display_sheets.h"
#include "display_wiring.h"
#include "vchip/mcu.h"

namespace {

constexpr std::uint32_t kLocatorCrystalHz = 8'000'000;

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args{argv, static_cast<std::size_t>(argc)};
  if (args.size() != 3) {
    std::cerr << "usage: panelshot title|glyphs|lower OUT.png\n";
    return 2;
  }
  vchip::Mcu mcu{vchip::BoardConfig{kLocatorCrystalHz}};
  SPI_HandleTypeDef displaySpi{};
  if (test::wireLocatorDisplay(displaySpi) != HAL_OK) {
    std::cerr << "panelshot: the display wiring did not start\n";
    return 1;
  }
  kit::OledPanel panel{mcu, vchip::pa(9), vchip::pa(10)};
  mcu.attachSpi(2, panel, vchip::pa(8));
  if (!test::showDisplaySheet(displaySpi, args[1])) {
    std::cerr << "panelshot: nothing called " << args[1] << " to show\n";
    return 2;
  }
  try {
    kit::writePng(panel.picture(), args[2], kit::PngLook{.brightness = panel.brightness()});
  } catch (const std::exception& e) {
    std::cerr << "panelshot: " << e.what() << "\n";
    return 1;
  }
  std::cout << panel.picture().textArt();
  if (!mcu.diagnostics().empty()) {
    std::cerr << mcu.diagnostics().text();
    return 1;
  }
  return 0;
}
