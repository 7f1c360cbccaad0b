#include "ssd1306.h"

namespace {

// Masks of row y % 8 within a byte, and their complements.
// NOLINTBEGIN(readability-identifier-naming): the driver's table names
constexpr std::array<uint8_t, 8> BITMASK = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
constexpr std::array<uint8_t, 8> BITMASK_INV = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
// NOLINTEND(readability-identifier-naming)

bool onScreen(uint16_t x, uint16_t y) { return x < kSsd1306Width && y < kSsd1306Height; }

std::size_t byteOf(uint16_t x, uint16_t y) { return x + (std::size_t{kSsd1306Width} * (y >> 3U)); }

// Each command byte, and each argument byte of a command, is a transaction of its own.
void sendCommandByte(SSD1306* display, uint8_t command) {
  display->CS_L();
  display->DC_L();
  display->transmit(&command, 1);
  display->CS_H();
}

}  // namespace

void setPixelNorm(SSD1306Frame& frame, uint16_t x, uint16_t y) {
  if (onScreen(x, y)) {
    frame[byteOf(x, y)] |= BITMASK[y & 7U];
  }
}

void setPixelXor(SSD1306Frame& frame, uint16_t x, uint16_t y) {
  if (onScreen(x, y)) {
    frame[byteOf(x, y)] ^= BITMASK[y & 7U];
  }
}

void setPixelClear(SSD1306Frame& frame, uint16_t x, uint16_t y) {
  if (onScreen(x, y)) {
    frame[byteOf(x, y)] &= BITMASK_INV[y & 7U];
  }
}

void ssd1306HWReset(SSD1306* display) {
  display->RST_L();
  display->delay(1000);
  display->RST_H();
}

void ssd1306Init(SSD1306* display) {
  // NOLINTBEGIN(readability-identifier-naming): named after the controller's commands
  constexpr uint8_t CMD_SSD1306_DISPLAYOFF = 0xAE;
  constexpr uint8_t CMD_SSD1306_SETDISPLAYCLOCKDIV = 0xD5;
  constexpr uint8_t CMD_0x80 = 0x80;  // divide ratio 1, oscillator frequency 8
  constexpr uint8_t CMD_SSD1306_SETMULTIPLEX = 0xA8;
  constexpr uint8_t CMD_63 = 0x3F;  // 64 rows
  constexpr uint8_t CMD_SSD1306_SETDISPLAYOFFSET = 0xD3;
  constexpr uint8_t CMD_0x0 = 0x00;
  constexpr uint8_t CMD_SSD1306_SETSTARTLINE = 0x40;  // start line 0
  constexpr uint8_t CMD_SSD1306_CHARGEPUMP = 0x8D;
  constexpr uint8_t CMD_0x14 = 0x14;  // charge pump on: the module has no panel supply of its own
  constexpr uint8_t CMD_SSD1306_MEMORYMODE = 0x20;
  constexpr uint8_t CMD_0x00 = 0x00;                // horizontal addressing
  constexpr uint8_t CMD_0xA1 = 0xA1;                // column 127 drives segment 0
  constexpr uint8_t CMD_SSD1306_COMSCANDEC = 0xC8;  // scan from the last COM line to the first
  constexpr uint8_t CMD_SSD1306_SETCOMPINS = 0xDA;
  constexpr uint8_t CMD_0x12 = 0x12;  // alternative COM pins, no left/right remap
  constexpr uint8_t CMD_SSD1306_SETCONTRAST = 0x81;
  constexpr uint8_t CMD_0xCF = 0xCF;
  constexpr uint8_t CMD_SSD1306_SETPRECHARGE = 0xD9;
  constexpr uint8_t CMD_0xF1 = 0xF1;  // phase 1: 1 clock, phase 2: 15 clocks
  constexpr uint8_t CMD_SSD1306_SETVCOMDETECT = 0xDB;
  constexpr uint8_t CMD_0x40 = 0x40;
  constexpr uint8_t CMD_SSD1306_DISPLAYALLON_RESUME = 0xA4;
  constexpr uint8_t CMD_SSD1306_NORMALDISPLAY = 0xA6;
  constexpr uint8_t CMD_SSD1306_DEACTIVATE_SCROLL = 0x2E;
  constexpr uint8_t CMD_SSD1306_DISPLAYON = 0xAF;
  // NOLINTEND(readability-identifier-naming)
  // One command with its arguments per line.
  // clang-format off
  constexpr std::array<uint8_t, 26> kSetup = {
      CMD_SSD1306_DISPLAYOFF,
      CMD_SSD1306_SETDISPLAYCLOCKDIV, CMD_0x80,
      CMD_SSD1306_SETMULTIPLEX, CMD_63,
      CMD_SSD1306_SETDISPLAYOFFSET, CMD_0x0,
      CMD_SSD1306_SETSTARTLINE,
      CMD_SSD1306_CHARGEPUMP, CMD_0x14,
      CMD_SSD1306_MEMORYMODE, CMD_0x00,
      CMD_0xA1,
      CMD_SSD1306_COMSCANDEC,
      CMD_SSD1306_SETCOMPINS, CMD_0x12,
      CMD_SSD1306_SETCONTRAST, CMD_0xCF,
      CMD_SSD1306_SETPRECHARGE, CMD_0xF1,
      CMD_SSD1306_SETVCOMDETECT, CMD_0x40,
      CMD_SSD1306_DISPLAYALLON_RESUME,
      CMD_SSD1306_NORMALDISPLAY,
      CMD_SSD1306_DEACTIVATE_SCROLL,
      CMD_SSD1306_DISPLAYON,
  };
  // clang-format on

  ssd1306HWReset(display);
  display->delay(100000);  // let the controller and its charge pump settle after reset
  display->CS_L();
  display->DC_L();
  for (const uint8_t command : kSetup) {
    sendCommandByte(display, command);
  }
  display->DC_H();
  display->CS_H();
  display->setPixelFunc = setPixelNorm;
}

