// The RFM69 model as a firmware meets it on the bus: the register file and its
// SPI protocol, the sequencer's timing, the FIFO, RSSI, transmit power, the reset
// line, and the misuse it reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "devices/rfm69_sender.h"
#include "radio_bench.h"
#include "rfm69.h"

namespace test {
namespace {

using kit::rfm69::Mode;
using kit::rfm69::Reg;
using kit::rfm69::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vchip::microseconds;
using vchip::milliseconds;

constexpr uint8_t kModeReady = kit::rfm69::kIrqFlags1ModeReady;
constexpr uint8_t kPacketSent = kit::rfm69::kIrqFlags2PacketSent;
constexpr uint8_t kPayloadReady = kit::rfm69::kIrqFlags2PayloadReady;
constexpr uint8_t kRssiDone = kit::rfm69::kRssiConfigDone;
// Reading one register takes two bytes, 16 clocks or about 7.1 us at 2.25 MHz, so polling can see
// a flag only some microseconds after it has risen. The timing tests accept 20 us either way,
// which leaves room for two whole reads and part of a third.
constexpr vchip::Nanos kPollSlack = microseconds(20);  // a few register reads at 2.25 MHz

// Fixture for the tests here: one normal module named "near" is fitted and has finished its own
// start-up before a test body runs. Tests that need a second radio fit it themselves and must call
// letModulesStart() again before they talk to it.
class Rfm69ModelTest : public RadioBench {
 protected:
  void SetUp() override {
    fit(kNearRadio, "near");
    letModulesStart();
  }

  // Commands `mode` and waits until it is ready.
  void settleIn(const RadioPins& pins, Mode mode) {
    // The 10 ms is both the search limit and the bound of the check, so a ModeReady that does not
    // rise within it fails here instead of upsetting a later step.
    enterMode(pins, mode);
    EXPECT_LT(timeUntilSet(pins, Reg::IrqFlags1, kModeReady, milliseconds(10)), milliseconds(10));
  }
};

// The top bit of the address byte is clear, so this is a read, and the address counts up from 0x01
// to 0x09. The first byte back comes while the address is still going out and carries no register.
// The values work out as 32 MHz / 0x1A0B = 4.8 kbit/s, 0x0052 x 61.035 Hz = 5 kHz and 0xE4C000 x
// 61.035 Hz = 915 MHz.
TEST_F(Rfm69ModelTest, PowersUpWithTheResetValuesAndReadsThemInOneBurst) {
  // RegOpMode to RegFrfLsb: standby, packet FSK, 4.8 kbit/s, 5 kHz, 915 MHz.
  EXPECT_THAT(transaction(kNearRadio, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              ElementsAre(0x00, 0x04, 0x00, 0x1A, 0x0B, 0x00, 0x52, 0xE4, 0xC0, 0x00));
  EXPECT_EQ(readRegister(kNearRadio, Reg::Version), 0x24);
  EXPECT_EQ(readRegister(kNearRadio, Reg::PaLevel), 0x9F);
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags1), kModeReady);
}

TEST_F(Rfm69ModelTest, BurstWriteCountsUpAndShowsEachRegistersPreviousValue) {
  // Setting the top bit makes it a write: 0x80 | 0x2F starts at RegSyncValue1 and the second data
  // byte lands in 0x30. Each data byte shifts out what its register held before, so the first
  // burst returns the zeros from reset and the second returns the 0x41 and 0x48 just written.
  EXPECT_THAT(transaction(kNearRadio, {0x80 | 0x2F, 0x41, 0x48}), ElementsAre(0x00, 0x00, 0x00));
  EXPECT_THAT(transaction(kNearRadio, {0x80 | 0x2F, 0x11, 0x22}), ElementsAre(0x00, 0x41, 0x48));
  writeRegister(kNearRadio, Reg::Version, 0x55);
  writeRegister(kNearRadio, Reg::RssiValue, 0x10);
  EXPECT_EQ(readRegister(kNearRadio, Reg::Version), 0x24) << "read-only";
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiValue), 0xFF) << "read-only";
}

