// Reads Mono12 text off a panel picture, cell by cell, against the glyphs as the
// font's art draws them (kit::LocatorFont), not as the firmware renders them.
// A cell is the 8 columns from a pen position and the 13 rows from 10 above the
// baseline to 2 below it; pixels outside the screen are not compared.
#pragma once

#include <string>

#include "devices/panel_picture.h"
#include "world/locator_font.h"

namespace test {

class ScreenReader {
 public:
  static const ScreenReader& mono12();

  // `count` cells from pen x; `unknown` for a cell that matches no glyph. `inverted`
  // reads light text on a lit band.
  [[nodiscard]] std::string read(const kit::PanelPicture& picture, int x, int baseline, int count,
                                 bool inverted = false, char unknown = '?') const;
  // `count` cells that end at pen x, as right-aligned text does.
  [[nodiscard]] std::string readRight(const kit::PanelPicture& picture, int endX, int baseline, int count,
                                      bool inverted = false) const {
    return read(picture, endX - (kCellWidth * count), baseline, count, inverted);
  }

  static constexpr int kCellWidth = kit::LocatorFont::kCellWidth;
  static constexpr int kCellTop = kit::LocatorFont::kCellTop;
  static constexpr int kCellRows = kit::LocatorFont::kCellRows;

 private:
  ScreenReader() = default;
  [[nodiscard]] static char readCell(const kit::PanelPicture& picture, int x, int baseline, bool inverted,
                                     char unknown);
};

}  // namespace test
