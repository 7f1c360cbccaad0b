// The beacon's boundary in a fixed run, against a digest taken before the virtual
// chip's host-side speed-ups: its pins, its radio bus and the air, to the
// nanosecond, must stay what the firmware made of them then. A change that moves
// any of them on purpose takes the new digest the failure prints.
#include <gtest/gtest.h>

#include <string>

#include "boards/beacon_board.h"
#include "chip_trace.h"
#include "radio/air_log.h"
#include "radio/radio_medium.h"

namespace test {
namespace {

// The firmware's blocks are charged as the host compiler made them, and the
// sanitizers' checks add blocks of their own: each build has its digest. Retaken
// when the cost per block was calibrated on the chip images at 9 cycles, and when the
// firmware itself changed: the driver empties the FIFO after listening, one more register write per send,
// and the radio glue's check that the module is set up one block to every send, its question for
// the module's revision one register read to the power-up (otherwise the same packets, pins and
// bytes in the same order, each within 30 us of before).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kDigest = 0xaa14a1157c5747bbU;
#else
constexpr std::uint64_t kDigest = 0x83de0c31003d819cU;
#endif

using vchip::milliseconds;
using vchip::seconds;

std::string beaconRun(bool skipRepeats) {
  kit::RadioMedium medium{7};
  kit::BeaconBoard board(medium);
  board.chip().setRepeatSkipping(skipRepeats);
  board.liftOffAt(milliseconds(2500) + 12345);
  board.backOnGroundAt(milliseconds(5500) + 678);
  board.runUntil(seconds(8));
  return chipTrace(board.chip()) + kit::airLogText(medium.airLog()) + "now " + std::to_string(board.chip().now()) +
         " tick " + std::to_string(board.chip().tick()) + "\n";
}

TEST(GoldenTrace, BeaconOnThePadInFlightAndLandedAsBefore) {
  const std::string trace = beaconRun(true);
  EXPECT_EQ(traceDigest(trace), kDigest) << "new digest 0x" << std::hex << traceDigest(trace);
  EXPECT_EQ(beaconRun(false), trace) << "running every pass";
}

}  // namespace
}  // namespace test
