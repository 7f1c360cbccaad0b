#include "devices/panel_view.h"

namespace kit {

namespace {

constexpr int kRows = 64;
constexpr int kSegments = 128;
constexpr std::uint8_t kAlternativeComPins = 0x10;
constexpr std::uint8_t kComLeftRightRemap = 0x20;

// The COM output that shows the RAM row of scan step `step`. The display offset
// moves the picture up by that many rows; a reversed scan runs from COM[N-1] to COM0.
int comOfStep(const ControllerRegisters& r, int step) {
  const int rowsDriven = r.multiplex + 1;
  const int com = (step - r.displayOffset + kRows) % kRows;
  return r.comScanReversed ? (rowsDriven - 1 - com + kRows) % kRows : com;
}

// The glass row that COM output `com` drives. The glass's rows are wired to the
// controller's pins for the alternative configuration, COM0 on one side and COM1 on
// the other, so the sequential one (COM0-31 on one side) interleaves the rows.
int glassRowOfCom(std::uint8_t comPins, int com) {
  int row = 0;
  if ((comPins & kAlternativeComPins) != 0U) {
    row = com;
  } else {
    row = com < kRows / 2 ? 2 * com : (2 * (com - (kRows / 2))) + 1;
  }
  return (comPins & kComLeftRightRemap) != 0U ? row ^ 1 : row;
}

}  // namespace

PanelPicture viewOf(const ControllerRegisters& r, const Ssd1306Controller::Ram& ram) {
  PanelPicture picture;
  if (!r.displayOn || !r.chargePump) {
    return picture;
  }
  for (int step = 0; step <= r.multiplex; ++step) {
    const int ramRow = (r.startLine + step) % kRows;
    // The glass is mounted turned over: its last row and last segment face the viewer's top left.
    const int viewerRow = kRows - 1 - glassRowOfCom(r.comPins, comOfStep(r, step));
    for (int column = 0; column < kSegments; ++column) {
      const int segment = r.segmentRemap ? kSegments - 1 - column : column;
      const bool lit = r.entireDisplayOn || (Ssd1306Controller::ramBit(ram, column, ramRow) != r.inverted);
      picture.set(kSegments - 1 - segment, viewerRow, lit);
    }
  }
  return picture;
}

}  // namespace kit
