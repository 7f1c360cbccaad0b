// The beacon firmware on its board, as a flyer and a listener see it: packets on
// the air in the digital phases, the analog transmitter keyed in the others, the
// LED, the buzzer after lift-off, and the radio asleep between packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "beacon_fixture.h"
#include "devices/rfm69_listener.h"
#include "devices/rfm69_rf.h"
#include "rfm69.h"

namespace test {
namespace {

using kit::BeaconBoard;
using vchip::seconds;

constexpr Nanos kPhase = milliseconds(5000);
// How late a phase change, an LED change or a beep may come: by one send at most.
constexpr Nanos kOneSend = milliseconds(15);
// A soft timer counts whole ticks: an interval may end up to one tick early in real time.
constexpr Nanos kTick = milliseconds(1);
// A send wakes the radio this long before its frame goes on the air.
constexpr Nanos kWakeBeforeFrame = milliseconds(3);

// The digital phases between the analog ones, the first starting when the timers are armed.
std::vector<Span> digitalPhases(Nanos armed, const std::vector<Span>& analog, Nanos until) {
  std::vector<Span> digital;
  Nanos begin = armed;
  for (const Span& span : analog) {
    digital.push_back(Span{begin, span.begin});
    begin = span.end;
  }
  digital.push_back(Span{begin, until});
  return digital;
}

// Each build of the firmware, with the tick starting at zero or just before its wrap.
class BeaconOnThePad : public BeaconTest, public ::testing::WithParamInterface<std::tuple<Build, std::uint32_t>> {
 protected:
  BeaconOnThePad() : BeaconTest(std::get<1>(GetParam()), std::get<0>(GetParam())) {}
};

TEST_P(BeaconOnThePad, SendsGroundOnlyInItsDigitalPhasesAndBlinksAcrossThem) {
  const Nanos run = seconds(21);
  sampleRadioMode(milliseconds(7), run);
  board.runUntil(run);
  const Nanos armed = armedAt();
  const std::vector<Span> analog = highSpans(BeaconBoard::kAnalogData, run);
  ASSERT_EQ(analog.size(), 2U);
  const std::vector<Span> digital = digitalPhases(armed, analog, run);
  for (const Span& span : analog) {
    EXPECT_GE(span.length(), kPhase - kTick);
    EXPECT_LT(span.length(), kPhase + milliseconds(1)) << "analog passes are short";
  }
  for (std::size_t i = 0; i + 1 < digital.size(); ++i) {
    EXPECT_GE(digital[i].length(), kPhase - kTick);
    EXPECT_LT(digital[i].length(), kPhase + kOneSend);
  }

  const std::vector<Packet> sent = packets();
  ASSERT_GT(sent.size(), 150U);
  EXPECT_GE(sent.front().begin, armed + milliseconds(50) - kTick) << "the first packet waits 50 ms after the timers";
  EXPECT_LT(sent.front().begin, armed + milliseconds(52));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const Packet& packet = sent[i];
    EXPECT_EQ(packet.text, "GROUND");
    const auto phase =
        std::find_if(digital.begin(), digital.end(), [&](const Span& s) { return s.holds(packet.begin); });
    ASSERT_NE(phase, digital.end()) << "a packet at " << packet.begin << " ns, outside the digital phases";
    EXPECT_LE(packet.end, phase->end);
    const bool firstOfPhase = i == 0 || !phase->holds(sent[i - 1].begin);
    if (firstOfPhase && phase != digital.begin()) {
      EXPECT_LT(packet.begin - phase->begin, milliseconds(2)) << "a later digital phase sends at once";
    } else if (!firstOfPhase) {
      EXPECT_GE(packet.begin - sent[i - 1].end, milliseconds(50) - kTick) << "50 ms from the end of the last send";
      EXPECT_LT(packet.begin - sent[i - 1].end, milliseconds(52));
    }
  }

  const auto led = changesOf(BeaconBoard::kLed);
  ASSERT_GE(led.size(), 40U);
  EXPECT_GE(led.front().time - armed, milliseconds(500) - kTick);
  EXPECT_LT(led.front().time - armed, milliseconds(500) + kOneSend);
  for (std::size_t i = 1; i < led.size(); ++i) {
    EXPECT_NE(led[i].level, led[i - 1].level);
    EXPECT_GE(led[i].time - led[i - 1].time, milliseconds(500) - kTick);
    EXPECT_LT(led[i].time - led[i - 1].time, milliseconds(500) + kOneSend);
  }

  EXPECT_TRUE(changesOf(BeaconBoard::kBuzzer).empty()) << "the buzzer stays silent on the pad";
  const auto enable = changesOf(BeaconBoard::kAnalogEnable);
  ASSERT_EQ(enable.size(), 1U) << "enabled once, never switched off";
  EXPECT_TRUE(enable.front().level);

