// The beacon's scenarios run twice, skipping repeated idle passes and running
// every pass: the pins, the radio bus (each byte's start included) and the air
// must be the same to the nanosecond, since skipping may only leave out passes
// that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "boards/beacon_board.h"
#include "chip_trace.h"
#include "golden_file.h"
#include "radio/air_log.h"
#include "radio/radio_medium.h"

namespace test {
namespace {

using vchip::milliseconds;
using vchip::seconds;

struct Scenario {
  const char* name;
  std::uint32_t tickStart;
  void (*play)(kit::BeaconBoard&, kit::RadioMedium&);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Scenario; without it a failure would print the raw bytes of the struct.
void PrintTo(  // NOLINT(readability-identifier-naming): GoogleTest's name
    const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// The two texts are compared between runs; skippedCycles is kept apart because it has to differ.
struct Traces {
  std::string chip;
  std::string air;
  std::uint64_t skippedCycles = 0;
};

Traces play(const Scenario& scenario, bool skipRepeats) {
  kit::RadioMedium medium{7};
  kit::BeaconBoard board(medium, kit::Position{}, scenario.tickStart);
  board.chip().setRepeatSkipping(skipRepeats);
  board.chip().spi(1).keepFrameStarts(true);  // each byte's start on the radio bus, as a waveform draws it
  scenario.play(board, medium);
  return Traces{chipTrace(board.chip()), kit::airLogText(medium.airLog()), board.chip().skippedCycles()};
}

constexpr Scenario kScenarios[] = {
    {"OnThePadThroughBothPhases", 0, [](kit::BeaconBoard& board, kit::RadioMedium&) { board.runUntil(seconds(11)); }},
    {"TickWrapping", 0xFFFFFFFFU - 2999U,
     [](kit::BeaconBoard& board, kit::RadioMedium&) { board.runUntil(seconds(4)); }},
    {"LiftOffAndLanding", 0,
     [](kit::BeaconBoard& board, kit::RadioMedium&) {
       board.liftOffAt(milliseconds(2500) + 12345);
       board.backOnGroundAt(milliseconds(7500) + 6789);
       board.runUntil(seconds(11));
     }},
    {"LiftOffBetweenSlices", 0,
     [](kit::BeaconBoard& board, kit::RadioMedium&) {
       board.runUntil(milliseconds(1700));
       board.setOnGround(false);
       for (int slice = 0; slice < 300; ++slice) {
         board.runFor(milliseconds(1));
       }
     }},
    {"BusyChannel", 0,
     [](kit::BeaconBoard& board, kit::RadioMedium& medium) {
       medium.startJamming(0, -60.0);
       board.runUntil(seconds(3));
     }},
    {"EdgeOnTheRadioLine", 0,
     [](kit::BeaconBoard& board, kit::RadioMedium&) {
       vchip::Mcu& chip = board.chip();
       chip.at(milliseconds(1234), [&chip] { chip.drivePin(kit::BeaconBoard::kRadioDio2, true); });
       chip.at(milliseconds(1240), [&chip] { chip.drivePin(kit::BeaconBoard::kRadioDio2, false); });
       board.runUntil(seconds(2));
     }},
};

class SkipEquivalence : public ::testing::TestWithParam<Scenario> {};

// The name becomes part of the test's name, so each scenario needs a unique one of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(BeaconScenarios, SkipEquivalence, ::testing::ValuesIn(kScenarios),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(SkipEquivalence, PinsBusAndAirAreTheSameWithAndWithoutSkipping) {
  const Traces skipping = play(GetParam(), true);
  const Traces everyPass = play(GetParam(), false);
  EXPECT_GT(skipping.skippedCycles, 0U) << "the idle loop repeats between ticks";
  EXPECT_EQ(everyPass.skippedCycles, 0U);
  EXPECT_FALSE(skipping.air.empty());
  // Where they part, as a short diff: a whole trace runs to tens of thousands of lines.
  EXPECT_TRUE(skipping.chip == everyPass.chip)
      << firstDifference(everyPass.chip, skipping.chip, "every pass", "skipping");
  EXPECT_TRUE(skipping.air == everyPass.air) << firstDifference(everyPass.air, skipping.air, "every pass", "skipping");
}

}  // namespace
}  // namespace test
