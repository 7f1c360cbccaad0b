// panelshot: what the locator's screen shows, drawn by the firmware's display stack
// on a virtual chip and seen through the OLED panel model, written as PNG with its
// text art on standard output.
//
//   panelshot title OUT.png    the title picture of the power-up sequence
//   panelshot glyphs OUT.png   the font's codes 32 to 95, sixteen to a line
//   panelshot lower OUT.png    codes 96 to 125 and a sample screen line
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "Mono12.h"
#include "TitleLogo.h"
#include "devices/oled_panel.h"
#include "devices/png_image.h"
#include "display.h"
#include "display_wiring.h"
#include "vchip/mcu.h"

namespace {

constexpr std::uint32_t kLocatorCrystalHz = 8'000'000;

// Draws `count` glyphs from `first`, sixteen to a line, one line per 15 rows.
void drawGlyphs(int first, int count, uint16_t baseline) {
  std::string line;
  for (int code = first; code < first + count; ++code) {
    line += static_cast<char>(code);
    if (line.size() == 16U || code == first + count - 1) {
      ssd1306OutTextXY(dispGetSSD1306(), &Mono12, 0, baseline, line.c_str());
      baseline = static_cast<uint16_t>(baseline + Mono12.yAdvance);
      line.clear();
    }
  }
}

bool draw(std::string_view what) {
  if (what == "title") {
    ssd1306ShowBitmap(dispGetSSD1306(), titleLogo);
  } else if (what == "glyphs") {
    drawGlyphs(32, 64, 12);
  } else if (what == "lower") {
    drawGlyphs(96, 30, 12);
    ssd1306OutTextXY(dispGetSSD1306(), &Mono12, 0, 57, "DIGITAL  -87 dBm");
  } else {
    return false;
  }
  return true;
}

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
  dispInit(&displaySpi);
  if (!draw(args[1])) {
    std::cerr << "panelshot: nothing called " << args[1] << " to show\n";
    return 2;
  }
  dispUpdate();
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
