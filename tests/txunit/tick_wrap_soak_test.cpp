// The beacon for an hour of virtual time across the millisecond tick's wrap at
// 2^32: its phases, packets, LED and buzzer keep their timing through the wrap,
// on the pad and in flight.
#include <gtest/gtest.h>

#include "beacon_fixture.h"
#include "soak/beacon_timeline.h"

namespace test {
namespace {

using sim::seconds;

constexpr Nanos kHour = seconds(3600);
constexpr Nanos kTakeEvery = seconds(30);

class BeaconTickWrapSoak : public BeaconTest {
 protected:
  // The wrap half-way: 30 minutes before it, the tick reads 2^32 - 1,800,000.
  BeaconTickWrapSoak() : BeaconTest(0xFFFFFFFFU - 1'800'000U + 1U) {}
};

TEST_F(BeaconTickWrapSoak, KeepsItsTimingForAnHourAcrossTheTickWrap) {
  // In flight from 20 to 40 minutes, so that the buzzer's cadence crosses the wrap too.
  board.liftOffAt(seconds(1200));
  board.backOnGroundAt(seconds(2400));
  sim::soak::BeaconTimeline timeline;
  for (Nanos t = kTakeEvery; t <= kHour; t += kTakeEvery) {
    board.runUntil(t);
    timeline.take(chip(), medium);
  }
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  // An hour is 360 phases of 5 s, each digital one some 80 packets, an LED change every 500 ms.
  EXPECT_GE(timeline.phases(), 355U);
  EXPECT_GE(timeline.packets(), 180U * 80U);
  EXPECT_GE(timeline.ledChanges(), 7100U);
  EXPECT_GE(timeline.beeps(), 2350U) << "20 minutes of beeps every 500 ms";
}

}  // namespace
}  // namespace test
