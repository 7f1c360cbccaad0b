// Bitmap fonts with metrics per glyph, and text drawn with them into the display's
// frame buffer through its current pixel operation (so text can be set, inverted
// or erased; zero bits of a glyph leave the buffer as it is).
//
// Text is placed by a pen: x is the pen's column, y the baseline row. A glyph's
// pixels are one bit stream, row by row from the top, each row left to right,
// packed from the most significant bit down; only the glyph's last byte is padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ssd1306.h"

struct GFXglyph {
  uint16_t bitmapOffset;  // index of the glyph's first byte in the font's bitmap array
  uint8_t width;          // bitmap size in pixels
  uint8_t height;
  uint8_t xAdvance;  // how far the pen moves right after this glyph
  int8_t xOffset;    // left edge of the bitmap, relative to the pen
  int8_t yOffset;    // top edge of the bitmap, relative to the baseline (negative: above it)
};
static_assert(sizeof(GFXglyph) == 8, "a glyph's metrics are copied by value");

struct GFXfont {
  const uint8_t* bitmap;  // all glyph bitmaps, one after the other in code order
  const GFXglyph* glyph;  // one entry per code from first to last
  uint8_t first;
  uint8_t last;
  uint8_t yAdvance;  // line spacing; the screens place each line at a fixed baseline instead
};

// Bytes that a glyph's bitmap takes: only its last byte is padded.
constexpr uint16_t glyphBytes(const GFXglyph& glyph) {
  return static_cast<uint16_t>(((glyph.width * glyph.height) + 7) / 8);
}

// Each glyph's bitmap starts where the one before it ends, and the last one ends the array.
constexpr bool fontIsContiguous(std::span<const GFXglyph> glyphs, std::size_t bitmapBytes) {
  std::size_t next = 0;
  for (const GFXglyph& glyph : glyphs) {
    if (glyph.bitmapOffset != next) {
      return false;
    }
    next += glyphBytes(glyph);
  }
  return next == bitmapBytes;
}

// The metrics of `value`; a code without a glyph gets entry 0.
GFXglyph getGlyph(const GFXfont* font, char value);
// Draws one glyph with its pen at x and its baseline at y; returns its advance.
uint16_t ssd1306PutChar(SSD1306* display, const GFXfont* font, uint16_t x, uint16_t y, char value);
// The sum of the advances of the zero-terminated `text`.
uint16_t getTextWidth(const GFXfont* font, const char* text);
// Draws `text` from pen x and stops after the first character that carries the pen past
// the last column, or leaves it left of the screen. All coordinates are modulo 65536.
void ssd1306OutTextXY(SSD1306* display, const GFXfont* font, uint16_t x, uint16_t y, const char* text);
// Draws `text` so that its pen ends at x.
void ssd1306OutTextXYRight(SSD1306* display, const GFXfont* font, uint16_t x, uint16_t y, const char* text);
