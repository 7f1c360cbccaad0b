// The radio medium on its own: path loss, seeded fading, what a receiver can
// demodulate and when, collisions, jamming and the air log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "radio/radio_medium.h"

namespace {

using ::testing::HasSubstr;
using vchip::milliseconds;
using vchip::Nanos;
using Bytes = std::vector<std::uint8_t>;

constexpr double kCarrierHz = 434e6;
const kit::Signal kKitSignal{kCarrierHz, 10'000.0, 20'019.53, kit::Modulation::Fsk};
// Same carrier and bit rate as `kKitSignal`, so a kit frame is lost on level alone, below the -111
// dBm at the end.
const kit::Tuning kKitTuning{kCarrierHz, 10'000.0, 25'000.0, kit::Modulation::Fsk, -111.0};

// The radios are joined by member initialisers, so `medium` has to stay declared ahead of them.
class RadioMediumTest : public ::testing::Test {
 protected:
  // Without fading, levels follow from distance alone. The sender is left where it joined, which
  // puts the receiver 100 m away; `other` is placed by the tests that need its distance.
  RadioMediumTest() {
    medium.setFadingSpreadDb(0.0);
    medium.place(receiver, kit::Position{100.0, 0.0, 0.0});
  }

  // Ten bytes from `sender`, 8 ms on the air.
  kit::FrameId send(kit::RadioId from, Nanos begin, double powerDbm, const kit::Signal& signal = kKitSignal) {
    // 80 bits at 10 kbit/s take 8 ms, so one byte lasts 0.8 ms; the overlap and cut tests count on
    // that. The ten bytes are what receivers get, while "hi" is the payload shown in the air log.
    return medium.transmit(
        from, kit::Emission{begin, begin + milliseconds(8), signal, powerDbm, Bytes(10, 0x5A), Bytes{'h', 'i'}});
  }

