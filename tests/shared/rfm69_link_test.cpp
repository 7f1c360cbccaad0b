// Two RFM69 modules, each driven by the driver, exchange packets over the radio
// medium in virtual time: the frame both ends depend on, listen-before-talk, a
// packet caught while listening, and what never reaches the firmware.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "radio_driver_bench.h"

namespace test {
namespace {

using ::testing::Contains;
using ::testing::Each;
using vchip::microseconds;
using vchip::milliseconds;
using vchip::Nanos;

// Seven bytes: the length 6, then the text. The escape ends before 'G' because that is not a
// hexadecimal digit; a text starting with A to F would be swallowed into it.
constexpr std::string_view kGroundPacket{"\x06GROUND"};  // as the receiving firmware finds it

// Both modules sit on SPI1 with separate select lines, so one bus log holds the traffic of both.
// Each end has a driver record (locator, beacon) and the model of its chip (locatorModule,
// beaconModule).
class Rfm69LinkTest : public DriverBench {
 protected:
  Rfm69LinkTest() {
    locatorModule = &fit(kNearRadio, "locator", 0.0);
    beaconModule = &fit(kFarRadio, "beacon", 100.0);
    // bringUp leaves both chips asleep, so a test must start the locator listening before it can
    // receive anything.
    bringUp(locator, kNearRadio, Bringup{.dBm = 0});
    bringUp(beacon, kFarRadio);
    // The filler shows which bytes a receive wrote: those it left alone are still '#'.
    buffer.fill('#');
  }

  // The locator listens, as its loop's first poll does.
  void startListening() { EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 0); }

  // A negative count is taken as zero, which keeps the iterator range valid.
  [[nodiscard]] std::string received(int count) const { return {buffer.begin(), buffer.begin() + std::max(count, 0)}; }

  // When the first command of receive mode on `pins` went out since the log was cleared.
  [[nodiscard]] Nanos listeningStartOn(const RadioPins& pins) {
    // The select line has to be compared as well, since the other module's receive command has the
    // same bytes.
    for (const vchip::SpiTransaction& t : mcu.spi(1).transactions()) {
      if (t.chipSelect == pins.chipSelect() && t.mosi == Bytes{0x81, 0x10}) {
        return t.begin;
      }
    }
    // Records the failure but lets the test run on, with 0 as the start time.
    ADD_FAILURE() << "no receive mode commanded";
    return 0;
  }

  // The beacon's module sends "GROUND" behind 32 preamble bytes, a frame of 34.4 ms,
  // while the locator listens before sending "PONG": the locator catches the packet.
  void catchGroundWhileListening() {
    // 34.4 ms is 43 bytes of 0.8 ms, 29 more than the usual 14-byte frame. The extra length keeps
    // the packet in the air well after the locator has begun to listen.
    rfm69_writeRegister(&beacon, 0x2D, 32);
    // The FIFO is filled by hand, length byte included, because rfm69_send on the beacon would
    // return only once its packet was out, too late for the locator to listen during it.
    for (const char c : kGroundPacket) {
      rfm69_writeRegister(&beacon, 0x00, static_cast<uint8_t>(c));
    }
    rfm69_setMode(&beacon, RFM69_MODE_TX);
    // Virtual time advances inside this call: the locator hears the beacon's frame while checking
    // the channel, keeps it in its own record, and then sends PONG.
    EXPECT_EQ(rfm69_send(&locator, "PONG", 4), 4);
    // The beacon was put into transmit by hand, so it must also be taken out by hand.
    rfm69_setMode(&beacon, RFM69_MODE_STANDBY);
    ASSERT_EQ(locator._rxBufferLength, kGroundPacket.size());
  }

