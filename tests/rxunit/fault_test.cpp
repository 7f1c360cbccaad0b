// What the locator's user sees when a part fails or the air lies: a radio that does
// not answer or never reports ModeReady, a display whose transfers time out, a
// button stuck down, frames with a corrupted CRC or another sync word, a reset.
// The timing is followed from outside, as the soak test does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

#include "locator_fixture.h"
#include "rfm69.h"
#include "soak/locator_timeline.h"

namespace test {
namespace {

using vchip::microseconds;

constexpr Nanos kPacketEvery = milliseconds(61);
constexpr double kLevelDbm = -70.0;
constexpr vchip::Pin kDisplayChipSelect = vchip::pa(8);

// Frames sent to the panel whole since `from`, by the time each ended.
std::vector<Nanos> frameTimes(vchip::Mcu& chip, Nanos from) {
  std::vector<Nanos> times;
  for (const vchip::SpiTransaction& t : chip.spi(2).transactions()) {
    if (t.chipSelect == kDisplayChipSelect && t.end > from && t.mosi.size() == 1024U) {
      times.push_back(t.end);
    }
  }
  return times;
}

class LocatorFaults : public LocatorTest {
 protected:
  // Runs for `duration` with a packet from the stand-in beacon every 61 ms from
  // `sender` (the fixture's own by default), each one told to the timeline.
  void sendFor(Nanos duration, kit::soak::LocatorTimeline* timeline, kit::Rfm69Sender* sender = nullptr) {
    const Nanos end = chip().now() + duration;
    for (Nanos at = chip().now(); at < end; at += kPacketEvery) {
      board.runUntil(at);
      const double lossDb = -medium.meanLevelDbm(beacon.radio(), board.radio().radio(), 0.0, 434.0e6);
      const Nanos frameEnd = (sender != nullptr ? *sender : beacon).send(at, "GROUND", kLevelDbm + lossDb);
      if (timeline != nullptr) {
        timeline->packetSent(frameEnd);
      }
    }
    board.runUntil(end);
  }
};

TEST_F(LocatorFaults, DeadRadioShowsABlinkingNoSigAndTheScreenKeepsGoing) {
  board.radio().setFaults(kit::Rfm69Faults{.dead = true});
  powerUp();
  board.runFor(milliseconds(200));  // the first pass waits its 100 ms for ModeReady, once
  kit::soak::LocatorTimeline timeline;
  timeline.startFrom(chip());
  sendFor(seconds(5), nullptr);  // a beacon in range, unheard: the timeline was told of no packet
  timeline.take(chip());
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  EXPECT_GE(timeline.blinks(), 18U) << "250 ms on, 250 ms off";
  EXPECT_EQ(timeline.ledFlashes(), 0U);
  EXPECT_EQ(textRight(127, 13, 6) == "NO SIG" || textRight(127, 13, 6) == "      ", true);
}

TEST_F(LocatorFaults, RadioThatNeverReportsModeReadyStillShowsEveryPacket) {
  board.radio().setFaults(kit::Rfm69Faults{.modeNeverReady = true});
  powerUp();
  board.runFor(milliseconds(200));
  kit::soak::LocatorTimeline timeline;
  timeline.startFrom(chip());
  board.runFor(seconds(1));  // "NO SIG" first, as after every power-up
  sendFor(seconds(4), &timeline);
  board.runFor(seconds(2));  // the timeout, then "NO SIG"
  timeline.take(chip());
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  EXPECT_GE(timeline.ledFlashes(), 60U);
  EXPECT_EQ(timeline.timeouts(), 1U);
}

TEST_F(LocatorFaults, FramesWithACorruptedCrcOrAnotherSyncWordAreNeverShown) {
  // Another kit's sync word: the chip never finds a frame in it.
  kit::Rfm69Sender stranger(medium, "stranger", kit::Position{100.0, 0.0, 0.0});
  stranger.configure(rfm69_base_config);
  const std::uint8_t otherSync[][2] = {{0x30, 0x49}};  // NOLINT(cppcoreguidelines-avoid-c-arrays): the table's form
  stranger.configure(otherSync);
  powerUp();
  kit::soak::LocatorTimeline timeline;  // told of no packet: any strength or flash is a fault
  timeline.startFrom(chip());
  sendFor(seconds(3), nullptr, &stranger);
  // The kit's own frames, each hit by a burst of interference over its CRC bytes.
  for (int i = 0; i < 40; ++i) {
    const Nanos at = chip().now() + kPacketEvery;
    board.runUntil(at);
    const Nanos end = sendPacket(at, "GROUND", kLevelDbm);
    medium.jam(end - microseconds(1500), end, -40.0);
  }
  board.runFor(seconds(1));
  timeline.take(chip());
  EXPECT_TRUE(timeline.discontinuities().empty()) << timeline.discontinuities().front();
  EXPECT_EQ(timeline.ledFlashes(), 0U);
  EXPECT_GE(timeline.blinks(), 20U) << "\"NO SIG\" blinked throughout";
}

TEST_F(LocatorFaults, DisplayTransfersThatTimeOutAreRepairedByTheNextUpdate) {
  powerUp();
  pressAndWait();  // the menu: a screen that stays the same from pass to pass
  board.runFor(milliseconds(100));
  const kit::PanelPicture menu = screen();
  ASSERT_EQ(textAt(0, 12, 12), "Digital menu");
  // The bus stalls for 1.2 s from several points of a frame; each transfer caught in
  // it gives up after its 500 ms time-out, leaving the panel with part of a frame.
  for (const Nanos offset : {milliseconds(1), microseconds(3300), microseconds(6100), microseconds(7700)}) {
    const Nanos watchFrom = chip().now();
    const Nanos stallFrom = watchFrom + milliseconds(20) + offset;
    board.runUntil(stallFrom);
    chip().spi(2).stallUntil(stallFrom + milliseconds(1200));
    board.runUntil(stallFrom + milliseconds(1200));
    // The next update sets the controller up from reset (some 110 ms), then sends the frame.
    board.runFor(milliseconds(300));
    const std::vector<Nanos> frames = frameTimes(chip(), watchFrom);
    ASSERT_GE(frames.size(), 2U);
    const auto gap =
        std::adjacent_find(frames.begin(), frames.end(), [](Nanos a, Nanos b) { return b - a > milliseconds(1200); });
    EXPECT_NE(gap, frames.end()) << "no frame got through the stall";
    EXPECT_EQ(screen(), menu) << "the stall from " << offset << " ns into the run:\n" << screen();
  }
  // A byte that reached the panel late as a command is what the stall does; the panel
  // notes one it does not know, or a window that makes no sense. Nothing else may be noted.
  for (const vchip::Diagnostics::Entry& entry : chip().diagnostics().entries()) {
    EXPECT_EQ(entry.message.rfind("OLED panel: ", 0), 0U) << entry.message;
  }
  chip().diagnostics().clear();
}

TEST_F(LocatorFaults, ButtonStuckDownHoldsTheLoopUntilItIsReleased) {
  powerUp();
  board.runFor(milliseconds(500));
  const Nanos held = chip().now();
  press(held, seconds(60));
  board.runUntil(held + seconds(60));
  chip().spi(2).clearTransactions();
  board.runFor(milliseconds(300));
  // As designed: the loop waits for the release, the screen as it was; then the menu opens.
  EXPECT_EQ(textAt(0, 12, 12), "Digital menu");
}

TEST(LocatorReset, StartsOverAsAtPowerUpAndFindsTheBeaconAgain) {
  kit::RadioMedium medium{7};
  medium.setFadingSpreadDb(0.0);
  kit::Rfm69Sender beacon(medium, "beacon", kit::Position{100.0, 0.0, 0.0});
  beacon.configure(rfm69_base_config);
  std::optional<kit::LocatorBoard> board;
  board.emplace(medium);
  const auto strength = [&] { return ScreenReader::mono12().readRight(board->panel().picture(), 127, 13, 3); };
  // The beacon sends every 61 ms throughout, whatever the locator does.
  const auto sendUntil = [&](Nanos until) {
    for (Nanos at = board->chip().now(); at < until; at += kPacketEvery) {
      board->runUntil(at);
      beacon.send(at, "GROUND", 13.0);
    }
    board->runUntil(until);
  };
  sendUntil(seconds(1));
  const kit::PanelPicture title = board->panel().picture();
  sendUntil(seconds(4));
  ASSERT_EQ(strength(), "dBm");

  // The reset line pulled 8.5 s in: the firmware starts again from its first line.
  sendUntil(milliseconds(8500));
  const Nanos resetAt = board->chip().now();
  board.reset();
  board.emplace(medium, kit::LocatorBoardOptions{.powerOnAt = resetAt});
  sendUntil(resetAt + seconds(1));
  EXPECT_EQ(board->panel().picture(), title) << "the title again, as at power-up";
  EXPECT_TRUE(board->chip().pinLevel(kit::LocatorBoard::kLed));
  sendUntil(resetAt + seconds(4));
  EXPECT_EQ(strength(), "dBm") << "the beacon found again";
  EXPECT_TRUE(board->chip().diagnostics().empty()) << board->chip().diagnostics().text();
}

}  // namespace
}  // namespace test