// One change of mode and the time from its command until ModeReady. The time depends on the
// registers as well as on the modes, so a case is valid only for the bit rate and receiver
// bandwidth that configureKitLink() sets.
struct ModeChange {
  const char* name;
  Mode from;
  Mode to;
  // This is the register's code, not a time: 0x09 stands for 40 us and 0x00 for 3.4 ms. With half
  // a bit of 50 us the transmitter therefore needs 5 + 1.25 x 40 + 50 = 105 us, or 5 + 1.25 x 3400
  // + 50 = 4305 us with the slow ramp.
  uint8_t paRamp;
  vchip::Nanos ready;
};

class ModeReadyTest : public Rfm69ModelTest, public ::testing::WithParamInterface<ModeChange> {};

// Oscillator 250 us, synthesiser 150 us; transmitter 5 us + 1.25 PaRamp + half a bit;
// receiver 10 us + ten periods of its 25 kHz bandwidth: all at the kit's settings.
INSTANTIATE_TEST_SUITE_P(
    Sequencer, ModeReadyTest,
    ::testing::Values(ModeChange{"SleepToStandby", Mode::Sleep, Mode::Standby, 0x09, microseconds(250)},
                      ModeChange{"StandbyToSynthesizer", Mode::Standby, Mode::Synthesizer, 0x09, microseconds(150)},
                      ModeChange{"StandbyToTransmit", Mode::Standby, Mode::Transmit, 0x09, microseconds(150 + 105)},
                      ModeChange{"SlowRampToTransmit", Mode::Standby, Mode::Transmit, 0x00, microseconds(150 + 4305)},
                      ModeChange{"StandbyToReceive", Mode::Standby, Mode::Receive, 0x09, microseconds(150 + 410)},
                      ModeChange{"SleepToReceive", Mode::Sleep, Mode::Receive, 0x09, microseconds(400 + 410)},
                      ModeChange{"ReceiveToStandby", Mode::Receive, Mode::Standby, 0x09, 0}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(ModeReadyTest, ModeReadyRisesAfterTheSequencersStartUp) {
  configureKitLink(kNearRadio);
  // The ramp is written after the link settings, so that the case's value is the one in force when
  // the mode changes.
  writeRegister(kNearRadio, Reg::PaRamp, GetParam().paRamp);
  // The starting mode must be ready before the next command, otherwise what remains of its own
  // start-up would be added to the time measured.
  settleIn(kNearRadio, GetParam().from);
  enterMode(kNearRadio, GetParam().to);
  EXPECT_NEAR(static_cast<double>(timeUntilSet(kNearRadio, Reg::IrqFlags1, kModeReady, milliseconds(10))),
              static_cast<double>(GetParam().ready), static_cast<double>(kPollSlack));
  settleIn(kNearRadio, Mode::Standby);
}

TEST_F(Rfm69ModelTest, FifoHoldsSixtySixBytesAndFifoOverrunEmptiesIt) {
  // Address 0 is the FIFO, and there the address does not count up: all 67 bytes of the burst go
  // into the same register, one more than fits.
  Bytes burst{0x80};
  for (uint8_t i = 1; i <= 67; ++i) {
    burst.push_back(i);
  }
  transaction(kNearRadio, burst);
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2), 0xF0) << "FifoFull, FifoNotEmpty, FifoLevel, FifoOverrun";
  // 68 bytes are the address and 67 reads, one more than the FIFO holds. Byte n of the answer is
  // therefore the nth byte written, and the last read finds the FIFO empty. Reading it empty
  // lowers the three fill flags but leaves FifoOverrun set.
  const Bytes out = transaction(kNearRadio, Bytes(68, 0x00));
  EXPECT_EQ(out.at(1), 1);
  EXPECT_EQ(out.at(66), 66) << "the 67th byte was lost";
  EXPECT_EQ(out.at(67), 0) << "an empty FIFO reads 0";
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2), kit::rfm69::kIrqFlags2FifoOverrun);

  fillFifo(kNearRadio, "abc");
  // Writing a one to FifoOverrun clears the flag and also discards what the FIFO holds. The bytes
  // put in just before prove the second effect, since FifoNotEmpty would otherwise still be set.
  writeRegister(kNearRadio, Reg::IrqFlags2, kit::rfm69::kIrqFlags2FifoOverrun);
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2), 0x00) << "FIFO and overrun cleared";
}