  for (const auto& [time, mode] : radioModes) {
    const bool sending = std::any_of(sent.begin(), sent.end(), [time = time](const Packet& p) {
      return time + kWakeBeforeFrame >= p.begin && time <= p.end + milliseconds(1);
    });
    if (time > sent.front().begin && !sending) {
      EXPECT_EQ(mode, kit::rfm69::Mode::Sleep) << "the radio at " << time << " ns, between packets";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TickStart, BeaconOnThePad,
                         ::testing::Combine(::testing::Values(Build::HostBuild, Build::ChipImage),
                                            ::testing::Values(0U, 0xFFFFFFFFU - 2999U)),
                         [](const auto& instance) {
                           return std::string(buildName(std::get<0>(instance.param))) +
                                  (std::get<1>(instance.param) == 0U ? "AtZero" : "ThreeSecondsBeforeWrap");
                         });

TEST_F(BeaconTest, LiftOffTurnsThePacketsAndTheBuzzerOnFromTheNextPass) {
  const Nanos liftOff = runToTheEndOfAPacketAfter(milliseconds(2500));
  board.setOnGround(false);
  const Nanos landing = runToTheEndOfAPacketAfter(milliseconds(12500));
  board.setOnGround(true);
  const Nanos run = seconds(14);
  board.runUntil(run);

  const std::vector<Packet> sent = packets();
  const auto next = std::find_if(sent.begin(), sent.end(), [&](const Packet& p) { return p.begin > liftOff; });
  ASSERT_NE(next, sent.end());
  EXPECT_EQ(next->text, "LIFT-OFF") << "the very next packet";
  EXPECT_EQ(medium.airLog().at(static_cast<std::size_t>(next - sent.begin())).payload.size(), 8U);
  for (const Packet& packet : sent) {
    const bool flying = packet.begin > liftOff && packet.begin < landing;
    EXPECT_EQ(packet.text, flying ? "LIFT-OFF" : "GROUND") << "at " << packet.begin << " ns";
  }

  // The cadence runs on through the analog phase: 100 ms on, 400 ms off.
  const std::vector<Span> beeps = highSpans(BeaconBoard::kBuzzer, run);
  ASSERT_GE(beeps.size(), 19U);
  EXPECT_GT(beeps.front().begin, liftOff);
  EXPECT_LT(beeps.front().begin, liftOff + milliseconds(500) + kOneSend) << "it joins the running cadence";
  for (std::size_t i = 0; i < beeps.size(); ++i) {
    const bool cutByLanding = beeps[i].end >= landing;
    if (!cutByLanding) {
      EXPECT_GE(beeps[i].length(), milliseconds(100) - kTick);
    }
    EXPECT_LT(beeps[i].length(), milliseconds(100) + kOneSend);
    if (i > 0) {
      EXPECT_GE(beeps[i].begin - beeps[i - 1].end, milliseconds(400) - kTick);
      EXPECT_LT(beeps[i].begin - beeps[i - 1].end, milliseconds(400) + kOneSend);
    }
  }
  EXPECT_LE(beeps.back().end, landing + milliseconds(1)) << "silent from the pass after landing";
  EXPECT_FALSE(chip().pinLevel(BeaconBoard::kBuzzer));
}

TEST_F(BeaconTest, FirstBeepAfterAnEarlyLiftOffComesAFullQuietIntervalAfterTheBuzzerStarts) {
  board.setOnGround(false);
  board.runUntil(seconds(1));
  const std::vector<Span> beeps = highSpans(BeaconBoard::kBuzzer, chip().now());
  ASSERT_FALSE(beeps.empty());
  // The buzzer's set-up comes right after the analog transmitter is enabled.
  EXPECT_GE(beeps.front().begin - armedAt(), milliseconds(400) - kTick);
  EXPECT_LT(beeps.front().begin - armedAt(), milliseconds(400) + kOneSend);
}

// The module's amplifier at +13 dBm (PA0, RegPaLevel 0x9F): a listener 300 m away
// reads the strength that 13 dBm less the path loss gives.
TEST_F(BeaconTest, PacketsLeaveAtThirteenDbm) {
  medium.setFadingSpreadDb(0.0);
  kit::Rfm69Listener listener{medium, "listener", kit::Position{300.0, 0.0, 0.0}};
  listener.configure(rfm69_base_config);
  board.runUntil(seconds(1));
  std::vector<uint8_t> paLevels;
  for (const vchip::SpiTransaction& t : chip().spi(1).transactions()) {
    if (t.mosi.size() == 2U && t.mosi[0] == 0x91U) {
      paLevels.push_back(t.mosi[1]);
    }
  }
  ASSERT_FALSE(paLevels.empty());
  EXPECT_EQ(paLevels.back(), 0x9FU);
  const std::vector<kit::HeardPacket> heard = listener.listen(chip().now());
  ASSERT_FALSE(heard.empty());
  const double predicted = medium.meanLevelDbm(board.radio().radio(), listener.radio(), 13.0, 434e6);
  for (const kit::HeardPacket& packet : heard) {
    EXPECT_EQ(packet.rssiDbm, -static_cast<int>(kit::rfm69::rssiRegisterValue(predicted) / 2U));
  }
}

TEST_F(BeaconTest, ABusyChannelDelaysEachPacketByTheWholeListeningTime) {
  medium.startJamming(0, -60.0);
  board.runUntil(seconds(5));
  const std::vector<Packet> sent = packets();
  ASSERT_GE(sent.size(), 8U);
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].text, "GROUND");
    EXPECT_GE(sent[i].begin - sent[i - 1].end, milliseconds(550) - kTick) << "50 ms, then 500 ms of listening";
    EXPECT_LT(sent[i].begin - sent[i - 1].end, milliseconds(560));
  }
}

