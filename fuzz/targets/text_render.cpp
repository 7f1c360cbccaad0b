// Fuzz target: text drawn with the locator's font into the frame buffer, any
// string (every byte value, codes without a glyph included) at any pen position
// and baseline in 16-bit coordinates, left- or right-aligned, in each pixel mode,
// over any picture.
//
// Checks: nothing is written outside the frame buffer, in the record or beyond it
// (the sanitizers, and the record's other fields compared); every pixel that
// changes lies inside the box of one of the string's glyphs, placed by the font's
// metrics from the pen; drawing the same text twice in XOR mode gives back the
// picture it started from.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Mono12.h"
#include "font.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "ssd1306.h"

namespace {

constexpr std::size_t kMostCharacters = 80;

void lineSentinel() {}
void delaySentinel(uint32_t /*microSeconds*/) {}
void transmitSentinel(const uint8_t* /*data*/, std::size_t /*size*/) {}

bool pixelAt(const SSD1306Frame& frame, unsigned x, unsigned y) {
  return ((frame.at(x + (kSsd1306Width * (y / 8U))) >> (y % 8U)) & 1U) != 0U;
}

// Whether (x, y) lies in a glyph's box for a pen starting at `penX`, in the 16-bit
// coordinates the renderer works in.
bool insideSomeGlyph(const std::string& text, uint16_t penX, uint16_t baseline, unsigned x, unsigned y) {
  uint16_t pen = penX;
  for (const char c : text) {
    const GFXglyph glyph = getGlyph(&Mono12, c);
    const auto left = static_cast<uint16_t>(pen + glyph.xOffset);
    const auto top = static_cast<uint16_t>(baseline + glyph.yOffset);
    if (static_cast<uint16_t>(x - left) < glyph.width && static_cast<uint16_t>(y - top) < glyph.height) {
      return true;
    }
    pen = static_cast<uint16_t>(pen + glyph.xAdvance);
  }
  return false;
}

void draw(SSD1306& display, bool rightAligned, uint16_t x, uint16_t y, const std::string& text) {
  if (rightAligned) {
    ssd1306OutTextXYRight(&display, &Mono12, x, y, text.c_str());
  } else {
    ssd1306OutTextXY(&display, &Mono12, x, y, text.c_str());
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const uint16_t x = input.word();
  const uint16_t y = input.word();
  const auto mode = static_cast<SSD1306PixelMode>(input.byte() % 3U);
  const bool rightAligned = input.flag();
  const std::uint8_t fill = input.byte();
  const std::vector<std::uint8_t> bytes = input.bytes(kMostCharacters);
  std::string text(bytes.begin(), bytes.end());
  text.resize(std::min(text.size(), text.find('\0')));  // what the renderer sees of it

  // On the heap, so that a write past the record is caught.
  auto display = std::make_unique<SSD1306>();
  display->CS_L = display->CS_H = display->DC_L = display->DC_H = display->RST_L = display->RST_H = lineSentinel;
  display->delay = delaySentinel;
  display->transmit = transmitSentinel;
  ssd1306FillFrame(display.get(), fill);
  const SSD1306Frame before = display->frame;

  ssd1306SetPixelMode(display.get(), mode);
  draw(*display, rightAligned, x, y, text);
  if (display->CS_L != lineSentinel || display->RST_H != lineSentinel || display->delay != delaySentinel ||
      display->transmit != transmitSentinel) {
    fuzz::fail("drawing text changed the display record");
  }
  const auto penX = static_cast<uint16_t>(rightAligned ? x - getTextWidth(&Mono12, text.c_str()) : x);
  for (unsigned row = 0; row < kSsd1306Height; ++row) {
    for (unsigned column = 0; column < kSsd1306Width; ++column) {
      if (pixelAt(display->frame, column, row) != pixelAt(before, column, row) &&
          !insideSomeGlyph(text, penX, y, column, row)) {
        fuzz::fail("pixel " + std::to_string(column) + "," + std::to_string(row) + " changed outside the glyphs");
      }
    }
  }

  display->frame = before;
  ssd1306SetPixelMode(display.get(), SSD1306PixelXOR);
  draw(*display, rightAligned, x, y, text);
  draw(*display, rightAligned, x, y, text);
  if (display->frame != before) {
    fuzz::fail("the same text drawn twice in XOR mode left a changed picture");
  }
  return 0;
}