// One frame length at one bit rate. The two rate bytes divide 32 MHz: 0x0C80 is 3200 and gives 10
// 000 bit/s. The payload excludes the eight bytes around it, which are three of preamble, two of
// sync word, one of length and two of CRC. "Ground" thus takes 14 x 0.8 = 11.2 ms, after 150 us
// for the synthesiser and 105 us for the transmitter.
struct AirTime {
  const char* name;
  uint8_t bitrateMsb;
  uint8_t bitrateLsb;
  std::size_t payload;
  vchip::Nanos sent;  // from the command of transmit mode to PacketSent
};

class PacketSentTest : public Rfm69ModelTest, public ::testing::WithParamInterface<AirTime> {};

// (8 + n) bytes on the air after the transmitter's start-up: 0.8 ms a byte at 10 000 bit/s.
INSTANTIATE_TEST_SUITE_P(Frames, PacketSentTest,
                         ::testing::Values(AirTime{"Ground", 0x0C, 0x80, 6, microseconds(255 + 11200)},
                                           AirTime{"LiftOff", 0x0C, 0x80, 8, microseconds(255 + 12800)},
                                           AirTime{"Longest", 0x0C, 0x80, 64, microseconds(255 + 57600)},
                                           // 32 MHz / 0x1A0B = 4800 bit/s: 14 bytes in 23.335 ms, half a bit 104 us
                                           AirTime{"SlowerLink", 0x1A, 0x0B, 6, microseconds(150 + 159 + 23335)}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The case's bit rate has to follow configureKitLink(), which sets one of its own. The FIFO is
// filled while the radio is still in standby, so the frame can start as soon as the transmitter is
// ready and the time from the mode command holds no wait for data.
TEST_P(PacketSentTest, PacketSentRisesAfterTheFramesAirTime) {
  configureKitLink(kNearRadio);
  writeRegister(kNearRadio, Reg::BitrateMsb, GetParam().bitrateMsb);
  writeRegister(kNearRadio, Reg::BitrateLsb, GetParam().bitrateLsb);
  fillFifo(kNearRadio, std::string(GetParam().payload, 'x'));
  enterMode(kNearRadio, Mode::Transmit);
  EXPECT_NEAR(static_cast<double>(timeUntilSet(kNearRadio, Reg::IrqFlags2, kPacketSent, milliseconds(100))),
              static_cast<double>(GetParam().sent), static_cast<double>(kPollSlack));
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2) & kit::rfm69::kIrqFlags2FifoNotEmpty, 0) << "all sent";
  settleIn(kNearRadio, Mode::Standby);
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2) & kPacketSent, 0) << "cleared on leaving transmit mode";
}

TEST_F(Rfm69ModelTest, RssiReadsTwiceTheLevelBelowZeroOneSampleAfterSamplingStarts) {
  configureKitLink(kNearRadio);
  // The jammer is on the air before the receiver starts, so the first sample already measures it.
  medium.startJamming(mcu.now(), -60.5);
  enterMode(kNearRadio, Mode::Receive);
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiConfig) & kRssiDone, 0) << "no reading yet on entering receive mode";
  // Sampling starts 560 us after the command, one Trssi of 0.2 ms later the reading is done.
  EXPECT_NEAR(static_cast<double>(timeUntilSet(kNearRadio, Reg::RssiConfig, kRssiDone, milliseconds(10))), 760'000.0,
              static_cast<double>(kPollSlack));
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiValue), 121) << "-60.5 dBm in half-dB steps";

  medium.stopJamming(mcu.now());
  // The receiver is already running, so the new reading takes just one sample time of 200 us,
  // without the 560 us of start-up that came before the first. The jammer was stopped beforehand;
  // were it still on, the reading would show its level and not the noise.
  writeRegister(kNearRadio, Reg::RssiConfig, kit::rfm69::kRssiConfigStart);
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiConfig) & kRssiDone, 0) << "a new reading was started";
  EXPECT_NEAR(static_cast<double>(timeUntilSet(kNearRadio, Reg::RssiConfig, kRssiDone, milliseconds(10))), 200'000.0,
              static_cast<double>(kPollSlack));
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiValue), 246) << "the receiver's own noise: -123 dBm at 25 kHz";
  settleIn(kNearRadio, Mode::Standby);
  medium.startJamming(mcu.now(), -40.0);
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiValue), 246) << "outside receive mode the last reading stays";
}

