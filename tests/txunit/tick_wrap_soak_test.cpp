// The beacon across the millisecond tick's wrap at 2^32, the wrap half-way: its
// phases, packets, LED and buzzer keep their timing through it, on the pad and in
// flight. An hour of virtual time in the plain suite; under the sanitizers, where
// the beacon runs some ten times slower, a quarter of an hour (KIT_BEACON_SOAK_SECONDS).
#include <gtest/gtest.h>

#include "beacon_fixture.h"
#include "soak/beacon_timeline.h"

namespace test {
namespace {

using vchip::seconds;

constexpr Nanos kRun = seconds(KIT_BEACON_SOAK_SECONDS);
constexpr Nanos kTakeEvery = seconds(30);
constexpr std::uint64_t kTenSeconds = kRun / seconds(10);

class BeaconTickWrapSoak : public BeaconTest {
 protected:
  BeaconTickWrapSoak() : BeaconTest(static_cast<std::uint32_t>(0x1'0000'0000ULL - (kRun / 2) / milliseconds(1))) {}
};

TEST_F(BeaconTickWrapSoak, KeepsItsTimingAcrossTheTickWrap) {
  // In flight through the middle third, so that the buzzer's cadence crosses the wrap too.
  board.liftOffAt(kRun / 3);
  board.backOnGroundAt(2 * kRun / 3);
  kit::soak::BeaconTimeline timeline;
  for (Nanos t = kTakeEvery; t <= kRun; t += kTakeEvery) {
    board.runUntil(t);
    timeline.take(chip(), medium);
  }
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  // Phases of 5 s, each digital one some 80 packets, an LED change every 500 ms.
  EXPECT_GE(timeline.phases(), 2U * kTenSeconds - 2U);
  EXPECT_GE(timeline.packets(), kTenSeconds * 78U);
  EXPECT_GE(timeline.ledChanges(), kTenSeconds * 19U);
  EXPECT_GE(timeline.beeps(), kTenSeconds * 6U) << "a third of the run, a beep every 500 ms";
}

}  // namespace
}  // namespace test