  RFM69 locator{};
  RFM69 beacon{};
  kit::Rfm69Model* locatorModule = nullptr;
  kit::Rfm69Model* beaconModule = nullptr;
  std::array<char, 64> buffer{};
};

TEST_F(Rfm69LinkTest, GroundAtThirteenDbmArrivesWithItsLengthByteAndThePathLossStrength) {
  // A sleeping chip would miss the frame; this call puts the locator into receive mode and finds
  // nothing yet.
  startListening();
  clearBusLog();
  EXPECT_EQ(rfm69_send(&beacon, "GROUND", 6), 6);
  // Length and text go to the FIFO in a single chip-select cycle; 0x80 is register 0 with the
  // write bit.
  EXPECT_THAT(sentCycles(), Contains(Bytes{0x80, 0x06, 'G', 'R', 'O', 'U', 'N', 'D'}));
  // Checked on both sides: the driver's record and the chip itself have to agree on the mode.
  EXPECT_EQ(beacon._mode, RFM69_MODE_STANDBY);
  EXPECT_EQ(beaconModule->mode(), kit::rfm69::Mode::Standby);

  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 7);
  EXPECT_EQ(received(7), kGroundPacket);
  // +13 dBm less 25.2 dB over the first metre and 30 dB per decade to 100 m: -72.2 dBm.
  EXPECT_EQ(rfm69_getRSSI(&locator), -72);
  EXPECT_EQ(locatorModule->mode(), kit::rfm69::Mode::Receive) << "back to listening";

  ASSERT_EQ(medium.airLog().size(), 1U);
  const kit::AirLogEntry& frame = medium.airLog().front();
  EXPECT_EQ(frame.sender, "beacon");
  EXPECT_EQ(frame.payload, (Bytes{'G', 'R', 'O', 'U', 'N', 'D'}));
  EXPECT_EQ(frame.end - frame.time, microseconds(11200)) << "(8 + 6) bytes of 0.8 ms";
}

// Payloads are cut to 64 bytes. The receiver's buffer also holds the length byte, so of the 64
// sent the last does not fit, and the caller gets 0x40 followed by 63 letters.
TEST_F(Rfm69LinkTest, HundredBytesSendTheFirstSixtyFour) {
  std::string data;
  for (int i = 0; i < 100; ++i) {
    data += static_cast<char>('A' + (i % 26));
  }
  startListening();
  clearBusLog();
  EXPECT_EQ(rfm69_send(&beacon, data.data(), 100), 64);
  Bytes burst{0x80, 64};
  burst.insert(burst.end(), data.begin(), data.begin() + 64);
  EXPECT_THAT(sentCycles(), Contains(burst));
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 64) << "the length byte and 63 of the 64";
  EXPECT_EQ(received(64), "\x40" + data.substr(0, 63));
}

TEST_F(Rfm69LinkTest, EmptySendReturnsZeroAfterEmptyingTheFifoAndPutsNothingOnTheAir) {
  clearBusLog();
  EXPECT_EQ(rfm69_send(&beacon, "", 0), 0);
  // Writing 0x10 to register 0x28 clears the FIFO. No mode command follows, so the chip stays
  // asleep.
  EXPECT_EQ(sentCycles(), (std::vector<Bytes>{{0xA8, 0x10}})) << "asleep: only the FIFO is emptied";
  EXPECT_TRUE(medium.airLog().empty());
}

struct Mismatch {
  const char* name;
  uint8_t reg;
  uint8_t value;
};

class Rfm69MismatchTest : public Rfm69LinkTest, public ::testing::WithParamInterface<Mismatch> {};

// Each case changes one register on the locator only. For "LowerLengthLimit", the limit of 5 is
// below GROUND's length of 6, so the chip rejects the packet.
INSTANTIATE_TEST_SUITE_P(ReceiverSettings, Rfm69MismatchTest,
                         ::testing::Values(Mismatch{"SyncWord", 0x30, 0x49}, Mismatch{"SyncWordSize", 0x2E, 0x80},
                                           Mismatch{"BitRate", 0x03, 0x0D}, Mismatch{"Carrier", 0x08, 0x81},
                                           Mismatch{"NoWhitening", 0x37, 0x90},
                                           Mismatch{"LowerLengthLimit", 0x38, 0x05}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69MismatchTest, DifferentLinkSettingOnOneSideGivesNoPacket) {
  rfm69_writeRegister(&locator, GetParam().reg, GetParam().value);
  startListening();
  EXPECT_EQ(rfm69_send(&beacon, "GROUND", 6), 6);
  // Needed so that an empty receive can be blamed on the locator's setting and not on a beacon
  // that never sent.
  EXPECT_EQ(medium.airLog().size(), 1U) << "the frame went out";
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 0);
  EXPECT_THAT(buffer, Each('#'));
}