// What the board did in one run, with a rising edge on the radio's DIO2 line or
// without: the pins but the radio's own (DIO2, and its chip select, which frames
// each status read), and the air.
struct RunRecord {
  std::vector<vchip::PinChange> pins;
  std::vector<kit::AirLogEntry> air;
  std::uint64_t edgeInterrupts = 0;
  std::uint32_t pendingLines = 0;
};

RunRecord runWithDio2Edge(bool edge) {
  kit::RadioMedium medium{7};
  kit::BeaconBoard board{medium};
  if (edge) {
    board.chip().at(milliseconds(1234), [&board] { board.chip().drivePin(BeaconBoard::kRadioDio2, true); });
    board.chip().at(milliseconds(1240), [&board] { board.chip().drivePin(BeaconBoard::kRadioDio2, false); });
  }
  board.runUntil(seconds(2));
  RunRecord record;
  for (const vchip::PinChange& change : board.chip().gpio().history()) {
    constexpr vchip::Pin kRadioChipSelect = vchip::pa(4);
    if (!(change.pin == BeaconBoard::kRadioDio2) && !(change.pin == kRadioChipSelect)) {
      record.pins.push_back(change);
    }
  }
  record.air.assign(medium.airLog().begin(), medium.airLog().end());
  record.edgeInterrupts = board.chip().nvic().handledCount(EXTI0_IRQn);
  record.pendingLines = board.chip().exti().pending();
  EXPECT_TRUE(board.chip().diagnostics().empty()) << board.chip().diagnostics().text();
  return record;
}

TEST(BeaconRadioLine, RisingEdgeOnDio2RunsItsHandlerAndChangesNothingElse) {
  const RunRecord quiet = runWithDio2Edge(false);
  const RunRecord edged = runWithDio2Edge(true);
  EXPECT_EQ(quiet.edgeInterrupts, 0U);
  EXPECT_EQ(edged.edgeInterrupts, 1U);
  EXPECT_EQ(edged.pendingLines, 0U) << "the handler clears the line's pending flag";
  // The handler takes about 120 core cycles at 36 MHz (entry and exit, its code, its
  // register accesses) and moves the main loop's phase by as much; the loop sees a
  // change at its next pass, under 5 us later. A wait on the radio reads its status
  // again and again, a read every 29 us: moved by the handler, it may see its flag
  // one read earlier or later. So later events move by less than the three
  // together, earlier or later, and nothing else differs.
  const auto shift = [](Nanos edgedAt, Nanos quietAt) {
    return edgedAt > quietAt ? edgedAt - quietAt : quietAt - edgedAt;
  };
  constexpr Nanos kHandlerAndPass = vchip::microseconds(40);
  ASSERT_EQ(edged.pins.size(), quiet.pins.size());
  for (std::size_t i = 0; i < quiet.pins.size(); ++i) {
    EXPECT_TRUE(edged.pins[i].pin == quiet.pins[i].pin && edged.pins[i].level == quiet.pins[i].level);
    EXPECT_LE(shift(edged.pins[i].time, quiet.pins[i].time), kHandlerAndPass);
  }
  ASSERT_EQ(edged.air.size(), quiet.air.size());
  for (std::size_t i = 0; i < quiet.air.size(); ++i) {
    EXPECT_EQ(edged.air[i].payload, quiet.air[i].payload);
    EXPECT_LE(shift(edged.air[i].time, quiet.air[i].time), kHandlerAndPass);
  }
}

}  // namespace
}  // namespace test
