// The locator on its board, driven and observed from outside: the knob, the
// button, a beacon's radio on the air, the analog level; the panel read as text,
// the tone, the LED and the pins.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "boards/locator_board.h"
#include "chip_images.h"
#include "devices/rfm69_sender.h"
#include "radio/radio_medium.h"
#include "screen_reader.h"

namespace test {

using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

// An interval [begin, end) of virtual time.
struct Span {
  Nanos begin;
  Nanos end;
};

// The end of the power-up sequence: the title, the beep, then a blank screen.
inline constexpr Nanos kPowerUp = milliseconds(2200);
// A soft timer counts whole ticks: an interval may end up to one tick early.
inline constexpr Nanos kTick = milliseconds(1);

class LocatorTest : public ::testing::Test {
 protected:
  // The host build, or with `build` the chip image, on the board set up as `options` say.
  explicit LocatorTest(kit::LocatorBoardOptions options = {}, Build build = Build::HostBuild);
  explicit LocatorTest(Build build) : LocatorTest(kit::LocatorBoardOptions{}, build) {}
  void TearDown() override;

  vchip::Mcu& chip() { return board.chip(); }
  [[nodiscard]] kit::PanelPicture screen() { return board.panel().picture(); }
  // Text on the panel now, in Mono12 cells from pen x, or ending at pen x.
  std::string textAt(int x, int baseline, int count, bool inverted = false);
  std::string textRight(int endX, int baseline, int count, bool inverted = false);
  // Times the pin was high, the last one ending at `until` if it is still high.
  std::vector<Span> highSpans(vchip::Pin pin, Nanos until);

  // The beacon sends `fifo` (length byte, payload) or `text` so that it arrives at
  // the locator's radio with `levelDbm`; returns when the frame ends.
  Nanos sendFifo(Nanos at, const std::vector<std::uint8_t>& fifo, double levelDbm);
  Nanos sendPacket(Nanos at, std::string_view text, double levelDbm);
  // A press of the button from `at`, held for `duration`.
  void press(Nanos at, Nanos duration = milliseconds(80)) { board.button().hold(at, duration); }
  // Detents clockwise (positive) or anticlockwise from `at`; returns when done.
  Nanos turn(Nanos at, int detents) { return board.encoder().turn(at, kit::EncoderTurn{detents}); }
  // Turns the knob one contact change at a time until the encoder timer counts
  // once, as a user turns until the highlight moves; returns when it counted.
  Nanos countOneStep(int direction);
  // That, `steps` times (positive clockwise: down the menu), letting the firmware
  // see each one.
  void knob(int steps);
  // A press held for 80 ms, and time for whoever polls the button to act on it.
  void pressAndWait() {
    press(chip().now());
    board.runFor(milliseconds(200));
  }
  // In the running mode's menu: sets each item to the option `steps` away, then
  // chooses the last item, "Back". Returns about when the mode started again.
  struct MenuEdit {
    int item;
    int steps;
  };
  Nanos editAndGoBack(std::initializer_list<MenuEdit> edits);
  // Opens the menu and chooses its first item, the other mode.
  void switchMode();
  // Runs through the power-up sequence into the digital mode.
  void powerUp() { board.runUntil(kPowerUp); }
  // Runs until no frame is on its way to the panel: the screen is a whole picture.
  void runToTheEndOfTheFrame();
  // Runs until the screen shows `text` at the given cells, or `limit` passes.
  bool runUntilText(int x, int baseline, std::string_view text, Nanos limit);

  kit::RadioMedium medium{7};
  kit::LocatorBoard board;
  kit::Rfm69Sender beacon;
};

}  // namespace test
