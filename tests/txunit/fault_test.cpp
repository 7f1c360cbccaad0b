// What the beacon does when its radio fails or its channel is taken: it keeps its
// phases, LED and buzzer going, and its packets are late but keep coming; a reset
// starts it over as at power-up. Followed from outside, as the soak test does.
#include <gtest/gtest.h>

#include <optional>

#include "beacon_fixture.h"
#include "soak/beacon_timeline.h"

namespace test {
namespace {

using vchip::seconds;

// Runs the board to `until`, taking the timeline every few seconds.
void follow(kit::BeaconBoard& board, const kit::RadioMedium& medium, kit::soak::BeaconTimeline& timeline, Nanos until) {
  for (Nanos t = board.chip().now() + seconds(5); t < until; t += seconds(5)) {
    board.runUntil(t);
    timeline.take(board.chip(), medium);
  }
  board.runUntil(until);
  timeline.take(board.chip(), medium);
}

TEST_F(BeaconTest, DeadRadioSendsNothingAndTheLoopKeepsItsPhasesAndLed) {
  board.radio().setFaults(kit::Rfm69Faults{.dead = true});
  board.liftOffAt(seconds(3));
  // Each send now waits out every bound: ModeReady 100 ms, listening 500 ms (a
  // reading of 0 is a busy channel), PacketSent 100 ms.
  kit::soak::BeaconTimeline timeline(kit::soak::BeaconBounds{.oneSend = milliseconds(720)});
  follow(board, medium, timeline, seconds(40));
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  EXPECT_EQ(timeline.packets(), 0U);
  EXPECT_GE(timeline.phases(), 7U);
  EXPECT_GE(timeline.ledChanges(), 60U) << "every 500 ms, a send late at most";
  EXPECT_GE(timeline.beeps(), 40U);
}

TEST_F(BeaconTest, RadioThatNeverReportsModeReadyOrPacketSentStillSendsEveryPacketLate) {
  board.radio().setFaults(kit::Rfm69Faults{.modeNeverReady = true, .packetNeverSent = true});
  // 100 ms for ModeReady before listening and 100 ms for PacketSent after the frame.
  kit::soak::BeaconTimeline timeline(
      kit::soak::BeaconBounds{.oneSend = milliseconds(220), .packetSlack = milliseconds(200)});
  follow(board, medium, timeline, seconds(40));
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  EXPECT_GE(timeline.packets(), 4U * 5000U / 270U) << "a packet every 250 to 270 ms in each digital phase";
  EXPECT_GE(timeline.ledChanges(), 70U);
}

TEST_F(BeaconTest, ChannelJammedForMinutesDelaysEveryPacketAndLosesNone) {
  const Nanos jamFrom = seconds(12);
  const Nanos jamUntil = seconds(192);
  medium.jam(jamFrom, jamUntil, -40.0);
  // Each send listens its 500 ms, then sends anyway.
  kit::soak::BeaconTimeline jammed(
      kit::soak::BeaconBounds{.oneSend = milliseconds(520), .packetSlack = milliseconds(515)});
  follow(board, medium, jammed, jamUntil);
  EXPECT_TRUE(jammed.discontinuities().empty()) << jammed.discontinuities().front();
  // 18 digital phases under the jammer, some nine sends in each.
  std::uint64_t underJam = 0;
  for (const kit::AirLogEntry& entry : medium.airLog()) {
    underJam += entry.time > jamFrom + milliseconds(600) && entry.time < jamUntil ? 1U : 0U;
  }
  EXPECT_GE(underJam, 18U * 8U);
  // Free again: the timing of the pad, from the next digital phase on.
  kit::soak::BeaconTimeline freed;
  freed.startFrom(chip(), medium);
  follow(board, medium, freed, jamUntil + seconds(40));
  EXPECT_TRUE(freed.discontinuities().empty()) << freed.discontinuities().front();
  EXPECT_GE(freed.packets(), 3U * 80U);
}

TEST(BeaconReset, StartsOverAsAtPowerUpWhileTheAirGoesOn) {
  kit::RadioMedium medium{7};
  std::optional<kit::BeaconBoard> board;
  board.emplace(medium);
  board->runUntil(seconds(20));
  const std::vector<kit::AirLogEntry> firstRun(medium.airLog().begin(), medium.airLog().end());
  // The reset line pulled mid-phase, 12.3 s in: the firmware starts again from its first line.
  board->runUntil(seconds(32) + milliseconds(300));
  const Nanos resetAt = board->chip().now();
  board.reset();
  const std::size_t before = medium.airLog().size();
  board.emplace(medium, kit::Position{}, 0U, resetAt);
  board->runUntil(resetAt + seconds(20));
  const std::vector<kit::AirLogEntry> afterReset(medium.airLog().begin() + static_cast<std::ptrdiff_t>(before),
                                                 medium.airLog().end());
  // The same packets at the same times from its power-up, to the nanosecond.
  ASSERT_EQ(afterReset.size(), firstRun.size());
  for (std::size_t i = 0; i < firstRun.size(); ++i) {
    EXPECT_EQ(afterReset[i].time - resetAt, firstRun[i].time) << "packet " << i;
    EXPECT_EQ(afterReset[i].payload, firstRun[i].payload);
  }
  EXPECT_TRUE(board->chip().diagnostics().empty()) << board->chip().diagnostics().text();
}

}  // namespace
}  // namespace test