  kit::RadioMedium medium{7};
  kit::RadioId sender = medium.join("beacon");
  kit::RadioId receiver = medium.join("locator");
  kit::RadioId other = medium.join("other");
};

// Loss is the one-metre value plus 10 * exponent * log10(distance). Exponent 3 over 100 m and
// exponent 2 over 1000 m both add 60 dB. At 0.2 m the bare formula would give about 4.2 dB, so
// distances below a metre have to count as one metre.
TEST(PathLossTest, FreeSpaceOverTheFirstMetreThenTheExponent) {
  EXPECT_NEAR(kit::freeSpaceLossAtOneMetreDb(434e6), 25.2, 0.05);
  EXPECT_NEAR(kit::pathLossDb(100.0, 434e6, kit::kNearGroundExponent), 25.2 + 60.0, 0.05);
  EXPECT_NEAR(kit::pathLossDb(1000.0, 434e6, kit::kFreeSpaceExponent), 25.2 + 60.0, 0.05);
  EXPECT_NEAR(kit::pathLossDb(0.2, 434e6, kit::kNearGroundExponent), 25.2, 0.05) << "no gain inside a metre";
}

TEST_F(RadioMediumTest, FrameIsDecidedOnceItIsOverWithThePathLossLevel) {
  const kit::FrameId frame = send(sender, milliseconds(1), 13.0);
  // The frame runs from 1 to 9 ms, so this asks one nanosecond before its end. `next` must stay on
  // the undecided frame, or a receiver polling with it would skip that frame.
  const kit::Heard during = medium.framesFor(receiver, kKitTuning, 0, milliseconds(9) - 1);
  EXPECT_TRUE(during.frames.empty());
  EXPECT_EQ(during.next, frame) << "asked again from the same frame";
  const kit::Heard after = medium.framesFor(receiver, kKitTuning, during.next, milliseconds(9));
  ASSERT_EQ(after.frames.size(), 1U);
  EXPECT_NEAR(after.frames[0].levelDbm, 13.0 - 85.2, 0.05);
  EXPECT_EQ(after.frames[0].bytes, Bytes(10, 0x5A));
  EXPECT_EQ(after.next, frame + 1);
  EXPECT_TRUE(medium.framesFor(sender, kKitTuning, 0, milliseconds(9)).frames.empty()) << "not its own frame";

  // The exponent drops from 3 to 2, so 100 m now costs 40 dB beyond the first metre and the level
  // rises from -72.2 to -52.2 dBm.
  medium.setPathLossExponent(kit::kFreeSpaceExponent);  // the beacon in the air
  send(sender, milliseconds(20), 13.0);
  EXPECT_NEAR(medium.framesFor(receiver, kKitTuning, after.next, milliseconds(30)).frames.at(0).levelDbm,
              13.0 - (25.2 + 40.0), 0.05);
}

TEST_F(RadioMediumTest, ReceiverHearsOnlyWhatItsSensitivityAndTuningAllow) {
  medium.place(receiver, kit::Position{2000.0, 0.0, 0.0});  // 13 - 124.2 dB = -111.2 dBm
  send(sender, 0, 13.0);
  EXPECT_TRUE(medium.framesFor(receiver, kKitTuning, 0, milliseconds(10)).frames.empty()) << "below -111 dBm";
  medium.place(receiver, kit::Position{100.0, 0.0, 0.0});

  // The cases sit close to either side of each limit: a bit rate 1 % off is heard and 3 % off is
  // not; a carrier 9 kHz off is heard and 11 kHz off is not.
  struct Case {
    double carrierOffsetHz;
    double bitRate;
    bool heard;
  };
  for (const Case c : {Case{0.0, 10'100.0, true}, Case{0.0, 10'300.0, false}, Case{9'000.0, 10'000.0, true},
                       Case{11'000.0, 10'000.0, false}}) {
    // The cases share one time slot. Asking from `frame` on leaves out the earlier ones, and
    // garbling would not change the count, since overlapped frames are still delivered.
    const kit::FrameId frame =
        send(sender, milliseconds(100), 13.0,
             kit::Signal{kCarrierHz + c.carrierOffsetHz, c.bitRate, 20'000.0, kit::Modulation::Fsk});
    EXPECT_EQ(medium.framesFor(receiver, kKitTuning, frame, milliseconds(200)).frames.size(), c.heard ? 1U : 0U)
        << "carrier offset " << c.carrierOffsetHz << " Hz, " << c.bitRate << " bit/s";
  }
}

TEST_F(RadioMediumTest, OverlapGarblesBothFramesUnlessOneIsFarStronger) {
  medium.place(other, kit::Position{100.0, 0.0, 0.0});
  medium.place(receiver, kit::Position{50.0, 0.0, 0.0});  // as far from both
  const kit::FrameId first = send(sender, 0, 13.0);
  send(other, milliseconds(4), 13.0);  // from the first frame's sixth byte on
  const kit::Heard equal = medium.framesFor(receiver, kKitTuning, first, milliseconds(20));
  ASSERT_EQ(equal.frames.size(), 2U);
  // The first frame is on the air from 0 to 8 ms and the second from 4 to 12 ms. At 0.8 ms a byte,
  // the shared 4 ms cover bytes 5 to 9 of the first and bytes 0 to 4 of the second.
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(equal.frames[0].bytes[i] == 0x5A, i < 5) << "byte " << i << " of the first frame";
    EXPECT_EQ(equal.frames[1].bytes[i] == 0x5A, i >= 5) << "byte " << i << " of the second frame";
  }
  // Both senders are 50 m away, so the level difference is the difference in power: 13 - (-10) =
  // 23 dB.
  const kit::FrameId strong = send(sender, milliseconds(100), 13.0);
  send(other, milliseconds(104), -10.0);
  const kit::Heard captured = medium.framesFor(receiver, kKitTuning, strong, milliseconds(120));
  ASSERT_EQ(captured.frames.size(), 2U);
  EXPECT_EQ(captured.frames[0].bytes, Bytes(10, 0x5A)) << "23 dB above the other: captured";
}

// Every byte sent while another frame came close is garbled: none comes out as it went.
TEST_F(RadioMediumTest, CollidedBytesAllComeOutChanged) {
  medium.place(other, kit::Position{100.0, 0.0, 0.0});
  medium.place(receiver, kit::Position{50.0, 0.0, 0.0});
  const Bytes sent(64, 0x5A);
  // 64 pairs of 64-byte frames give 8192 garbled bytes. If garbling drew a random byte, about one
  // in 256 would come out unchanged, some 32 here, so this many bytes would show it.
  for (int pair = 0; pair < 64; ++pair) {
    // Pairs start 100 ms apart and last 51 ms, so a frame meets its own partner and no other pair.
    const Nanos begin = milliseconds(100) * static_cast<Nanos>(pair);
    const kit::FrameId first = medium.nextFrame();
    for (const kit::RadioId from : {sender, other}) {
      medium.transmit(from, kit::Emission{begin, begin + milliseconds(51), kKitSignal, 13.0, sent, {}});
    }
    const kit::Heard heard = medium.framesFor(receiver, kKitTuning, first, begin + milliseconds(60));
    ASSERT_EQ(heard.frames.size(), 2U);
    for (const kit::Reception& frame : heard.frames) {
      for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NE(frame.bytes.at(i), sent.at(i)) << "byte " << i << " of frame " << frame.frame;
      }
    }
  }
}

// The channel takes in whatever lies within its bandwidth either side of its
// carrier (25 kHz here), however far in: it adds to the power read and garbles.
TEST_F(RadioMediumTest, SignalsAnywhereWithinTheBandwidthReachTheChannel) {
  medium.place(other, kit::Position{100.0, 0.0, 0.0});
  medium.place(receiver, kit::Position{50.0, 0.0, 0.0});  // as far from both
  struct Case {
    double offsetHz;
    bool inChannel;
  };
  Nanos begin = 0;
  for (const Case c : {Case{20'000.0, true}, Case{-24'000.0, true}, Case{26'000.0, false}, Case{-30'000.0, false}}) {
    kit::Signal neighbour = kKitSignal;
    neighbour.carrierHz += c.offsetHz;
    const kit::FrameId wanted = send(sender, begin, 13.0);
    send(other, begin, 13.0, neighbour);
    // `levelDbm` is the wanted frame's own level even with the neighbour on the air, whereas
    // `channelPowerMw` sums what the channel takes in. Their difference is the neighbour's share.
    const double alone = medium.framesFor(receiver, kKitTuning, wanted, begin + milliseconds(10)).frames.at(0).levelDbm;
    const double channelDbm = 10.0 * std::log10(medium.channelPowerMw(receiver, kKitTuning, begin + milliseconds(4)));
    // Two equal powers double the sum: 10 * log10(2) = 3.01 dB. Outside the bandwidth the
    // neighbour adds nothing.
    EXPECT_NEAR(channelDbm - alone, c.inChannel ? 3.01 : 0.0, 0.01) << c.offsetHz << " Hz off";
    const Bytes bytes = medium.framesFor(receiver, kKitTuning, wanted, begin + milliseconds(10)).frames.at(0).bytes;
    EXPECT_EQ(bytes != Bytes(10, 0x5A), c.inChannel) << c.offsetHz << " Hz off";
    // Moves past the 8 ms frames, so that one case does not disturb the next.
    begin += milliseconds(100);
  }
}

TEST_F(RadioMediumTest, ChannelPowerAddsFramesOnTheAirAndJamming) {
  send(sender, milliseconds(10), 13.0);
  // Compared in milliwatts because a silent channel reads exactly 0, which has no decibel value.
  EXPECT_EQ(medium.channelPowerMw(receiver, kKitTuning, milliseconds(5)), 0.0);
  EXPECT_NEAR(10.0 * std::log10(medium.channelPowerMw(receiver, kKitTuning, milliseconds(12))), -72.2, 0.05);
  // The jammer is set to the level at which the frame arrives, so the sum rises by 3 dB.
  medium.jam(milliseconds(11), milliseconds(13), -72.2);
  EXPECT_NEAR(10.0 * std::log10(medium.channelPowerMw(receiver, kKitTuning, milliseconds(12))), -72.2 + 3.0, 0.05);
  medium.startJamming(milliseconds(30), -50.0);
  medium.stopJamming(milliseconds(40));
  EXPECT_NEAR(10.0 * std::log10(medium.channelPowerMw(receiver, kKitTuning, milliseconds(35))), -50.0, 1e-9);
  // The end of jamming is exclusive: at 40 ms the channel is already silent.
  EXPECT_EQ(medium.channelPowerMw(receiver, kKitTuning, milliseconds(40)), 0.0);
  kit::Tuning elsewhere = kKitTuning;
  elsewhere.carrierHz = 868e6;
  EXPECT_NEAR(10.0 * std::log10(medium.channelPowerMw(receiver, elsewhere, milliseconds(35))), -50.0, 1e-9)
      << "the jammer is wideband";
  EXPECT_NEAR(10.0 * std::log10(medium.channelPowerMw(receiver, elsewhere, milliseconds(12))), -72.2, 1e-9)
      << "only the jammer, not the 434 MHz frame";
}

// Returns how far each of 2000 frames lands from its unfaded level of 13 - 85.2 = -72.2 dBm. It
// builds its own medium because the fixture switches fading off; here the default spread applies.
std::vector<double> fadedLevels(std::uint64_t seed) {
  kit::RadioMedium medium{seed};
  const kit::RadioId sender = medium.join("beacon");
  const kit::RadioId receiver = medium.join("locator", kit::Position{100.0, 0.0, 0.0});
  std::vector<double> levels;
  for (int i = 0; i < 2000; ++i) {
    const Nanos begin = milliseconds(50) * static_cast<Nanos>(i);
    medium.transmit(sender, kit::Emission{begin, begin + milliseconds(8), kKitSignal, 13.0, Bytes(10, 0), {}});
    // Frame numbers are consecutive, so `nextFrame() - 1` is the frame just sent. It ends at
    // `begin` + 8 ms, the earliest moment at which it is decided.
    const kit::Heard heard = medium.framesFor(receiver, kKitTuning, medium.nextFrame() - 1, begin + milliseconds(8));
    levels.push_back(heard.frames.at(0).levelDbm - (13.0 - 85.2));
  }
  return levels;
}

// The same seed must give identical levels, compared exactly, and another seed different ones.
TEST(FadingTest, SeededFadingRepeatsPerSeedAndSpreadsAboutTwoDecibels) {
  const std::vector<double> levels = fadedLevels(42);
  EXPECT_EQ(levels, fadedLevels(42));
  EXPECT_NE(levels, fadedLevels(43));
  double sum = 0.0;
  double squares = 0.0;
  for (const double level : levels) {
    sum += level;
    squares += level * level;
    // 7 dB is 3.5 times the expected spread, a limit on single outliers that mean and spread would
    // hide.
    EXPECT_LE(std::abs(level), 7.0);
  }
  const double mean = sum / static_cast<double>(levels.size());
  EXPECT_NEAR(mean, 0.0, 0.2);
  // The spread is the root of the mean square less the squared mean. With 2000 independent samples
  // the mean scatters by about 2 / sqrt(2000) = 0.045 dB, so the 0.2 dB tolerances leave ample
  // room.
  EXPECT_NEAR(std::sqrt((squares / static_cast<double>(levels.size())) - (mean * mean)), 2.0, 0.2);
}

TEST_F(RadioMediumTest, AirLogNamesSenderTimesAndPayload) {
  const kit::FrameId frame = send(sender, milliseconds(12), 13.0);
  send(other, milliseconds(30), 13.0);
  // The cut comes 4 ms into the frame, and 4 / 0.8 leaves five of its ten bytes.
  medium.cutShort(frame, milliseconds(16));
  ASSERT_EQ(medium.airLog().size(), 2U);
  const kit::AirLogEntry& first = medium.airLog().front();
  EXPECT_EQ(first.sender, "beacon");
  EXPECT_EQ(first.time, milliseconds(12));
  EXPECT_EQ(first.end, milliseconds(16)) << "cut short";
  // The 2 is the length of the payload "hi", which the cut does not change; it is not the number
  // of bytes on the air.
  EXPECT_EQ(kit::describe(first), "      12.000 ms  beacon         2  hi");
  EXPECT_THAT(kit::airLogText(medium.airLog()), HasSubstr("30.000 ms  other"));
  const kit::Heard heard = medium.framesFor(receiver, kKitTuning, frame, milliseconds(20));
  ASSERT_EQ(heard.frames.size(), 1U);
  EXPECT_EQ(heard.frames[0].bytes.size(), 5U) << "only what went out before the cut";
}

}  // namespace

