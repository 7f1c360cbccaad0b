/*
 * Draws a named sheet with the locator's display code. The order matters: dispInit comes first,
 * the sheet is drawn next, and dispUpdate sends it only if the name was known.
 */
#include "display_sheets.h"

#include <string>

#include "Mono12.h"
#include "TitleLogo.h"
#include "display.h"

namespace test {

namespace {

// Draws `count` glyphs from `first`, sixteen to a line, one line per 15 rows.
void drawGlyphs(int first, int count, uint16_t baseline) {
  std::string line;
  for (int code = first; code < first + count; ++code) {
    line += static_cast<char>(code);
    // The second condition draws a short last line: 30 codes make one line of 16 and one of 14.
    if (line.size() == 16U || code == first + count - 1) {
      ssd1306OutTextXY(dispGetSSD1306(), &Mono12, 0, baseline, line.c_str());
      baseline = static_cast<uint16_t>(baseline + Mono12.yAdvance);
      line.clear();
    }
  }
}

bool draw(std::string_view name) {
  if (name == "title") {
    ssd1306ShowBitmap(dispGetSSD1306(), titleLogo);
  } else if (name == "glyphs") {
    drawGlyphs(32, 64, 12);
  } else if (name == "lower") {
    drawGlyphs(96, 30, 12);
    // The two glyph lines above have baselines 12 and 27, so 57 is clear of them.
    ssd1306OutTextXY(dispGetSSD1306(), &Mono12, 0, 57, "DIGITAL  -87 dBm");
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool showDisplaySheet(SPI_HandleTypeDef& displaySpi, std::string_view name) {
  dispInit(&displaySpi);
  if (!draw(name)) {
    return false;
  }
  dispUpdate();
  return true;
}

}  // namespace test