class Rfm69InterferenceTest : public Rfm69LinkTest {
 protected:
  // Sends "GROUND" straight away from sleep: the frame starts about 0.5 ms later and
  // its payload is on the air from about 5.3 ms; a 1 ms burst at 6 ms garbles it.
  void sendThroughABurst() {
    // Listening first would shift the frame by the channel check and its back-off, and the burst
    // could miss the payload.
    rfm69_setCSMA(&beacon, false);
    startListening();
    // Six bytes of 0.8 ms precede the payload, so after the 0.5 ms start it runs from about 5.3
    // ms. The burst from 6 to 7 ms falls on the first letters and spares the length byte.
    medium.jam(mcu.now() + milliseconds(6), mcu.now() + milliseconds(7), -40.0);
    EXPECT_EQ(rfm69_send(&beacon, "GROUND", 6), 6);
  }
};

TEST_F(Rfm69InterferenceTest, CorruptedFrameNeverReachesTheFirmware) {
  sendThroughABurst();
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 0) << "the CRC failed: the chip dropped the packet";
  EXPECT_THAT(buffer, Each('#'));
}

TEST_F(Rfm69InterferenceTest, WithoutTheCrcTheSameBurstDeliversGarbledBytes) {
  rfm69_writeRegister(&beacon, 0x37, 0xC0);  // variable length, whitening, no CRC
  // Both ends must change together: the packet format has to match for the frame to be received.
  rfm69_writeRegister(&locator, 0x37, 0xC0);
  sendThroughABurst();
  ASSERT_EQ(rfm69_receive(&locator, buffer.data(), 64), 7);
  // The length byte went out before the burst, so the packet still has its full seven bytes; only
  // the text is damaged.
  EXPECT_EQ(buffer[0], 6);
  EXPECT_NE(received(7), kGroundPacket);
}

// 500 ms of listening counted in ticks: the first tick may come right after the start.
constexpr Nanos kListening = milliseconds(499);

TEST_F(Rfm69LinkTest, BusyChannelHoldsTheSendForHalfASecondThenSendsAnyway) {
  medium.startJamming(mcu.now(), -60.0);
  clearBusLog();
  EXPECT_EQ(rfm69_send(&beacon, "GROUND", 6), 6);
  ASSERT_EQ(medium.airLog().size(), 1U);
  // Measured from the receive command, not from the call, so that waking the chip does not count
  // as listening.
  const Nanos delay = medium.airLog().front().time - listeningStartOn(kFarRadio);
  EXPECT_GE(delay, kListening);
  EXPECT_LT(delay, milliseconds(512)) << "the last back-off is at most 9 ms";
  EXPECT_EQ(beacon._mode, RFM69_MODE_STANDBY);
}

// RegRssiValue counts half decibels below zero: -85.5 dBm is 171, and halving it in whole numbers
// gives -85. At -86 dBm it is 172, which gives -86.
struct Threshold {
  const char* name;
  double channelDbm;
  int reading;
  bool busy;
};

class Rfm69ListenThresholdTest : public Rfm69LinkTest, public ::testing::WithParamInterface<Threshold> {};

// RegRssiValue 171 reads as -85 dBm, which is busy; 172 reads as -86 dBm, which is free.
INSTANTIATE_TEST_SUITE_P(Readings, Rfm69ListenThresholdTest,
                         ::testing::Values(Threshold{"MinusEightyFiveIsBusy", -85.5, -85, true},
                                           Threshold{"MinusEightySixIsFree", -86.0, -86, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69ListenThresholdTest, ChannelIsFreeStrictlyBelowMinusEightyFiveDbm) {
  medium.startJamming(mcu.now(), GetParam().channelDbm);
  clearBusLog();
  rfm69_send(&beacon, "GROUND", 6);
  // The beacon has received no packet, so this is the reading its listening took before the send.
  EXPECT_EQ(rfm69_getRSSI(&beacon), GetParam().reading);
  ASSERT_EQ(medium.airLog().size(), 1U);
  const Nanos delay = medium.airLog().front().time - listeningStartOn(kFarRadio);
  if (GetParam().busy) {
    EXPECT_GE(delay, kListening);
  } else {
    EXPECT_LT(delay, milliseconds(2)) << "one RSSI reading, then the frame";
  }
}

TEST_F(Rfm69LinkTest, PacketCaughtWhileListeningComesFromTheNextReceiveWithoutTouchingTheChip) {
  catchGroundWhileListening();
  EXPECT_EQ(medium.airLog().size(), 2U) << "GROUND, then PONG once the channel was free";
  clearBusLog();
  // Served from the driver's record, where the locator's send left the packet.
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 7);
  EXPECT_EQ(received(7), kGroundPacket);
  EXPECT_TRUE(sentCycles().empty()) << "the chip was not touched";
  // The held packet is handed out once; after that the driver goes back to the chip.
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 0);
  EXPECT_FALSE(sentCycles().empty()) << "the next receive polls the chip";
}