// The medium's own account, per sender and receiver: what reached the receiver,
// what another frame or the jammer garbled, what its packet engine took. Frames
// that began earlier than ones sent before them, or long ago, still interfere.
TEST_F(RadioMediumTest, TalliesWhatBecameOfEachFrameAtEachReceiver) {
  medium.place(other, kit::Position{100.0, 0.0, 0.0});
  medium.place(receiver, kit::Position{50.0, 0.0, 0.0});
  const kit::FrameId clean = send(sender, 0, 13.0);
  send(sender, milliseconds(20), 13.0);
  send(other, milliseconds(24), 13.0);  // the two collide
  const kit::FrameId late = send(sender, milliseconds(50), 13.0);
  send(other, milliseconds(45), 13.0);  // begins before the frame sent ahead of it
  // 125 bytes at 0.8 ms each fill the 100 ms.
  medium.transmit(other, kit::Emission{milliseconds(100), milliseconds(200), kKitSignal, 13.0, Bytes(125, 0), {}});
  const kit::FrameId underLong = send(sender, milliseconds(190), 13.0);
  // The jammer covers 1 ms of the next frame and is about 43 dB above its -63.2 dBm.
  medium.jam(milliseconds(301), milliseconds(302), -20.0);
  send(sender, milliseconds(300), 13.0);
  // From 5 km the level is about -123 dBm. The frames already sent must keep the level of their
  // old position, since the receiver asks for them only after this move.
  medium.place(sender, kit::Position{5000.0, 0.0, 0.0});
  send(sender, milliseconds(400), 13.0);  // far below the receiver's sensitivity

  const kit::Heard heard = medium.framesFor(receiver, kKitTuning, 0, milliseconds(500));
  (void)medium.framesFor(receiver, kKitTuning, 0, milliseconds(500));  // asked again: counted once
  // Nine frames were sent and the last is too weak. The differences of frame numbers below serve
  // as indexes because the eight before it were all heard.
  ASSERT_EQ(heard.frames.size(), 8U);
  EXPECT_FALSE(heard.frames[0].collided);
  EXPECT_TRUE(heard.frames[late - clean].collided) << "by a frame that began before it but was sent after";
  EXPECT_TRUE(heard.frames[underLong - clean].collided) << "by a frame that began 90 ms before it";
  // Being heard does not count as taken; the receiver's side has to report that, and it does so
  // here for the clean frame alone.
  medium.noteTaken(clean, receiver);

  // Heard are the frames at 0, 20, 50, 190 and 300 ms. Those at 20, 50 and 190 ms collided, and
  // the one at 300 ms was jammed, which is counted apart from collisions.
  const kit::LinkTally fromSender = medium.tally(sender, receiver);
  EXPECT_EQ(fromSender.heard, 5U);
  EXPECT_EQ(fromSender.collided, 3U);
  EXPECT_EQ(fromSender.jammed, 1U);
  EXPECT_EQ(fromSender.taken, 1U);
  // The frames at 24, 45 and 100 ms, each of which overlapped one from `sender`.
  EXPECT_EQ(medium.tally(other, receiver).heard, 3U);
  EXPECT_EQ(medium.tally(other, receiver).collided, 3U);
  EXPECT_EQ(medium.tally(receiver, sender).heard, 0U) << "the sender never listened";
  EXPECT_EQ(medium.airLog().front().takenBy, std::vector<std::string>{"locator"});
  EXPECT_TRUE(medium.airLog().back().takenBy.empty());
  // At 195 ms both frames arrive from 50 m at -63.2 dBm, so the sum is 3 dB higher. Asking about a
  // past moment still works after the sender has moved.
  EXPECT_NEAR(10.0 * std::log10(medium.channelPowerMw(receiver, kKitTuning, milliseconds(195))),
              (13.0 - 76.2) + (10.0 * std::log10(2.0)), 0.05)
      << "the long frame and the one under it";
}
