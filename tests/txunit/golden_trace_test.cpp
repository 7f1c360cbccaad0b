// The beacon's boundary in a fixed run against its golden trace,
// tests/golden/beacon_run.<build>.txt: its pins, its radio bus and the air, to the
// nanosecond, must stay what the firmware made of them. A change that moves any of
// them on purpose rewrites the file (KIT_UPDATE_GOLDEN=1), and review sees the diff.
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

struct BeaconRun {
  std::string chip;    // the whole boundary, for comparing runs
  std::string golden;  // the same as kept in the tree
};

BeaconRun beaconRun(bool skipRepeats) {
  kit::RadioMedium medium{7};
  kit::BeaconBoard board(medium);
  board.chip().setRepeatSkipping(skipRepeats);
  board.liftOffAt(milliseconds(2500) + 12345);
  board.backOnGroundAt(milliseconds(5500) + 678);
  board.runUntil(seconds(8));
  const std::string air = kit::airLogText(medium.airLog());
  const std::string end =
      "now " + std::to_string(board.chip().now()) + " tick " + std::to_string(board.chip().tick()) + "\n";
  return BeaconRun{
      chipTrace(board.chip()) + air + end,
      "# The beacon on the pad, lifting off at 2.5 s, back on the ground at 5.5 s: 8 s from power-on.\n"
      "# Written by tests/txunit/golden_trace_test.cpp; the lines are described in docs/golden-traces.md.\n"
      "# chip\n" +
          boundaryLog(board.chip()) + "# air\n" + air + "# end\n" + end};
}

TEST(GoldenTrace, BeaconOnThePadInFlightAndLandedAsBefore) {
  const BeaconRun skipping = beaconRun(true);
  EXPECT_TRUE(matchesGoldenTrace("beacon_run", skipping.golden));
  const BeaconRun everyPass = beaconRun(false);
  EXPECT_TRUE(everyPass.chip == skipping.chip)
      << "running every pass\n"
      << firstDifference(skipping.chip, everyPass.chip, "skipping repeats", "every pass");
}

}  // namespace
}  // namespace test
