#include "screen_reader.h"

#include <fstream>
#include <stdexcept>

#include "font_sheet.h"

namespace test {

const ScreenReader& ScreenReader::mono12() {
  static const ScreenReader reader;
  return reader;
}

ScreenReader::ScreenReader() {
  std::ifstream art{KIT_SOURCE_DIR "/rxunit/art/Mono12.txt"};
  if (!art) {
    throw std::runtime_error("the font's art is missing");
  }
  const kit::art::FontData font = kit::art::readFontSheet(art);
  for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
    const kit::art::GlyphMetrics& g = font.glyphs[i];
    Glyph glyph{static_cast<char>(font.first + i), {}};
    std::size_t bit = static_cast<std::size_t>(g.bitmapOffset) * 8U;
    for (int row = 0; row < g.height; ++row) {
      for (int column = 0; column < g.width; ++column, ++bit) {
        const bool ink = ((font.bitmaps.at(bit / 8U) >> (7U - (bit % 8U))) & 1U) != 0U;
        const int cellRow = g.yOffset + row - kCellTop;
        const int cellColumn = g.xOffset + column;
        // The format's empty glyph is one dark pixel at the pen: no ink either way.
        if (ink && cellRow >= 0 && cellRow < kCellRows && cellColumn >= 0 && cellColumn < kCellWidth) {
          glyph.cell.at(static_cast<std::size_t>(cellRow)).at(static_cast<std::size_t>(cellColumn)) = true;
        }
      }
    }
    glyphs_.push_back(glyph);
  }
}

char ScreenReader::readCell(const kit::PanelPicture& picture, int x, int baseline, bool inverted, char unknown) const {
  for (const Glyph& glyph : glyphs_) {
    bool matches = true;
    for (int row = 0; row < kCellRows && matches; ++row) {
      for (int column = 0; column < kCellWidth && matches; ++column) {
        const int px = x + column;
        const int py = baseline + kCellTop + row;
        if (px < 0 || px >= kit::PanelPicture::kWidth || py < 0 || py >= kit::PanelPicture::kHeight) {
          continue;
        }
        const bool ink = glyph.cell.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
        matches = picture.lit(px, py) == (ink != inverted);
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
