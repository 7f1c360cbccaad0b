// Driver for a 128x64 OLED with an SSD1306 controller on a write-only SPI link.
// It keeps the whole picture in a frame buffer, draws into it, and sends commands
// and the buffer to the controller through the callbacks in its record; it knows
// nothing of the board.
//
// Frame buffer layout: byte x + 128 * (y / 8), bit y % 8, row 0 at the top. This
// is the order the controller takes data in horizontal addressing mode over the
// full column and page windows, so the buffer is sent unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kSsd1306Width = 128;
inline constexpr uint16_t kSsd1306Height = 64;
inline constexpr std::size_t kSsd1306FrameBytes = std::size_t{kSsd1306Width} * kSsd1306Height / 8U;

using SSD1306Frame = std::array<uint8_t, kSsd1306FrameBytes>;
static_assert(sizeof(SSD1306Frame) == 1024);

// The first two are command bytes of the controller and are sent as they are.
enum SSD1306Content : uint8_t {
  SSD1306RAM = 0xA4,      // the panel shows the RAM contents
  SSD1306WholeOn = 0xA5,  // every pixel lit, whatever the RAM holds
};

enum SSD1306OnOff : uint8_t {
  SSD1306Off = 0xAE,
  SSD1306On = 0xAF,
};

enum SSD1306PixelMode : uint8_t {
  SSD1306PixelSet = 0,
  SSD1306PixelXOR = 1,
  SSD1306PixelClear = 2,
};

using SSD1306LineFunc = void (*)();
using SSD1306DelayFunc = void (*)(uint32_t microSeconds);
// Sends the bytes over SPI and returns when they are out.
using SSD1306TransmitFunc = void (*)(const uint8_t* data, std::size_t size);
using SSD1306PixelFunc = void (*)(SSD1306Frame& frame, uint16_t x, uint16_t y);

struct SSD1306 {
  SSD1306LineFunc CS_L;   // chip select low: controller selected
  SSD1306LineFunc CS_H;   // chip select high: deselected
  SSD1306LineFunc DC_L;   // the following bytes are commands
  SSD1306LineFunc DC_H;   // the following bytes are display data
  SSD1306LineFunc RST_L;  // reset asserted
  SSD1306LineFunc RST_H;  // reset released
  SSD1306DelayFunc delay;
  SSD1306TransmitFunc transmit;
  SSD1306Frame frame;
  SSD1306PixelFunc setPixelFunc;  // the operation of the current pixel mode
};

// The pixel operations of the three modes. A pixel outside 0-127 x 0-63 is dropped;
// that is the only clipping, and every drawing operation relies on it. A coordinate
// that went below zero in 16-bit arithmetic wraps to a large value and is dropped too.
void setPixelNorm(SSD1306Frame& frame, uint16_t x, uint16_t y);
void setPixelXor(SSD1306Frame& frame, uint16_t x, uint16_t y);
void setPixelClear(SSD1306Frame& frame, uint16_t x, uint16_t y);

// The record's callbacks must be filled before any of these is called.
void ssd1306HWReset(SSD1306* display);
// Resets and configures the controller, switches it on and selects pixel mode Set.
// The frame buffer is not touched.
void ssd1306Init(SSD1306* display);
void ssd1306SetContent(SSD1306* display, SSD1306Content content);
void ssd1306SetOnOff(SSD1306* display, SSD1306OnOff onOff);
// Sends the whole frame buffer; the address window is set anew each time.
void ssd1306ShowFrame(SSD1306* display);

// Drawing works on the frame buffer only; nothing reaches the panel before ssd1306ShowFrame.
void ssd1306FillFrame(SSD1306* display, uint8_t pattern);
void ssd1306ClearFrame(SSD1306* display);
// Mode for all later drawing; any value but XOR and Clear selects Set.
void ssd1306SetPixelMode(SSD1306* display, SSD1306PixelMode mode);
// Copies a full frame into the buffer; it sends nothing.
void ssd1306ShowBitmap(SSD1306* display, const SSD1306Frame& data);
// Vertical line from startY to endY, both included; nothing when startY > endY.
void ssd1306VLine(SSD1306* display, uint8_t x, uint8_t startY, uint8_t endY);
// Filled rectangle, all four edges included; nothing when x1 > x2 or y1 > y2.
void ssd1306FillRectangle(SSD1306* display, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
