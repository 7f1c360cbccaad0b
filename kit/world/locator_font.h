// The locator's font as its art source draws it (rxunit/art/Mono12.txt, built into
// the kit): each character's cell, 8 columns from the pen by 13 rows from 10 above
// the baseline to 2 below it, and the pen's advance of one cell. Readers of the
// screen compare with these cells, never with what the firmware's text code draws,
// so a fault in that code shows as a text that cannot be read.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "art/font_sheet.h"

namespace kit {

struct FontCell {
  char code = 0;
  art::GlyphCell rows;
  // Ink at (column, row) of the cell, row 0 being kCellTop rows from the baseline.
  [[nodiscard]] bool ink(int column, int row) const;
};

class LocatorFont {
 public:
  static constexpr int kCellWidth = art::kCellWidth;  // also the pen's advance
  static constexpr int kCellTop = art::kCellTop;
  static constexpr int kCellRows = art::kCellRows;

  // Read from the art once; a fault in the art stops the program with its line.
  static const LocatorFont& mono12();

  // The cell of `code`; none for a code the font does not draw.
  [[nodiscard]] const FontCell* find(char code) const;
  [[nodiscard]] std::span<const FontCell> cells() const { return cells_; }

 private:
  explicit LocatorFont(std::string_view art);
  static std::string_view mono12Art();  // the art's text, written into the build

  int first_ = 0;                // the code of the first cell
  std::vector<FontCell> cells_;  // in code order
};

}  // namespace kit