// Before listening the driver writes RegPacketConfig2 as read (AutoRxRestartOn, its
// reset value) with InterPacketRxDelay bit 5 set and RestartRx clear: 0x22.
TEST_F(Rfm69LinkTest, ListeningStartsWithRegPacketConfig2AtInterPacketDelayTwo) {
  clearBusLog();
  EXPECT_EQ(rfm69_send(&beacon, "GROUND", 6), 6);
  const std::vector<Bytes> cycles = sentCycles();
  const auto listen = std::find(cycles.begin(), cycles.end(), Bytes{0x81, 0x10});
  ASSERT_NE(listen, cycles.end());
  // The search stops at the receive command, so "not found" is listen and not cycles.end(). A
  // write that came after receive mode would not count. 0xBD is register 0x3D with the write bit.
  const auto config = std::find_if(cycles.begin(), listen, [](const Bytes& c) { return c.front() == 0xBD; });
  ASSERT_NE(config, listen) << "RegPacketConfig2 written before receive mode";
  EXPECT_EQ(*config, (Bytes{0xBD, 0x22}));
}

// The packet ends about 34 ms into the listening, long past the 10 ms that the first
// RSSI wait may take: the reading after the catch must still be a fresh one.
TEST_F(Rfm69LinkTest, ChannelReadingAfterACatchWaitsForAFreshRssiSample) {
  clearBusLog();
  catchGroundWhileListening();
  const auto& log = mcu.spi(1).transactions();
  // Only the locator's cycles matter, and the beacon shares the log. The pointers stay good
  // because nothing clears the log afterwards.
  std::vector<const vchip::SpiTransaction*> locatorCycles;
  for (const vchip::SpiTransaction& t : log) {
    if (t.chipSelect == kNearRadio.chipSelect()) {
      locatorCycles.push_back(&t);
    }
  }
  // A write of RegPacketConfig2 comes before each start of listening, so the first marks the
  // original start and the next one the restart after the catch.
  const auto isConfig = [](const vchip::SpiTransaction* t) { return t->mosi.front() == 0xBD; };
  const auto first = std::find_if(locatorCycles.begin(), locatorCycles.end(), isConfig);
  ASSERT_NE(first, locatorCycles.end());
  const auto afterCatch = std::find_if(first + 1, locatorCycles.end(), isConfig);
  ASSERT_NE(afterCatch, locatorCycles.end()) << "listening restarted after the catch";
  EXPECT_GT((*afterCatch)->begin - (*first)->begin, milliseconds(10));
  const auto reading = std::find_if(afterCatch, locatorCycles.end(),
                                    [](const vchip::SpiTransaction* t) { return t->mosi.front() == 0x24; });
  ASSERT_NE(reading, locatorCycles.end());
  // Walks backwards from the reading to the restart, so it finds the last RegRssiConfig poll
  // before RegRssiValue was read; an earlier poll could show RssiDone still clear.
  const auto lastPoll = std::find_if(std::make_reverse_iterator(reading), std::make_reverse_iterator(afterCatch),
                                     [](const vchip::SpiTransaction* t) { return t->mosi.front() == 0x23; });
  ASSERT_NE(lastPoll, std::make_reverse_iterator(afterCatch)) << "RegRssiConfig polled before the reading";
  EXPECT_NE((*lastPoll)->miso.at(1) & 0x02, 0) << "RssiDone set before RegRssiValue was read";
}

// bufferLength is what the caller offers and delivered what it gets back, the length byte
// included.
struct HeldCopy {
  const char* name;
  unsigned int bufferLength;
  int delivered;
};

class Rfm69HeldPacketTest : public Rfm69LinkTest, public ::testing::WithParamInterface<HeldCopy> {};

