/*
 * Draws text into the display's frame buffer, plotting glyph bitmaps pixel by pixel through the
 * current pixel mode function. The string functions walk their text and move a pen by each glyph's
 * advance; right-aligned text is measured first and then drawn from the left. Nothing shows until
 * the frame is sent.
 */
#include "font.h"

#include <span>
#include <string_view>

GFXglyph getGlyph(const GFXfont* font, char value) {
  const auto code = static_cast<uint8_t>(value);
  const std::span<const GFXglyph> glyphs{font->glyph, std::size_t{font->last} - font->first + 1U};
  // A character outside the font's range takes the first glyph, in measuring and drawing alike, so
  // widths still match.
  if (code < font->first || code > font->last) {
    return glyphs[0];
  }
  return glyphs[code - font->first];
}

uint16_t ssd1306PutChar(SSD1306* display, const GFXfont* font, uint16_t x, uint16_t y, char value) {
  const GFXglyph glyph = getGlyph(font, value);
  const std::span<const uint8_t> bits =
      std::span<const uint8_t>{font->bitmap, std::size_t{glyph.bitmapOffset} + glyphBytes(glyph)}.subspan(
          glyph.bitmapOffset);
  // A negative offset may wrap: x 0 with offset -1 gives 65535, which the pixel functions drop,
  // and the next column wraps back to 0.
  const auto left = static_cast<uint16_t>(x + glyph.xOffset);
  const auto top = static_cast<uint16_t>(y + glyph.yOffset);
  uint8_t mask = 0x80;
  std::size_t byte = 0;
  for (uint16_t row = 0; row < glyph.height; ++row) {
    for (uint16_t column = 0; column < glyph.width; ++column) {
      if ((bits[byte] & mask) != 0U) {
        display->setPixelFunc(display->frame, static_cast<uint16_t>(left + column), static_cast<uint16_t>(top + row));
      }
      // The bit stream runs on across rows: a row may begin inside a byte.
      if (mask == 0x01U) {
        mask = 0x80;
        ++byte;
      } else {
        mask = static_cast<uint8_t>(mask >> 1U);
      }
    }
  }
  return glyph.xAdvance;
}

uint16_t getTextWidth(const GFXfont* font, const char* text) {
  uint16_t width = 0;
  for (const char c : std::string_view{text}) {
    width = static_cast<uint16_t>(width + getGlyph(font, c).xAdvance);
  }
  return width;
}

void ssd1306OutTextXY(SSD1306* display, const GFXfont* font, uint16_t x, uint16_t y, const char* text) {
  uint16_t pen = x;
  for (const char c : std::string_view{text}) {
    pen = static_cast<uint16_t>(pen + ssd1306PutChar(display, font, pen, y, c));
    // Past the right edge, or still left of the screen (a wrapped negative pen).
    if (pen >= kSsd1306Width) {
      return;
    }
  }
}

void ssd1306OutTextXYRight(SSD1306* display, const GFXfont* font, uint16_t x, uint16_t y, const char* text) {
  // x is where the last advance ends: a text 30 wide at x 127 starts at 97.
  ssd1306OutTextXY(display, font, static_cast<uint16_t>(x - getTextWidth(font, text)), y, text);
}
