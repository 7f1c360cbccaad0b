// The locator's digital screen as a user reads it, for the fuzz targets' checks:
// the figure in front of "dBm", "NO SIG", and the payload line, read cell by cell
// against the font's art (tests/rxunit/screen_reader.h), never the firmware's own
// renderer. The payload line is inverted wherever the graph's bars lie under it; a
// target that keeps every bar either full or empty can read it exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devices/panel_picture.h"

namespace fuzz {

// Cells of Mono12 across the screen.
inline constexpr int kScreenCells = 16;

// The figure shown, if the top right reads "<number>dBm"; none for "NO SIG", its
// blink's blank, or anything else.
struct TopRight {
  bool noSignal = false;  // "NO SIG" or the blank between its blinks
  std::optional<int> dbm;
};
TopRight readTopRight(const kit::PanelPicture& picture);

// A cell that matches no glyph, as the payload line reads it.
inline constexpr char kNoGlyph = '\0';

// The 16 cells of the payload line with the graph's full bars taken out; false when
// a bar under it is neither full nor empty, so the line cannot be read exactly.
bool readPayloadLine(const kit::PanelPicture& picture, std::string& line);

// The payload line a received FIFO must give: the payload's characters up to the
// length byte, to the bytes received (the buffer holds 64) and to 63 characters,
// ending at a zero byte; a code without a glyph (below 32, above 125) shows as a
// space; then spaces to the 16th cell.
std::string expectedPayloadLine(std::span<const std::uint8_t> fifo);

// The figure a packet read with RegRssiValue `value` must show: -value/2 dBm.
inline int expectedDbm(std::uint8_t rssiValue) { return -static_cast<int>(rssiValue / 2U); }

// The tone the piezo must play for a figure: 8 Hz per dB above 1540 Hz at 0 dBm,
// within what the timer's whole periods allow.
bool toneAgrees(double hz, int dbm);

}  // namespace fuzz