void ssd1306SetContent(SSD1306* display, SSD1306Content content) { sendCommandByte(display, content); }

void ssd1306SetOnOff(SSD1306* display, SSD1306OnOff onOff) { sendCommandByte(display, onOff); }

void ssd1306ShowFrame(SSD1306* display) {
  // NOLINTBEGIN(readability-identifier-naming): named after the controller's commands
  constexpr uint8_t CMD_0x21 = 0x21;  // column window: first, last
  constexpr uint8_t CMD_0x00 = 0x00;
  constexpr uint8_t CMD_127 = 0x7F;
  constexpr uint8_t CMD_0x22 = 0x22;  // page window: first, last
  constexpr uint8_t CMD_7 = 0x07;
  // NOLINTEND(readability-identifier-naming)
  constexpr std::array<uint8_t, 6> kFullWindow = {CMD_0x21, CMD_0x00, CMD_127, CMD_0x22, CMD_0x00, CMD_7};

  display->CS_L();
  display->DC_L();
  for (const uint8_t command : kFullWindow) {
    sendCommandByte(display, command);
  }
  display->CS_H();
  display->DC_H();
  display->CS_L();
  display->transmit(display->frame.data(), display->frame.size());
  display->CS_H();
}

void ssd1306FillFrame(SSD1306* display, uint8_t pattern) { display->frame.fill(pattern); }

void ssd1306ClearFrame(SSD1306* display) { ssd1306FillFrame(display, 0); }

void ssd1306SetPixelMode(SSD1306* display, SSD1306PixelMode mode) {
  switch (mode) {
    case SSD1306PixelXOR:
      display->setPixelFunc = setPixelXor;
      break;
    case SSD1306PixelClear:
      display->setPixelFunc = setPixelClear;
      break;
    case SSD1306PixelSet:
    default:
      display->setPixelFunc = setPixelNorm;
      break;
  }
}

void ssd1306ShowBitmap(SSD1306* display, const SSD1306Frame& data) { display->frame = data; }

// The counters are 16 bits wide so that an end bound of 255 ends the loop.
void ssd1306VLine(SSD1306* display, uint8_t x, uint8_t startY, uint8_t endY) {
  for (uint16_t y = startY; y <= endY; ++y) {
    display->setPixelFunc(display->frame, x, y);
  }
}

void ssd1306FillRectangle(SSD1306* display, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  for (uint16_t y = y1; y <= y2; ++y) {
    for (uint16_t x = x1; x <= x2; ++x) {
      display->setPixelFunc(display->frame, x, y);
    }
  }
}
