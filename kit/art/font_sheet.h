// The readable source of a bitmap font: a sheet of glyph cells drawn as text art.
// The first line names the font, its codes and its line spacing:
//
//     font Mono12 first 32 last 125 yAdvance 15
//
// Then come bands of up to eight cells, each 8 columns wide and 13 rows high (10
// rows above the baseline, 3 below), '#' for ink and '.' for none. A band starts
// with a line that names its characters in quotes; the cells follow in code order.
//
//         'A'      'B'
//     -10 ........ ........
//      -9 ...##... .#####..
//      ...
//      +2 ........ ........
//
// Lines starting with ';' are comments.
//
// Each glyph's box is the smallest one around its ink; a cell without ink becomes
// the format's empty glyph, one pixel at the pen.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kit::art {

inline constexpr int kCellWidth = 8;
inline constexpr int kCellTop = -10;   // first row of a cell, relative to the baseline
inline constexpr int kCellBottom = 2;  // last row
inline constexpr int kCellRows = kCellBottom - kCellTop + 1;

struct GlyphMetrics {
  std::uint16_t bitmapOffset = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t xAdvance = 0;
  std::int8_t xOffset = 0;
  std::int8_t yOffset = 0;
};

// A cell as the sheet draws it: kCellRows rows of kCellWidth '#' (ink) or '.'.
using GlyphCell = std::array<std::string, kCellRows>;

struct FontData {
  std::string name;
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::uint8_t yAdvance = 0;
  std::vector<std::uint8_t> bitmaps;
  std::vector<GlyphMetrics> glyphs;  // one per code from first to last
  std::vector<GlyphCell> cells;      // the same codes as drawn, for readers of the screen
};

// Reads a sheet; throws std::runtime_error naming the line of the first fault.
FontData readFontSheet(std::istream& in);

}  // namespace kit::art
