// The locator's digital mode across the millisecond tick's wrap at 2^32, with a
// beacon that sends as the real one does (a packet every 61 ms for five seconds,
// then five seconds of analog keying): the frames to the panel, the strength and
// its timeout, the "NO SIG" blink and the LED keep their timing through the wrap.
#include <gtest/gtest.h>

#include "locator_fixture.h"
#include "soak/locator_timeline.h"

namespace test {
namespace {

// Minutes of virtual time, the wrap in the middle: as long as the suites afford,
// since the locator draws every pass (5 to 8 virtual seconds per host second, a
// few times fewer under the sanitizers): ten minutes, two and a half there.
constexpr Nanos kRun = seconds(KIT_LOCATOR_SOAK_SECONDS);
constexpr Nanos kTakeEvery = seconds(2);
constexpr Nanos kPacketEvery = milliseconds(61);
constexpr Nanos kPhase = seconds(5);
constexpr double kLevelDbm = -70.0;

class LocatorTickWrapSoak : public LocatorTest {
 protected:
  // The tick passes 2^32 half-way through the run, counted from the end of the power-up.
  LocatorTickWrapSoak()
      : LocatorTest(kit::LocatorBoardOptions{
            .tickStart = static_cast<std::uint32_t>(0x1'0000'0000ULL - (kPowerUp + (kRun / 2)) / milliseconds(1))}) {}
};

TEST_F(LocatorTickWrapSoak, KeepsItsScreenBlinkTimeoutAndLedTimingAcrossTheTickWrap) {
  powerUp();
  kit::soak::LocatorTimeline timeline;
  timeline.startFrom(chip());  // the digital mode on
  // Digital phases of five seconds with analog ones between: the timeout every ten
  // seconds. Each frame goes on the air when it is due, as a radio sends it.
  const Nanos end = kPowerUp + kRun;
  Nanos nextTake = chip().now() + kTakeEvery;
  for (Nanos packet = chip().now() + seconds(3); packet < end;) {  // "NO SIG" blinks first
    board.runUntil(packet);
    timeline.packetSent(sendPacket(packet, "GROUND", kLevelDbm));
    packet += kPacketEvery;
    if ((packet - kPowerUp) % (2 * kPhase) >= kPhase) {
      packet += kPhase;
    }
    if (chip().now() >= nextTake) {
      timeline.take(chip());
      nextTake += kTakeEvery;
    }
  }
  board.runUntil(end);
  timeline.take(chip());
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  const auto tenSeconds = static_cast<std::uint64_t>(kRun / seconds(10));
  EXPECT_GE(timeline.timeouts(), tenSeconds - 1U) << "one per analog phase";
  EXPECT_GE(timeline.blinks(), tenSeconds * 8U) << "the analog phase's 4.5 s of \"NO SIG\", 250 ms on and off";
  EXPECT_GE(timeline.ledFlashes(), tenSeconds * 60U) << "a flash for each packet";
  EXPECT_GE(timeline.frames(), static_cast<std::uint64_t>(kRun / milliseconds(20)));
}

}  // namespace
}  // namespace test
