#include "rssi.h"

#include <algorithm>
#include <array>

#include "display.h"

namespace {

// A shift register, newest reading at index 0; the bounds cover the valid entries.
std::array<RssiValue, kRssiHistoryLength> rssi;
uint8_t rssiValueCount = 0;
RssiValue rssiMin = 0;
RssiValue rssiMax = 0;

}  // namespace

void rssiClear() { rssiValueCount = 0; }

void rssiAdd(RssiValue value) {
  if (rssiValueCount < kRssiHistoryLength) {
    ++rssiValueCount;
  }
  rssiMin = value;
  rssiMax = value;
  for (std::size_t i = rssiValueCount - 1U; i > 0; --i) {
    rssi[i] = rssi[i - 1U];
    rssiMin = std::min(rssiMin, rssi[i]);
    rssiMax = std::max(rssiMax, rssi[i]);
  }
  rssi[0] = value;
}

void rssiRender() {
  SSD1306* const disp = dispGetSSD1306();
  // NOLINTBEGIN(readability-identifier-naming): the graph's own names for range and bar
  const int32_t RSSI_RANGE = int32_t{rssiMax} - rssiMin;
  for (uint8_t i = 0; i < rssiValueCount; ++i) {
    // At most 65535 * 48: the product stays well inside 32 bits.
    const auto HEIGHT = static_cast<uint8_t>(RSSI_RANGE == 0 ? 0 : (rssi[i] - rssiMin) * kRssiGraphHeight / RSSI_RANGE);
    // Row 64 lies below the screen, so a bar of height h lights exactly h rows.
    ssd1306VLine(disp, static_cast<uint8_t>(kSsd1306Width - 1U - i), static_cast<uint8_t>(kSsd1306Height - HEIGHT),
                 kSsd1306Height);
  }
  // NOLINTEND(readability-identifier-naming)
}
