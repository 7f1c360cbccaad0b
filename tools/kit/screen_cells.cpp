/*
 * Turns the panel's pixels into rows of wide characters, top row first, reading the picture cell
 * by cell from the left. Both functions see pixels only through lit() and build new rows, so the
 * picture is left as it was.
 */
#include "screen_cells.h"

#include <array>

namespace kit {

std::vector<std::wstring> brailleRows(const PanelPicture& picture) {
  // The dot of each pixel in a cell, column by column: dots 1-3 and 7 on the
  // left, 4-6 and 8 on the right.
  static constexpr std::array<std::array<unsigned, 4>, 2> kDot{
      {{0x01U, 0x02U, 0x04U, 0x40U}, {0x08U, 0x10U, 0x20U, 0x80U}}};
  std::vector<std::wstring> rows;
  for (int top = 0; top < PanelPicture::kHeight; top += 4) {
    std::wstring row;
    for (int left = 0; left < PanelPicture::kWidth; left += 2) {
      unsigned dots = 0;
      for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 4; ++dy) {
          dots |= picture.lit(left + dx, top + dy)
                      ? kDot.at(static_cast<std::size_t>(dx)).at(static_cast<std::size_t>(dy))
                      : 0U;
        }
      }
      // U+2800 is the empty braille cell and its low eight bits are the dots: with only the top
      // left and bottom right pixels lit, 0x01 + 0x80 gives U+2881.
      row += static_cast<wchar_t>(0x2800U + dots);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::wstring> halfBlockRows(const PanelPicture& picture) {
  std::vector<std::wstring> rows;
  for (int top = 0; top < PanelPicture::kHeight; top += 2) {
    std::wstring row;
    for (int x = 0; x < PanelPicture::kWidth; ++x) {
      const bool upper = picture.lit(x, top);
      // The row below stays inside the picture because the height is even.
      const bool lower = picture.lit(x, top + 1);
      row += upper && lower ? L'\u2588' : upper ? L'\u2580' : lower ? L'\u2584' : L' ';
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kit
