// The locator's display module: a 128x64 OLED glass driven by an SSD1306 controller
// on a four-wire SPI bus (clock, data in, chip select, data/command) with a reset
// line. It takes bytes as the controller does, D/C sampled with each byte, and
// shows the picture a viewer sees. The glass is mounted so that the picture is
// upright with the segment remap (0xA1) and reversed COM scan (0xC8) set, and its
// rows are wired for the alternative COM pin configuration (0x12). It has no panel
// supply of its own: it lights only with the charge pump on.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "devices/chip_names.h"
#include "devices/panel_picture.h"
#include "devices/ssd1306_controller.h"
#include "vchip/chip.h"
#include "vchip/spi.h"

namespace kit {

class OledPanel final : public SpiDevice {
 public:
  static constexpr std::uint32_t kMaxClockHz = 10'000'000;  // serial clock cycle of 100 ns at the least
  static constexpr Nanos kMinResetPulse = microseconds(3);

  // Watches the reset line at once; attach the panel to its bus with chip.attachSpi.
  OledPanel(Chip& chip, Pin dataCommand, Pin reset);
  ~OledPanel() override;
  OledPanel(const OledPanel&) = delete;
  OledPanel& operator=(const OledPanel&) = delete;

  // The controller takes its data on the rising clock edge (SPI mode 0 or 3).
  [[nodiscard]] SpiEdge samplingEdge() const override { return SpiEdge::Rising; }
  void chipSelectChanged(bool selected, Nanos now) override;
  std::uint16_t exchange(std::uint16_t mosi, const SpiFormat& format, Nanos now) override;

  // What a viewer sees now, and how bright its lit pixels are (the contrast setting).
  [[nodiscard]] PanelPicture picture() const;
  // What the glass showed when the last transfer ended (its chip select rose) or the
  // reset line last moved: a frame the firmware finished sending, never one half
  // sent. What the kit reads off the screen.
  [[nodiscard]] PanelPicture lastFrame() const;
  [[nodiscard]] std::uint8_t brightness() const { return controller_.registers().contrast; }
  [[nodiscard]] const Ssd1306Controller& controller() const { return controller_; }
  [[nodiscard]] std::uint64_t commandBytes() const { return commandBytes_; }
  [[nodiscard]] std::uint64_t dataBytes() const { return dataBytes_; }

 private:
  void resetLineChanged(bool level);
  void checkFormat(const SpiFormat& format);
  // Reports each distinct fault once to the chip's diagnostics, so that a fault
  // repeated per byte does not flood the list.
  void note(const std::string& fault);

  Chip& chip_;
  Pin dataCommand_;
  std::set<std::string> noted_;
  Ssd1306Controller controller_;
  bool resetHeld_;
  Nanos resetSince_;
  bool resetOnce_ = false;  // the controller needs a reset pulse after power-up
  std::uint64_t commandBytes_ = 0;
  std::uint64_t dataBytes_ = 0;
  // The controller's state that a picture comes from.
  struct PanelState {
    ControllerRegisters registers;
    Ssd1306Controller::Ram ram{};
  };
  // The last picture worked out, with the state it came from: the firmware sends
  // the same screen over and over, and a look costs a byte compare.
  struct ShownPicture {
    bool valid = false;
    PanelState state;
    PanelPicture picture;
    const PanelPicture& of(const ControllerRegisters& registers, const Ssd1306Controller::Ram& ram);
  };
  void takeFrame();

  PanelState frame_;               // as the last transfer left it
  bool changedSinceFrame_ = true;  // a byte or a reset since then
  mutable ShownPicture shown_;
  mutable ShownPicture framed_;
  int resetWatch_;  // last: the watcher may use every member above
};

}  // namespace kit