// The sender stays in transmit mode throughout, so filling its FIFO is enough to send the next
// frame. "ONE" and "TWO" are 8 + 3 = 11 bytes each, 8.8 ms on the air, which fits into the 12 ms
// wait. The air log confirms that "TWO" was really sent, so that its absence from the FIFO is the
// receiver's doing.
TEST_F(Rfm69ModelTest, HeldPacketShutsOutLaterFramesUntilReadOrDroppedByRestartRx) {
  fit(kFarRadio, "sender", 10.0);
  letModulesStart();
  configureKitLink(kNearRadio);
  configureKitLink(kFarRadio);
  settleIn(kNearRadio, Mode::Receive);
  fillFifo(kFarRadio, "ONE");
  enterMode(kFarRadio, Mode::Transmit);
  EXPECT_LT(timeUntilSet(kNearRadio, Reg::IrqFlags2, kPayloadReady, milliseconds(20)), milliseconds(20));
  fillFifo(kFarRadio, "TWO");  // in transmit mode it goes out at once
  mcu.idleFor(milliseconds(12));
  EXPECT_EQ(medium.airLog().size(), 2U);
  // Five bytes are the address, the length byte and three characters. The read must take the
  // length byte as well, because only an empty FIFO lets the receiver restart.
  EXPECT_THAT(transaction(kNearRadio, {0x00, 0, 0, 0, 0}), ElementsAre(0, 3, 'O', 'N', 'E'));
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2), 0x00) << "TWO came while ONE was held: missed";

  mcu.idleFor(milliseconds(1));  // the receiver restarts once its FIFO is read empty
  fillFifo(kFarRadio, "THREE");
  EXPECT_LT(timeUntilSet(kNearRadio, Reg::IrqFlags2, kPayloadReady, milliseconds(20)), milliseconds(20));
  // Here the packet is not read: RestartRx alone clears PayloadReady and the fill flags. The 0x02
  // is written along with it and stays, whereas the RestartRx bit does not.
  writeRegister(kNearRadio, Reg::PacketConfig2, 0x02 | kit::rfm69::kPacketConfig2RestartRx);
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags2), 0x00) << "RestartRx dropped THREE";
  EXPECT_EQ(readRegister(kNearRadio, Reg::PacketConfig2), 0x02) << "RestartRx reads as 0";
}

// After the receive command the receiver needs about a millisecond to start up,
// then two bytes of preamble to lock on. A frame whose preamble began with the
// command leaves it some 14 bits and is missed; one that began half a millisecond
// later, still before the receiver was ready, leaves it enough and is taken.
TEST_F(Rfm69ModelTest, ReceiverTakesAFrameOnlyWithEnoughPreambleLeftOnceItHasStarted) {
  configureKitLink(kNearRadio);
  kit::Rfm69Sender sender(medium, "sender", kit::Position{10.0, 0.0, 0.0});
  sender.configure(rfm69_base_config);
  // Three bytes of preamble last 2.4 ms at 10 000 bit/s. With about 1 ms of start-up, a frame sent
  // at the command leaves some 14 bits, fewer than the 16 needed; sent 500 us later it leaves some
  // 19.
  for (const auto& [after, taken] : {std::pair{vchip::Nanos{0}, false}, std::pair{microseconds(500), true}}) {
    // Going through standby makes each round start the receiver afresh; a receiver still running
    // from the round before would have the whole preamble to lock on.
    settleIn(kNearRadio, Mode::Standby);
    enterMode(kNearRadio, Mode::Receive);
    const vchip::Nanos end = sender.send(mcu.now() + after, "LOCK", 0.0);
    mcu.idleUntil(end + milliseconds(1));
    EXPECT_EQ((readRegister(kNearRadio, Reg::IrqFlags2) & kPayloadReady) != 0, taken)
        << "preamble from " << after << " ns after the command";
  }
}

