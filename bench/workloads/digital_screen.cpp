/*
 * Draws one fixed screen into the display's frame and hashes that frame, so different builds can
 * be compared. The history is filled once, before the first draw.
 */
#include "digital_screen.h"

#include "Mono12.h"
#include "display.h"
#include "font.h"
#include "rssi.h"

namespace {

constexpr uint8_t kUnitRight = 127;
constexpr uint8_t kTextBaseline = 13;
constexpr uint8_t kPayloadBaseline = 60;

}  // namespace

void benchFillHistory() {
  rssiClear();
  for (int i = 0; i < kRssiHistoryLength; ++i) {
    // A slow swing between -100 and -40 dBm, so the bars take many heights.
    const int phase = i % 60;
    // Phase 0 gives -100, phase 30 the peak of -40, phase 59 gives -98.
    rssiAdd(static_cast<RssiValue>(-100 + (phase < 30 ? 2 * phase : 2 * (60 - phase))));
  }
}

void benchDrawDigitalScreen() {
  SSD1306* const disp = dispGetSSD1306();
  dispClear();
  rssiRender();
  ssd1306OutTextXY(disp, &Mono12, 0, kTextBaseline, "DIGITAL");
  const auto unitX = static_cast<uint8_t>(kUnitRight - getTextWidth(&Mono12, "dBm"));
  ssd1306OutTextXY(disp, &Mono12, unitX, kTextBaseline, "dBm");
  // Ends where "dBm" starts.
  ssd1306OutTextXYRight(disp, &Mono12, unitX, kTextBaseline, "-67");
  ssd1306SetPixelMode(disp, SSD1306PixelXOR);
  ssd1306OutTextXY(disp, &Mono12, 0, kPayloadBaseline, "GROUND");
  // Back to Set, or the next call would begin in XOR.
  ssd1306SetPixelMode(disp, SSD1306PixelSet);
}

uint32_t benchFrameChecksum() {
  uint32_t sum = 2166136261U;  // FNV-1a
  for (const uint8_t byte : dispGetSSD1306()->frame) {
    // Unsigned wrap-around is part of the hash.
    sum = (sum ^ byte) * 16777619U;
  }
  return sum;
}
