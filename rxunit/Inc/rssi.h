// The signal history graph: the last 128 readings as bars along the bottom of the
// screen, newest at the right edge, scaled to the range the window holds (the
// smallest reading draws no bar, the largest one 48 rows). Rows 0-15 stay free for
// the mode's text line.
#pragma once

#include <cstdint>

using RssiValue = int16_t;

inline constexpr uint8_t kRssiHistoryLength = 128;
inline constexpr uint8_t kRssiGraphHeight = 48;

// Empties the history.
void rssiClear();
// Adds the newest reading; at 128 readings the oldest falls out, and the range
// shrinks when an extreme falls out with it.
void rssiAdd(RssiValue value);
// Draws the history into the display's frame buffer with its current pixel mode.
// An empty or flat history draws nothing.
void rssiRender();