INSTANTIATE_TEST_SUITE_P(Buffers, Rfm69HeldPacketTest,
                         ::testing::Values(HeldCopy{"ShorterThanThePacket", 3, 3},
                                           HeldCopy{"LongerThanThePacket", 64, 7}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69HeldPacketTest, HeldPacketDeliversNoMoreThanTheBufferOrThePacketHolds) {
  catchGroundWhileListening();
  // With room for 3 bytes the caller gets the length byte and "GR". The rest is dropped and not
  // kept for a later call, as the zero length at the end shows.
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), GetParam().bufferLength), GetParam().delivered);
  const auto delivered = static_cast<std::size_t>(GetParam().delivered);
  EXPECT_EQ(received(GetParam().delivered), kGroundPacket.substr(0, delivered));
  EXPECT_TRUE(std::all_of(buffer.begin() + GetParam().delivered, buffer.end(), [](char c) { return c == '#'; }))
      << "nothing copied beyond what was delivered";
  EXPECT_EQ(locator._rxBufferLength, 0U);
}

TEST_F(Rfm69LinkTest, ReceiveOnASleepingChipEntersReceiveModeWaitsForItAndFindsNothing) {
  clearBusLog();
  const Nanos took = timeOf([this] { EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 0); });
  const std::deque<vchip::SpiTransaction>& cycles = mcu.spi(1).transactions();
  // The least possible sequence is the mode command, one ModeReady poll and one look for
  // PayloadReady.
  ASSERT_GE(cycles.size(), 3U);
  EXPECT_EQ(cycles.front().mosi, (Bytes{0x81, 0x10}));
  // Runs from the second cycle to the last but one. Writing i + 1 < size() avoids subtracting from
  // an unsigned size.
  for (std::size_t i = 1; i + 1 < cycles.size(); ++i) {
    EXPECT_EQ(cycles.at(i).mosi, (Bytes{0x27, 0x00})) << "polling ModeReady";
  }
  EXPECT_NE(cycles.at(cycles.size() - 2).miso.at(1) & 0x80, 0) << "until it was set";
  EXPECT_EQ(cycles.back().mosi, (Bytes{0x28, 0x00})) << "then one look for PayloadReady";
  EXPECT_GE(took, microseconds(810)) << "sleep to receive mode: oscillator, synthesiser, receiver";
  EXPECT_EQ(locator._mode, RFM69_MODE_RX);
}

TEST_F(Rfm69LinkTest, WithoutAutomaticReadingReceivingLeavesTheStrengthAsItWas) {
  rfm69_setAutoReadRSSI(&locator, false);
  startListening();
  rfm69_send(&beacon, "GROUND", 6);
  clearBusLog();
  EXPECT_EQ(rfm69_receive(&locator, buffer.data(), 64), 7);
  // -127 is the value the constructor sets, so no reading has replaced it, neither at the start of
  // listening nor with the packet.
  EXPECT_EQ(rfm69_getRSSI(&locator), -127);
  for (const Bytes& cycle : sentCycles()) {
    EXPECT_NE(cycle.front(), 0x24) << "RegRssiValue was not read";
  }
}

TEST_F(Rfm69LinkTest, MissingModuleMakesReceivesEmptyAndSendsWaitOutTheirLimits) {
  RFM69 missing{};
  bringUp(missing, kNoRadio);
  const Nanos receiving = timeOf([&] { EXPECT_EQ(rfm69_receive(&missing, buffer.data(), 64), 0); });
  EXPECT_GE(receiving, milliseconds(99)) << "100 ticks for ModeReady";
  EXPECT_LE(receiving, milliseconds(101));
  // 100 ms for standby, 500 ms of listening to a channel that reads 0 dBm (its first
  // 10 ms waiting for an RSSI reading), then 100 ms for PacketSent.
  const Nanos sending = timeOf([&] { EXPECT_EQ(rfm69_send(&missing, "GROUND", 6), 6); });
  // The three waits add up to 700 ms. Being counted in ticks they can end slightly early, and a
  // last back-off may add some milliseconds, which the upper bound allows for.
  EXPECT_GE(sending, milliseconds(698));
  EXPECT_LT(sending, milliseconds(712));
}

}  // namespace
}  // namespace test
