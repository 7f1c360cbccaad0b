/*
 * Recognises text by comparing each cell of a picture with the font's glyphs and taking the first
 * one that agrees on the compared pixels. The one shared reader keeps no state, so a result
 * depends only on the picture and the arguments.
 */
#include "screen_reader.h"

namespace test {

const ScreenReader& ScreenReader::mono12() {
  static const ScreenReader reader;
  return reader;
}

char ScreenReader::readCell(const kit::PanelPicture& picture, int x, int baseline, bool inverted, char unknown) {
  for (const kit::FontCell& glyph : kit::LocatorFont::mono12().cells()) {
    bool matches = true;
    for (int row = 0; row < kCellRows && matches; ++row) {
      for (int column = 0; column < kCellWidth && matches; ++column) {
        const int px = x + column;
        const int py = baseline + kCellTop + row;
        if (px < 0 || px >= kit::PanelPicture::kWidth || py < 0 || py >= kit::PanelPicture::kHeight) {
          // Skipped pixels count as agreeing, so a clipped cell is judged by its visible part
          // alone.
          continue;
        }
        // When inverted, ink must be dark and the background lit.
        matches = picture.lit(px, py) == (glyph.ink(column, row) != inverted);
      }
    }
    if (matches) {
      return glyph.code;
    }
  }
  return unknown;
}

std::string ScreenReader::read(const kit::PanelPicture& picture, int x, int baseline, int count, bool inverted,
                               char unknown) const {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text.push_back(readCell(picture, x + (kCellWidth * i), baseline, inverted, unknown));
  }
  return text;
}

}  // namespace test