// One amplifier setting of the sender and the RegRssiValue it should cause at the receiver. A
// larger value means a weaker signal, as the register counts half decibels below zero.
struct PowerSetting {
  const char* name;
  Variant variant;
  uint8_t paLevel;
  bool boost;
  uint8_t rssiAtTenMetres;  // -2 x (power - 55.2 dB), the loss over 10 m near the ground
};

class TransmitPowerTest : public Rfm69ModelTest, public ::testing::WithParamInterface<PowerSetting> {};

// The low five bits of RegPaLevel set the power in steps of 1 dB and the upper three choose the
// amplifiers. 0x9F is PA0 at -18 + 31 = 13 dBm, which arrives as -42.2 dBm and reads 84; 0x80 is
// PA0 at -18 dBm and reads 146. PA1 with PA2 reaches 17 dBm at 0x7F, and 20 dBm with the boost.
INSTANTIATE_TEST_SUITE_P(Amplifiers, TransmitPowerTest,
                         ::testing::Values(PowerSetting{"Pa0Highest", Variant::Normal, 0x9F, false, 84},
                                           PowerSetting{"Pa0Lowest", Variant::Normal, 0x80, false, 146},
                                           PowerSetting{"Pa1", Variant::HighPower, 0x5F, false, 84},
                                           PowerSetting{"Pa1Pa2", Variant::HighPower, 0x7F, false, 76},
                                           PowerSetting{"Pa1Pa2Boosted", Variant::HighPower, 0x7F, true, 70}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(TransmitPowerTest, ReceivedStrengthFollowsRegPaLevel) {
  fit(kFarRadio, "sender", 10.0, GetParam().variant);
  letModulesStart();
  configureKitLink(kNearRadio);
  configureKitLink(kFarRadio);
  writeRegister(kFarRadio, Reg::PaLevel, GetParam().paLevel);
  writeRegister(kFarRadio, Reg::Ocp, 0x0F);  // protection off, as the high-power amplifiers need
  if (GetParam().boost) {
    writeRegister(kFarRadio, Reg::TestPa1, kit::rfm69::kTestPa1Boost);
    writeRegister(kFarRadio, Reg::TestPa2, kit::rfm69::kTestPa2Boost);
  }
  // The receiver has to be ready before the sender starts, or it could miss the preamble.
  settleIn(kNearRadio, Mode::Receive);
  fillFifo(kFarRadio, "GROUND");
  enterMode(kFarRadio, Mode::Transmit);
  EXPECT_LT(timeUntilSet(kNearRadio, Reg::IrqFlags2, kPayloadReady, milliseconds(20)), milliseconds(20));
  // By the time PayloadReady is seen the frame is over, so this is the strength measured during
  // the frame; a reading taken now would show only noise.
  EXPECT_EQ(readRegister(kNearRadio, Reg::RssiValue), GetParam().rssiAtTenMetres);
}

TEST_F(Rfm69ModelTest, ReportsAnAmplifierThatDoesNotReachTheAntenna) {
  configureKitLink(kNearRadio);
  writeRegister(kNearRadio, Reg::PaLevel, 0x5F);  // PA1: on a normal module it drives nothing
  fillFifo(kNearRadio, "GROUND");
  enterMode(kNearRadio, Mode::Transmit);
  EXPECT_LT(timeUntilSet(kNearRadio, Reg::IrqFlags2, kPacketSent, milliseconds(20)), milliseconds(20))
      << "the packet engine runs all the same";
  EXPECT_TRUE(medium.airLog().empty());
  // Exactly one report is expected, so a model that repeats it for the same transmission fails as
  // well.
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  EXPECT_THAT(mcu.diagnostics().text(), HasSubstr("RFM69 'near': transmits without PA0"));
  mcu.diagnostics().clear();
}

// The report is tied to the receiver being ready, not to the mode command. The diagnostics are
// therefore checked twice, straight after the command and again after ModeReady.
TEST_F(Rfm69ModelTest, ReportsTheBoostLeftOnInReceiveMode) {
  writeRegister(kNearRadio, Reg::TestPa1, kit::rfm69::kTestPa1Boost);
  writeRegister(kNearRadio, Reg::TestPa2, kit::rfm69::kTestPa2Boost);
  enterMode(kNearRadio, Mode::Receive);
  EXPECT_TRUE(mcu.diagnostics().empty()) << "there is time to switch it off while the receiver starts";
  settleIn(kNearRadio, Mode::Receive);
  EXPECT_THAT(mcu.diagnostics().text(), HasSubstr("boost on"));
  mcu.diagnostics().clear();
}

// The sync value and receive mode both differ from the state after reset, so each check can pass
// only if the pulse took effect. The line is high for 100 us, the least the chip accepts, and the
// chip then gets 5 ms to start before it is read.
TEST_F(Rfm69ModelTest, ResetPulseRestoresTheResetValuesInStandby) {
  writeRegister(kNearRadio, Reg::SyncValue1, 0x41);
  settleIn(kNearRadio, Mode::Receive);
  HAL_GPIO_WritePin(kNearRadio.resetPort, kNearRadio.resetPin, GPIO_PIN_SET);
  mcu.idleFor(microseconds(100));
  HAL_GPIO_WritePin(kNearRadio.resetPort, kNearRadio.resetPin, GPIO_PIN_RESET);
  mcu.idleFor(milliseconds(5));
  EXPECT_EQ(readRegister(kNearRadio, Reg::SyncValue1), 0x00);
  EXPECT_EQ(readRegister(kNearRadio, Reg::OpMode), 0x04);
  EXPECT_EQ(readRegister(kNearRadio, Reg::IrqFlags1), kModeReady) << "standby";
}

TEST_F(Rfm69ModelTest, ReportsAShortResetPulseAndAccessBeforeTheChipHasStarted) {
  writeRegister(kNearRadio, Reg::SyncValue1, 0x41);
  HAL_GPIO_WritePin(kNearRadio.resetPort, kNearRadio.resetPin, GPIO_PIN_SET);
  // This read is made on purpose while the line is high, to raise the first of the three reports.
  // It and the 40 us after it together stay below the 100 us that a reset needs.
  readRegister(kNearRadio, Reg::SyncValue1);
  mcu.idleFor(microseconds(40));
  HAL_GPIO_WritePin(kNearRadio.resetPort, kNearRadio.resetPin, GPIO_PIN_RESET);
  EXPECT_EQ(readRegister(kNearRadio, Reg::SyncValue1), 0x41) << "too short a pulse resets nothing";

  // This pulse is long enough to reset the chip. Reading 1 ms after its end falls within the 5 ms
  // start-up, so even RegVersion, which otherwise reads 0x24, gives 0.
  HAL_GPIO_WritePin(kNearRadio.resetPort, kNearRadio.resetPin, GPIO_PIN_SET);
  mcu.idleFor(milliseconds(1));
  HAL_GPIO_WritePin(kNearRadio.resetPort, kNearRadio.resetPin, GPIO_PIN_RESET);
  mcu.idleFor(milliseconds(1));
  EXPECT_EQ(readRegister(kNearRadio, Reg::Version), 0x00) << "4 ms before it has started it does not answer";
  const std::string faults = mcu.diagnostics().text();
  EXPECT_THAT(faults, HasSubstr("accessed while its reset line is high"));
  EXPECT_THAT(faults, HasSubstr("is shorter than the 100 us it needs"));
  EXPECT_THAT(faults, HasSubstr("before it has started"));
  mcu.diagnostics().clear();
}

// One way to set up the bus wrongly, with part of the text the model reports for it. Apart from
// the field or fields under test, the values are the working ones: mode 0, most significant bit
// first, 8 bits, prescaler 32.
struct BusFormat {
  const char* name;
  uint32_t polarity;
  uint32_t phase;
  uint32_t firstBit;
  uint32_t dataSize;
  uint32_t prescaler;
  const char* fault;
  uint8_t syncValueAfter;  // what the write of 0x5A to RegSyncValue1 leaves there
};

class SpiFormatTest : public Rfm69ModelTest, public ::testing::WithParamInterface<BusFormat> {};

// Sent least significant bit first, the address byte 0xAF arrives as 0xF5, which is not
// RegSyncValue1. As one 16-bit frame the two bytes form 0x5AAF on a little-endian machine, so 0x5A
// arrives first, and its clear top bit makes it a read. Prescaler 4 gives 18 MHz where prescaler
// 32 gives 2.25 MHz.
INSTANTIATE_TEST_SUITE_P(
    Violations, SpiFormatTest,
    // The chip samples on rising edges: in mode 1 it takes every bit half a bit early
    // (the address comes out garbled and nothing lands in RegSyncValue1), in mode 3 it
    // takes the bytes as sent.
    ::testing::Values(BusFormat{"Mode1", SPI_POLARITY_LOW, SPI_PHASE_2EDGE, SPI_FIRSTBIT_MSB, SPI_DATASIZE_8BIT,
                                SPI_BAUDRATEPRESCALER_32, "SPI mode 1", 0x00},
                      BusFormat{"Mode3", SPI_POLARITY_HIGH, SPI_PHASE_2EDGE, SPI_FIRSTBIT_MSB, SPI_DATASIZE_8BIT,
                                SPI_BAUDRATEPRESCALER_32, "SPI mode 3", 0x5A},
                      BusFormat{"LsbFirst", SPI_POLARITY_LOW, SPI_PHASE_1EDGE, SPI_FIRSTBIT_LSB, SPI_DATASIZE_8BIT,
                                SPI_BAUDRATEPRESCALER_32, "least significant bit first", 0x00},
                      BusFormat{"SixteenBits", SPI_POLARITY_LOW, SPI_PHASE_1EDGE, SPI_FIRSTBIT_MSB, SPI_DATASIZE_16BIT,
                                SPI_BAUDRATEPRESCALER_32, "frames of 16 bits", 0x00},
                      BusFormat{"EighteenMegahertz", SPI_POLARITY_LOW, SPI_PHASE_1EDGE, SPI_FIRSTBIT_MSB,
                                SPI_DATASIZE_8BIT, SPI_BAUDRATEPRESCALER_4, "clock of 18000000 Hz", 0x00}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(SpiFormatTest, ReportsABusTheChipCannotReadAndKeepsOnlyWhatItSamples) {
  // A copy of the working handle keeps the same peripheral and changes only the five fields of the
  // case, while `spi` stays intact for restoring the bus.
  SPI_HandleTypeDef wrong = spi;
  wrong.Init.CLKPolarity = GetParam().polarity;
  wrong.Init.CLKPhase = GetParam().phase;
  wrong.Init.FirstBit = GetParam().firstBit;
  wrong.Init.DataSize = GetParam().dataSize;
  wrong.Init.BaudRatePrescaler = GetParam().prescaler;
  ASSERT_EQ(HAL_SPI_Init(&wrong), HAL_OK);
  std::array<uint8_t, 2> out{0x80 | 0x2F, 0x5A};  // RegSyncValue1 = 0x5A
  std::array<uint8_t, 2> in{};
  // The HAL counts frames, not bytes: with 16-bit data a single frame already carries both bytes,
  // and a count of 2 would run past the end of the arrays.
  const uint16_t frames = GetParam().dataSize == SPI_DATASIZE_16BIT ? 1 : 2;
  HAL_GPIO_WritePin(kNearRadio.csPort, kNearRadio.csPin, GPIO_PIN_RESET);
  // HAL_OK is expected even here, since an SPI master gets no sign of whether the chip understood
  // it. Only the diagnostics and the register show the difference.
  EXPECT_EQ(HAL_SPI_TransmitReceive(&wrong, out.data(), in.data(), frames, 100), HAL_OK);
  HAL_GPIO_WritePin(kNearRadio.csPort, kNearRadio.csPin, GPIO_PIN_SET);
  // The working format must be back before the register is read, otherwise the check itself would
  // go over the faulty bus.
  ASSERT_EQ(HAL_SPI_Init(&spi), HAL_OK);
  EXPECT_EQ(readRegister(kNearRadio, Reg::SyncValue1), GetParam().syncValueAfter);
  EXPECT_THAT(mcu.diagnostics().text(), HasSubstr(GetParam().fault));
  mcu.diagnostics().clear();
}

}  // namespace
}  // namespace test
