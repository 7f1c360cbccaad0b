// What the locator's display controller must receive, command by command, with what
// each one means to the controller. One table for every test of the set-up and of
// the frame transfer, so the expectations live in one place.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

struct ControllerCommand {
  std::vector<uint8_t> bytes;  // the command byte and its arguments
  const char* meaning;
};

// The set-up, in the order the driver sends it, ending with the display switched on.
inline const std::vector<ControllerCommand>& controllerSetUp() {
  static const std::vector<ControllerCommand> commands = {
      {{0xAE}, "display off while it is set up"},
      {{0xD5, 0x80}, "clock: divide ratio 1, oscillator frequency 8"},
      {{0xA8, 0x3F}, "multiplex ratio 64: all rows"},
      {{0xD3, 0x00}, "no display offset"},
      {{0x40}, "start line 0"},
      {{0x8D, 0x14}, "charge pump on"},
      {{0x20, 0x00}, "horizontal addressing"},
      {{0xA1}, "segment remap: column 127 at SEG0"},
      {{0xC8}, "COM scan from the last row: upright with the remap on this module"},
      {{0xDA, 0x12}, "alternative COM pin layout"},
      {{0x81, 0xCF}, "contrast 207"},
      {{0xD9, 0xF1}, "pre-charge: phase 1 one clock, phase 2 fifteen"},
      {{0xDB, 0x40}, "VCOMH deselect level"},
      {{0xA4}, "show the RAM"},
      {{0xA6}, "normal, not inverted"},
      {{0x2E}, "scrolling off"},
      {{0xAF}, "display on"},
  };
  return commands;
}

// The address window of a whole frame: columns 0-127, pages 0-7.
inline const std::vector<uint8_t>& fullWindow() {
  static const std::vector<uint8_t> bytes = {0x21, 0x00, 0x7F, 0x22, 0x00, 0x07};
  return bytes;
}

// The set-up's bytes in the order they are sent.
inline std::vector<uint8_t> controllerSetUpBytes() {
  std::vector<uint8_t> bytes;
  for (const ControllerCommand& command : controllerSetUp()) {
    bytes.insert(bytes.end(), command.bytes.begin(), command.bytes.end());
  }
  return bytes;
}

}  // namespace test
