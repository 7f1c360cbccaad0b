// The SSD1306 OLED controller as its datasheet describes it, seen from the serial
// interface: command bytes (with the argument bytes of multi-byte commands) set its
// registers, data bytes go into its 128x64 display RAM at the address pointer,
// which moves on as the addressing mode and the column and page windows say.
// Faults a real controller would silently misbehave on are reported to a sink.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

enum class Addressing : std::uint8_t { Horizontal = 0, Vertical = 1, Page = 2 };

// The registers, at their values after a reset.
struct ControllerRegisters {
  bool displayOn = false;
  bool entireDisplayOn = false;  // 0xA5: every pixel lit, whatever the RAM holds
  bool inverted = false;         // 0xA7: a 0 in RAM lights the pixel
  std::uint8_t contrast = 0x7F;
  bool segmentRemap = false;     // 0xA1: column 127 drives segment 0
  bool comScanReversed = false;  // 0xC8: scan from COM[N-1] to COM0
  std::uint8_t multiplex = 63;   // rows driven, less one
  std::uint8_t startLine = 0;    // RAM row shown first
  std::uint8_t displayOffset = 0;
  std::uint8_t comPins = 0x12;  // bit 4: alternative COM pins, bit 5: left/right remap
  bool chargePump = false;
  std::uint8_t clockDivide = 0x80;
  std::uint8_t precharge = 0x22;
  std::uint8_t vcomDeselect = 0x20;
  Addressing addressing = Addressing::Page;
  std::uint8_t columnStart = 0;
  std::uint8_t columnEnd = 127;
  std::uint8_t pageStart = 0;
  std::uint8_t pageEnd = 7;
  bool scrolling = false;

  friend bool operator==(const ControllerRegisters&, const ControllerRegisters&) = default;
};

class Ssd1306Controller {
 public:
  static constexpr int kColumns = 128;
  static constexpr int kPages = 8;
  using Ram = std::array<std::uint8_t, std::size_t{kColumns} * kPages>;  // byte column + 128 * page, bit 0 on top
  using FaultSink = std::function<void(const std::string& fault)>;

  // Powered up: the registers at their reset values, the RAM undefined.
  explicit Ssd1306Controller(FaultSink fault);

  // What the reset line does: registers to their reset values. The RAM keeps its contents.
  void reset();
  void command(std::uint8_t byte);
  void data(std::uint8_t byte);

  [[nodiscard]] const ControllerRegisters& registers() const { return registers_; }
  [[nodiscard]] const Ram& ram() const { return ram_; }
  [[nodiscard]] bool ramBit(int column, int row) const { return ramBit(ram_, column, row); }
  // A pixel's bit in display RAM: byte column + 128 * (row / 8), bit row % 8.
  [[nodiscard]] static bool ramBit(const Ram& ram, int column, int row);
  // The address pointer: where the next data byte goes.
  [[nodiscard]] int column() const { return column_; }
  [[nodiscard]] int page() const { return page_; }

 private:
  // Bytes a command takes after its own, by the command byte.
  [[nodiscard]] static int argumentCount(std::uint8_t command);
  void execute(std::uint8_t command, const std::vector<std::uint8_t>& arguments);
  void executeSingle(std::uint8_t command);
  void setWindow(std::uint8_t command, std::uint8_t first, std::uint8_t last);
  void advance();

  FaultSink fault_;
  ControllerRegisters registers_;
  Ram ram_{};
  int column_ = 0;
  int page_ = 0;
  int pageModeStart_ = 0;              // the column page addressing returns to at the end of a row
  std::vector<std::uint8_t> command_;  // a command still waiting for its arguments
  int argumentsDue_ = 0;
};

}  // namespace kit
