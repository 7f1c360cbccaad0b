// The beacon firmware running on its board, observed from outside: the packets on
// the air, the pins, the radio module's mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boards/beacon_board.h"
#include "chip_images.h"
#include "radio/radio_medium.h"

namespace test {

using vchip::milliseconds;
using vchip::Nanos;

struct Packet {
  Nanos begin;
  Nanos end;
  std::string text;
};

// An interval [begin, end) of virtual time.
struct Span {
  Nanos begin;
  Nanos end;
  [[nodiscard]] bool holds(Nanos t) const { return t >= begin && t < end; }
  [[nodiscard]] Nanos length() const { return end - begin; }
};

class BeaconTest : public ::testing::Test {
 protected:
  explicit BeaconTest(std::uint32_t tickStart = 0, Build build = Build::HostBuild);

  void TearDown() override { EXPECT_TRUE(chip().diagnostics().empty()) << chip().diagnostics().text(); }

  vchip::Mcu& chip() { return board.chip(); }
  [[nodiscard]] std::vector<vchip::PinChange> changesOf(vchip::Pin pin) { return chip().gpio().historyOf(pin); }
  // The firmware arms its timers right after switching the analog transmitter on.
  Nanos armedAt();
  [[nodiscard]] std::vector<Packet> packets() const;
  // Times the pin was high, the last one ending at `until` if it is still high.
  std::vector<Span> highSpans(vchip::Pin pin, Nanos until);
  // Runs until a packet has just gone out after `after`: the next send is some 50 ms
  // away. A packet that never comes fails the test after an analog phase and more.
  Nanos runToTheEndOfAPacketAfter(Nanos after);
  // Records the radio module's mode every `step` from now to `until`.
  void sampleRadioMode(Nanos step, Nanos until);

  kit::RadioMedium medium{7};
  std::unique_ptr<kit::BeaconBoard> boardOwned;
  kit::BeaconBoard& board;
  std::vector<std::pair<Nanos, kit::rfm69::Mode>> radioModes;
};

}  // namespace test
