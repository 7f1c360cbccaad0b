// The radio driver's core as the bus sees it: the bytes of each chip-select
// cycle, in order, for register access, initialisation, modes, the amplifier
// and power settings, and the reset line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio_driver_bench.h"

namespace test {
namespace {

using kit::rfm69::Variant;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vchip::microseconds;
using vchip::milliseconds;

// The boost registers written normal, or for +20 dBm.
std::vector<Bytes> normalBoost() { return {{0xDA, 0x55}, {0xDC, 0x70}}; }
// The first byte of a cycle is the register address with bit 7 set for a write, so 0xDA addresses
// 0x5A and 0xDC addresses 0x5C.
std::vector<Bytes> highBoost() { return {{0xDA, 0x5D}, {0xDC, 0x7C}}; }

// Appends second to its own copy of first, so expectations can be composed in bus order; nested
// calls read inside out.
std::vector<Bytes> joined(std::vector<Bytes> first, const std::vector<Bytes>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Tests plant state directly in the driver's record and judge the driver by the cycles logged on
// SPI1. The parameterised fixtures below share start(), which has to come first wherever a fitted
// module is needed.
class Rfm69DriverTest : public DriverBench {
 protected:
  // A module of the variant, its driver constructed, the bus log empty.
  void start(bool highPower) {
    // The chip variant and the driver's highPower flag come from the same argument, so the model
    // and the driver agree on which amplifiers exist.
    fit(kNearRadio, "radio", 0.0, highPower ? Variant::HighPower : Variant::Normal);
    letModulesStart();
    rfm69_ctor(&radio, &rfm69Base, GPIOA, GPIO_PIN_4, highPower);
    // Cleared last, so a test's expectations hold only the cycles it causes itself.
    clearBusLog();
  }

  RFM69 radio{};
};

TEST_F(Rfm69DriverTest, ConstructorFillsTheRecordWithoutTouchingTheHardware) {
  start(true);
  mcu.gpio().clearHistory();
  // Dirties the record as if a five-byte packet were held. The second construction must clear the
  // length itself; the zero-initialised fixture member would otherwise hide a missing reset.
  std::fill(std::begin(radio._rxBuffer), std::end(radio._rxBuffer), 'x');
  radio._rxBufferLength = 5;
  rfm69_ctor(&radio, &rfm69Base, GPIOA, GPIO_PIN_4, true);
  EXPECT_THAT(sentCycles(), IsEmpty());
  EXPECT_THAT(mcu.gpio().history(), IsEmpty());
  EXPECT_EQ(radio._spi, &rfm69Base);
  EXPECT_TRUE(radio._highPowerDevice);
  EXPECT_EQ(radio._mode, RFM69_MODE_STANDBY);
  EXPECT_EQ(radio._rssi, -127);
  EXPECT_EQ(radio._resetGPIO, nullptr);
  EXPECT_EQ(radio._dataGPIO, nullptr);
  EXPECT_FALSE(radio._init || radio._highPowerSettings || radio._csmaEnabled || radio._autoReadRSSI);
  EXPECT_EQ(radio._dataMode, RFM69_DATA_MODE_PACKET);
  EXPECT_EQ(radio._rxBufferLength, 0U);
}

TEST_F(Rfm69DriverTest, RegisterAccessIsOneTwoByteCycleAndAddressesWithBitSevenAreRefused) {
  start(false);
  EXPECT_EQ(rfm69_readRegister(&radio, 0x10), 0x24) << "RegVersion";
  rfm69_writeRegister(&radio, 0x2F, 0x12);
  // Bit 7 marks a write on the bus, so an address that already carries it is refused: the read
  // gives 0 and no cycle goes out. Four calls therefore leave two cycles in the log.
  EXPECT_EQ(rfm69_readRegister(&radio, 0x80), 0);
  rfm69_writeRegister(&radio, 0x81, 0x55);
  EXPECT_THAT(sentCycles(), ElementsAre(Bytes{0x10, 0x00}, Bytes{0xAF, 0x12}));
  // Read back after the log check, because this read adds a cycle of its own. It shows that the
  // accepted write reached the chip.
  EXPECT_EQ(rfm69_readRegister(&radio, 0x2F), 0x12);
}

struct InitCase {
  const char* name;
  bool highPower;
  uint8_t ocp;      // protection on at 95 mA, or off for the high-power amplifiers
  uint8_t paLevel;  // the output power bits as the chip holds them (31), with PA0 or PA1
};

class Rfm69InitTest : public Rfm69DriverTest, public ::testing::WithParamInterface<InitCase> {};

INSTANTIATE_TEST_SUITE_P(Variants, Rfm69InitTest,
                         ::testing::Values(InitCase{"Normal", false, 0x1A, 0x9F},
                                           InitCase{"HighPower", true, 0x0A, 0x5F}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69InitTest, WritesTheTableInOrderThenTheAmplifierThenEmptiesTheFifo) {
  start(GetParam().highPower);
  EXPECT_TRUE(rfm69_init(&radio));
  std::vector<Bytes> expected;
  // Four cycles follow the table: overcurrent protection, the read and the write of RegPaLevel,
  // and the FIFO flush.
  expected.reserve(RFM69_BASE_CONFIG_LENGTH + 4U);
  for (const auto& entry : rfm69_base_config) {
    expected.push_back({static_cast<uint8_t>(entry[0] | 0x80U), entry[1]});
  }
  expected.push_back({0x93, GetParam().ocp});
  // RegPaLevel is read before it is written, so that the low five output power bits survive the
  // amplifier choice. From 0x9F the bits 0x1F are kept: with PA0 (0x80) that gives 0x9F, with PA1
  // (0x40) it gives 0x5F.
  expected.push_back({0x11, 0x00});
  expected.push_back({0x91, GetParam().paLevel});
  expected.push_back({0xA8, 0x10});
  EXPECT_EQ(sentCycles(), expected);
  // Index RFM69_BASE_CONFIG_LENGTH is the protection write, so the next one is the RegPaLevel
  // read; its second MISO byte carries the value.
  EXPECT_EQ(mcu.spi(1).transactions().at(RFM69_BASE_CONFIG_LENGTH + 1).miso.at(1), 0x9F) << "RegPaLevel after reset";
  EXPECT_TRUE(radio._init);
}

// requested is a plain byte so that 5, which is no valid mode, can be passed through the cast. In
// the expected cycle the mode sits from bit 2 up: receive is 4, and 4 << 2 = 0x10; transmit is 3,
// giving 0x0C.
struct ModeCase {
  const char* name;
  RFM69Mode recorded;
  uint8_t requested;
  RFM69Mode result;
  std::vector<Bytes> sent;
};

class Rfm69SetModeTest : public Rfm69DriverTest, public ::testing::WithParamInterface<ModeCase> {};

INSTANTIATE_TEST_SUITE_P(Modes, Rfm69SetModeTest,
                         ::testing::Values(ModeCase{"AlreadyRecorded", RFM69_MODE_RX, 4, RFM69_MODE_RX, {}},
                                           ModeCase{"OutOfRange", RFM69_MODE_SLEEP, 5, RFM69_MODE_SLEEP, {}},
                                           ModeCase{"Receive", RFM69_MODE_STANDBY, 4, RFM69_MODE_RX, {{0x81, 0x10}}},
                                           ModeCase{"Transmit", RFM69_MODE_SLEEP, 3, RFM69_MODE_TX, {{0x81, 0x0C}}},
                                           ModeCase{"Sleep", RFM69_MODE_RX, 0, RFM69_MODE_SLEEP, {{0x81, 0x00}}}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69SetModeTest, WritesTheModeOnlyWhenItChanges) {
  start(false);
  // Only the driver's record is changed, not the chip. "AlreadyRecorded" thus shows that the
  // record alone decides: nothing is sent although the chip was never put into receive mode.
  radio._mode = GetParam().recorded;
  EXPECT_EQ(rfm69_setMode(&radio, static_cast<RFM69Mode>(GetParam().requested)), GetParam().result);
  EXPECT_EQ(radio._mode, GetParam().result);
  EXPECT_EQ(sentCycles(), GetParam().sent);
}

// The _highPowerSettings flag alone must not trigger boost writes. It is set here, yet each mode
// change on a normal module sends just the mode command.
TEST_F(Rfm69DriverTest, NormalModuleNeverWritesTheBoostOnAModeChange) {
  start(false);
  rfm69_setPASettings(&radio, 0x09);  // PA0 and the boost asked for
  EXPECT_TRUE(radio._highPowerSettings);
  EXPECT_EQ(sentCycles(), joined({{0x93, 0x1A}}, joined(normalBoost(), {{0x11, 0x00}, {0x91, 0x9F}})))
      << "a normal module's boost registers stay normal";
  clearBusLog();
  rfm69_setMode(&radio, RFM69_MODE_TX);
  rfm69_setMode(&radio, RFM69_MODE_RX);
  EXPECT_THAT(sentCycles(), ElementsAre(Bytes{0x81, 0x0C}, Bytes{0x81, 0x10}));
}

// Entering transmit sends the mode first and then the raised boost values; entering receive puts
// them back to normal after its mode command. The step from receive to standby writes no boost
// registers.
TEST_F(Rfm69DriverTest, HighPowerModuleBoostsOnlyWhileTransmitting) {
  start(true);
  // 20 dBm needs the boost, so this sets _highPowerSettings; its own cycles are cleared before the
  // mode changes.
  ASSERT_EQ(rfm69_setPowerDBm(&radio, 20), 0);
  clearBusLog();
  rfm69_setMode(&radio, RFM69_MODE_TX);
  rfm69_setMode(&radio, RFM69_MODE_RX);
  rfm69_setMode(&radio, RFM69_MODE_STANDBY);
  EXPECT_EQ(sentCycles(),
            joined(joined({{0x81, 0x0C}}, highBoost()), joined(joined({{0x81, 0x10}}, normalBoost()), {{0x81, 0x04}})));
}

TEST_F(Rfm69DriverTest, ForcedAmplifiersKeepTheOutputPowerBitsAndSwitchTheBoostFirst) {
  start(true);
  rfm69_setPASettings(&radio, 0x0E);  // PA1, PA2 and the boost
  // Protection goes off (0x0A) and the boost is raised before RegPaLevel is touched. The PA1 and
  // PA2 bits, 0x60, join the kept power bits 0x1F to make 0x7F.
  EXPECT_EQ(sentCycles(), joined(joined({{0x93, 0x0A}}, highBoost()), {{0x11, 0x00}, {0x91, 0x7F}}));
  EXPECT_TRUE(radio._highPowerSettings);
}

// A result of 0 means the level was accepted and -1 that it was refused; a refusal must leave the
// bus silent.
struct PowerCase {
  const char* name;
  bool highPower;
  int8_t dBm;
  int result;
  std::vector<Bytes> sent;
};

class Rfm69PowerTest : public Rfm69DriverTest, public ::testing::WithParamInterface<PowerCase> {};

// The low five bits are the level plus an offset that depends on the amplifiers: 18 for PA0 or PA1
// alone, 14 for PA1 with PA2, 11 with the boost. So 14 dBm gives 28, or 0x7C with the bits 0x60,
// and 18 dBm gives 29, or 0x7D. 17 and 20 dBm share 0x7F, and only the boost registers tell them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Levels, Rfm69PowerTest,
    ::testing::Values(
        PowerCase{"NormalBelowRange", false, -19, -1, {}}, PowerCase{"NormalLowest", false, -18, 0, {{0x91, 0x80}}},
        PowerCase{"NormalZero", false, 0, 0, {{0x91, 0x92}}}, PowerCase{"NormalHighest", false, 13, 0, {{0x91, 0x9F}}},
        PowerCase{"NormalAboveRange", false, 14, -1, {}}, PowerCase{"HighPowerBelowRange", true, -3, -1, {}},
        PowerCase{"Pa1Lowest", true, -2, 0, joined({{0x91, 0x50}}, normalBoost())},
        PowerCase{"Pa1Highest", true, 13, 0, joined({{0x91, 0x5F}}, normalBoost())},
        PowerCase{"Pa1Pa2Lowest", true, 14, 0, joined({{0x91, 0x7C}}, normalBoost())},
        PowerCase{"Pa1Pa2Highest", true, 17, 0, joined({{0x91, 0x7F}}, normalBoost())},
        PowerCase{"BoostLowest", true, 18, 0, joined({{0x91, 0x7D}}, highBoost())},
        PowerCase{"BoostHighest", true, 20, 0, joined({{0x91, 0x7F}}, highBoost())},
        PowerCase{"HighPowerAboveRange", true, 21, -1, {}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69PowerTest, WritesTheLevelForTheVariantOrRefusesIt) {
  start(GetParam().highPower);
  EXPECT_EQ(rfm69_setPowerDBm(&radio, GetParam().dBm), GetParam().result);
  EXPECT_EQ(sentCycles(), GetParam().sent);
  // The flag follows the boost range, 18 to 20 dBm on a high-power module, and stays false after a
  // refused level.
  EXPECT_EQ(radio._highPowerSettings, GetParam().highPower && GetParam().dBm >= 18 && GetParam().dBm <= 20);
}

TEST_F(Rfm69DriverTest, ResetPulsesTheLineForAMillisecondThenGivesTheChipTen) {
  start(false);
  rfm69_setResetPin(&radio, kNearRadio.resetPort, kNearRadio.resetPin);
  // A value other than the reset value, so the read at the end can tell a chip that was really
  // reset from one that was not.
  rfm69_writeRegister(&radio, 0x2F, 0x41);
  radio._mode = RFM69_MODE_RX;
  radio._init = true;
  clearBusLog();
  mcu.gpio().clearHistory();
  rfm69_reset(&radio);
  const std::vector<vchip::PinChange> edges = mcu.gpio().historyOf(kNearRadio.reset());
  ASSERT_EQ(edges.size(), 2U);
  EXPECT_TRUE(edges[0].level);
  EXPECT_FALSE(edges[1].level);
  EXPECT_GE(edges[1].time - edges[0].time, milliseconds(1));
  // HAL_Delay adds a tick to guarantee its minimum, so a delay of 1 ms may take up to 2 ms,
  // depending on where in a tick it starts.
  EXPECT_LE(edges[1].time - edges[0].time, milliseconds(2) + microseconds(10));
  EXPECT_GE(mcu.now() - edges[1].time, milliseconds(10));
  EXPECT_THAT(sentCycles(), IsEmpty());
  EXPECT_EQ(radio._mode, RFM69_MODE_STANDBY) << "the chip leaves reset in standby";
  EXPECT_FALSE(radio._init);
  EXPECT_EQ(rfm69_readRegister(&radio, 0x2F), 0x00) << "the chip is back at its reset values";
}

TEST_F(Rfm69DriverTest, ResetWithoutALineDoesNothingAtAll) {
  start(false);
  radio._mode = RFM69_MODE_SLEEP;
  radio._init = true;
  mcu.gpio().clearHistory();
  // Not even the delays run: start() set no reset pin, and in virtual time the call takes exactly
  // zero.
  EXPECT_EQ(timeOf([this] { rfm69_reset(&radio); }), 0U);
  EXPECT_THAT(mcu.gpio().history(), IsEmpty());
  EXPECT_EQ(radio._mode, RFM69_MODE_SLEEP);
  EXPECT_TRUE(radio._init);
}

TEST_F(Rfm69DriverTest, ModeReadyWaitEndsWithModeReadyOrAfterOneHundredMilliseconds) {
  start(false);
  rfm69_init(&radio);
  rfm69_setMode(&radio, RFM69_MODE_RX);
  // The clock starts after the mode command has gone out, so this measures the wait alone, to
  // within a few register polls.
  const vchip::Nanos ready = timeOf([this] { rfm69_waitForModeReady(&radio); });
  EXPECT_GE(ready, microseconds(550));  // standby to receive mode at the kit's settings: 560 us
  EXPECT_LE(ready, microseconds(580));
}

// Each flag wait on a module that never answers gives up as its limit passes.
struct FlagWait {
  // The waits return nothing, so giving up shows only in the time they take.
  const char* name;
  void (*wait)(RFM69*);
  uint32_t limitMs;
};

class Rfm69FlagWaitTest : public Rfm69DriverTest, public ::testing::WithParamInterface<FlagWait> {};

INSTANTIATE_TEST_SUITE_P(Waits, Rfm69FlagWaitTest,
                         ::testing::Values(FlagWait{"ModeReady", rfm69_waitForModeReady, 100},
                                           FlagWait{"PacketSent", rfm69_waitForPacketSent, 100}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(Rfm69FlagWaitTest, SilentModuleIsWaitedForUntilTheLimitAndNoTickLonger) {
  // The record is constructed on the kNoRadio select line, and start() is not called, so no module
  // is fitted for this test.
  RFM69 silent{};
  rfm69_ctor(&silent, &rfm69Base, kNoRadio.csPort, kNoRadio.csPin, false);
  // Start just after a tick: the limit then ends its last whole millisecond.
  const uint32_t edge = HAL_GetTick();
  while (HAL_GetTick() == edge) {
  }
  const uint32_t start = HAL_GetTick();
  const vchip::Nanos waited = timeOf([&silent] { GetParam().wait(&silent); });
  EXPECT_EQ(HAL_GetTick() - start, GetParam().limitMs);
  // Starting just after a tick edge, the hundredth tick comes slightly less than 100 ms later,
  // hence a lower bound one millisecond under the limit.
  EXPECT_GT(waited, milliseconds(GetParam().limitMs - 1U));
  EXPECT_LE(waited, milliseconds(GetParam().limitMs) + microseconds(100)) << "one register poll past the limit";
}

}  // namespace
}  // namespace test
