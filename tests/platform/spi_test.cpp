// SPI frames take eight bit times at the programmed clock, reach the device whose
// chip select is low, and are logged as chip-select framed transactions.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::microseconds;
using vchip::pa;

// Answers each byte with the byte before it plus one, counts selections and keeps
// the fragments of frames cut short.
class CountingDevice : public vchip::SpiDevice {
 public:
  [[nodiscard]] vchip::SpiEdge samplingEdge() const override { return edge; }
  void cutFrame(std::uint16_t bits, int count, const vchip::SpiFormat& /*format*/, vchip::Nanos /*now*/) override {
    cuts.push_back(Cut{bits, count});
  }
  void chipSelectChanged(bool selected, vchip::Nanos /*now*/) override { selections += selected ? 1 : 0; }
  std::uint16_t exchange(std::uint16_t mosi, const vchip::SpiFormat& format, vchip::Nanos /*now*/) override {
    received.push_back(static_cast<std::uint8_t>(mosi));
    lastFormat = format;
    const auto reply = static_cast<std::uint8_t>(previous + 1U);
    previous = static_cast<std::uint8_t>(mosi);
    return reply;
  }

  struct Cut {
    std::uint16_t bits;
    int count;
  };

  vchip::SpiEdge edge = vchip::SpiEdge::Rising;
  int selections = 0;
  std::vector<Cut> cuts;
  std::vector<std::uint8_t> received;
  vchip::SpiFormat lastFormat;
  std::uint8_t previous = 0;
};

class SpiTest : public LocatorChipTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(startLocatorClocks(), HAL_OK);
    __HAL_RCC_GPIOA_CLK_ENABLE();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
    GPIO_InitTypeDef select{GPIO_PIN_4, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
    HAL_GPIO_Init(GPIOA, &select);
    mcu.spi(1).attach(device, pa(4));
  }

  void initSpi(SPI_HandleTypeDef& handle, SPI_TypeDef* instance, uint32_t prescaler) {
    ASSERT_EQ(startSpiMaster(handle, instance, prescaler), HAL_OK);
  }

  // SPI1 enabled as master at 2.25 MHz, its device selected: ready for frames written to DR.
  void enableAndSelect() {
    __HAL_RCC_SPI1_CLK_ENABLE();
    routeSpi1Pins();
    initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_32);
    SET_BIT(SPI1->CR1, SPI_CR1_SPE);
    HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  }

  uint8_t exchange(uint8_t byte) {
    uint8_t in = 0xEE;
    EXPECT_EQ(HAL_SPI_TransmitReceive(&spi, &byte, &in, 1, 100), HAL_OK);
    return in;
  }

  CountingDevice device;
  SPI_HandleTypeDef spi{};
};

struct BitClock {
  uint32_t prescalerCode;
  uint32_t divisor;
};

class SpiBitClockTest : public SpiTest, public ::testing::WithParamInterface<BitClock> {};

TEST_P(SpiBitClockTest, ByteTakesEightBitTimesOfTheProgrammedClock) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  initSpi(spi, SPI1, GetParam().prescalerCode);
  const uint32_t bitClock = 72'000'000U / GetParam().divisor;  // SPI1 runs from the 72 MHz APB2
  const vchip::Nanos byteTime = vchip::cyclesToNanos(8, bitClock);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  const vchip::Nanos took = timeOf([this] { exchange(0x42); });
  EXPECT_GE(took, byteTime);
  // On top only the HAL's own code around the byte (its checks and flag polls, some
  // 150 core cycles at 72 MHz; a few more where the sanitizers' checks add blocks).
  EXPECT_LT(took, byteTime + microseconds(3)) << "only the polling overhead on top";
  EXPECT_EQ(device.lastFormat.clockHz, bitClock);
}

INSTANTIATE_TEST_SUITE_P(Prescalers, SpiBitClockTest,
                         ::testing::Values(BitClock{SPI_BAUDRATEPRESCALER_8, 8}, BitClock{SPI_BAUDRATEPRESCALER_32, 32},
                                           BitClock{SPI_BAUDRATEPRESCALER_256, 256}),
                         [](const auto& instance) { return "DivideBy" + std::to_string(instance.param.divisor); });

TEST_F(SpiTest, TransactionsAreFramedByTheChipSelectLine) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_32);
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0x27, 0x00}, std::vector<uint8_t>{0x81, 0x04}}) {
    HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
    for (const uint8_t b : bytes) {
      exchange(b);
    }
    HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  }
  const auto& log = mcu.spi(1).transactions();
  ASSERT_EQ(log.size(), 2U);
  EXPECT_EQ(log[0].mosi, (std::vector<uint8_t>{0x27, 0x00}));
  EXPECT_EQ(log[0].miso, (std::vector<uint8_t>{0x01, 0x28}));
  EXPECT_EQ(log[1].mosi, (std::vector<uint8_t>{0x81, 0x04}));
  EXPECT_LT(log[0].begin, log[0].end);
  EXPECT_LE(log[0].end, log[1].begin);
  EXPECT_EQ(device.selections, 2);
  EXPECT_EQ(mcu.spi(1).unframedFrames(), 0U);
}

TEST_F(SpiTest, ClearingTheLogKeepsTheOpenTransactionWhole) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_32);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  exchange(0x01);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  exchange(0x27);
  mcu.spi(1).clearTransactions();  // between frames of an open transaction
  exchange(0x00);
  SPI1->DR = 0x55;
  mcu.spi(1).clearTransactions();  // with a frame on the wire
  while ((SPI1->SR & SPI_SR_BSY) != 0U) {
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  const auto& log = mcu.spi(1).transactions();
  ASSERT_EQ(log.size(), 1U) << "the closed transaction went, the open one stayed";
  EXPECT_EQ(log[0].mosi, (std::vector<uint8_t>{0x27, 0x00, 0x55}));
  EXPECT_LT(log[0].begin, log[0].end);

  // A frame still on the wire whose transaction closed (its select rose early) and went.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  SPI1->DR = 0x66;
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  mcu.spi(1).clearTransactions();
  while ((SPI1->SR & SPI_SR_BSY) != 0U) {
  }
  EXPECT_TRUE(mcu.spi(1).transactions().empty());
  EXPECT_FALSE(mcu.diagnostics().empty()) << "the cut frame is reported";
  mcu.diagnostics().clear();
}

TEST_F(SpiTest, ExchangeAfterATransmitReturnsTheReplyToItself) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_32);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  const std::array<uint8_t, 2> command{0x10, 0x20};
  ASSERT_EQ(HAL_SPI_Transmit(&spi, command.data(), 2, 100), HAL_OK);
  EXPECT_EQ(exchange(0x30), 0x21) << "the device's answer to 0x30, not a reply left from the transmit";
  EXPECT_EQ(SPI1->SR & (SPI_SR_RXNE | SPI_SR_OVR), 0U);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
}

// A device taking its bits on the other clock edge than the master's mode intends.
struct WireCase {
  const char* name;
  uint32_t polarity;
  uint32_t phase;
  vchip::SpiEdge deviceEdge;
  std::vector<uint8_t> sampled;  // what the device takes from 0xA5 then 0x3C
};

class SpiModeMismatchTest : public SpiTest, public ::testing::WithParamInterface<WireCase> {};

// Where the device samples on the edge on which a CPHA 1 master drives the next bit,
// it takes each bit half a bit early: the previous bit, the line's earlier level first.
INSTANTIATE_TEST_SUITE_P(
    Modes, SpiModeMismatchTest,
    ::testing::Values(
        WireCase{"Mode0OnRising", SPI_POLARITY_LOW, SPI_PHASE_1EDGE, vchip::SpiEdge::Rising, {0xA5, 0x3C}},
        WireCase{"Mode1OnRising", SPI_POLARITY_LOW, SPI_PHASE_2EDGE, vchip::SpiEdge::Rising, {0x52, 0x9E}},
        WireCase{"Mode2OnRising", SPI_POLARITY_HIGH, SPI_PHASE_1EDGE, vchip::SpiEdge::Rising, {0xA5, 0x3C}},
        WireCase{"Mode3OnRising", SPI_POLARITY_HIGH, SPI_PHASE_2EDGE, vchip::SpiEdge::Rising, {0xA5, 0x3C}},
        WireCase{"Mode0OnFalling", SPI_POLARITY_LOW, SPI_PHASE_1EDGE, vchip::SpiEdge::Falling, {0xA5, 0x3C}},
        WireCase{"Mode3OnFalling", SPI_POLARITY_HIGH, SPI_PHASE_2EDGE, vchip::SpiEdge::Falling, {0x52, 0x9E}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(SpiModeMismatchTest, DeviceGetsTheBitsItSamplesOnItsOwnEdge) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  device.edge = GetParam().deviceEdge;
  ASSERT_EQ(startSpiMaster(spi, SPI1, SPI_BAUDRATEPRESCALER_32), HAL_OK);
  spi.Init.CLKPolarity = GetParam().polarity;
  spi.Init.CLKPhase = GetParam().phase;
  ASSERT_EQ(HAL_SPI_Init(&spi), HAL_OK);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  exchange(0xA5);
  exchange(0x3C);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  EXPECT_EQ(device.received, GetParam().sampled);
  EXPECT_EQ(mcu.spi(1).transactions().at(0).mosi, (std::vector<uint8_t>{0xA5, 0x3C})) << "the master sent these";
}

// Chip select raised while 0xA5 is still shifting, `bitTimes` after it started.
struct CutCase {
  const char* name;
  double bitTimes;
  int bitsTaken;           // rising edges in by then (mode 0: one per bit, mid-bit)
  std::uint16_t fragment;  // those bits, the first one highest
};

class SpiCutFrameTest : public SpiTest, public ::testing::WithParamInterface<CutCase> {};

INSTANTIATE_TEST_SUITE_P(Cuts, SpiCutFrameTest,
                         ::testing::Values(CutCase{"AfterThreeBits", 3.25, 3, 0b101},
                                           CutCase{"AfterOneBit", 0.75, 1, 0b1},
                                           CutCase{"AfterTheLastSample", 7.75, 8, 0xA5}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(SpiCutFrameTest, DeviceGetsTheBitsClockedBeforeTheSelectRose) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_256);
  const vchip::Nanos bit = vchip::cyclesToNanos(1, 72'000'000U / 256U);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  SET_BIT(SPI1->CR1, SPI_CR1_SPE);
  SPI1->DR = 0xA5;
  mcu.idleFor(static_cast<vchip::Nanos>(GetParam().bitTimes * static_cast<double>(bit)));
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  mcu.idleFor(8 * bit);
  if (GetParam().bitsTaken == 8) {
    EXPECT_EQ(device.received, (std::vector<uint8_t>{0xA5})) << "its last sampling edge came before the select rose";
    EXPECT_TRUE(device.cuts.empty());
    return;
  }
  EXPECT_TRUE(device.received.empty()) << "no whole frame reached the device";
  ASSERT_EQ(device.cuts.size(), 1U);
  EXPECT_EQ(device.cuts[0].count, GetParam().bitsTaken);
  EXPECT_EQ(device.cuts[0].bits, GetParam().fragment);
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  EXPECT_NE(mcu.diagnostics().entries()[0].message.find("raised after " + std::to_string(GetParam().bitsTaken) +
                                                        " of 8 bits"),
            std::string::npos)
      << mcu.diagnostics().text();
  mcu.diagnostics().clear();
}

TEST_F(SpiTest, Spi2SendsAWholeDisplayFrameAtOneEighthOfItsBusClock) {
  __HAL_RCC_SPI2_CLK_ENABLE();
  GPIO_InitTypeDef out{GPIO_PIN_13 | GPIO_PIN_15, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOB, &out);
  SPI_HandleTypeDef display{};
  initSpi(display, SPI2, SPI_BAUDRATEPRESCALER_32);  // 36 MHz APB1 / 32 = 1.125 MHz
  const std::vector<uint8_t> frame(1024, 0x5A);
  const vchip::Nanos took = timeOf([&] { EXPECT_EQ(HAL_SPI_Transmit(&display, frame.data(), 1024, 500), HAL_OK); });
  EXPECT_GE(took, vchip::cyclesToNanos(std::uint64_t{8} * 1024U, 1'125'000U));
  EXPECT_LT(took, vchip::cyclesToNanos(std::uint64_t{8} * 1024U, 1'125'000U) + microseconds(50));
  EXPECT_EQ(mcu.spi(2).unframedFrames(), 1024U);
}

TEST_F(SpiTest, NothingReachesTheDeviceWhileTheClockPinIsNoAlternateFunction) {
  __HAL_RCC_SPI1_CLK_ENABLE();
  initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_32);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_RESET);
  EXPECT_EQ(exchange(0x42), 0U);
  EXPECT_TRUE(device.received.empty());
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  mcu.diagnostics().clear();
}

// The status word reads as the flags stand, however it is read: with the clock on
// (TXE at rest, BSY while a frame shifts, RXNE after it), and as 0 once the clock
// is switched off again.
TEST_F(SpiTest, StatusReadsFollowTheFlagsAndTheClockGate) {
  enableAndSelect();
  EXPECT_EQ(SPI1->SR, SPI_SR_TXE);
  SPI1->DR = 0x5A;
  EXPECT_EQ(SPI1->SR & (SPI_SR_BSY | SPI_SR_RXNE), SPI_SR_BSY);
  while ((SPI1->SR & SPI_SR_RXNE) == 0U) {
  }
  EXPECT_EQ(SPI1->SR, SPI_SR_TXE | SPI_SR_RXNE);
  EXPECT_EQ(SPI1->DR, 0x01U) << "the device's reply";
  EXPECT_EQ(SPI1->SR, SPI_SR_TXE);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  __HAL_RCC_SPI1_CLK_DISABLE();
  EXPECT_EQ(SPI1->SR, 0U) << "a block without its clock reads as zero";
  ASSERT_FALSE(mcu.diagnostics().empty());
  EXPECT_NE(mcu.diagnostics().entries().back().message.find("SPI1"), std::string::npos);
  mcu.diagnostics().clear();
}

// A frame that ends while the one before it is still unread is lost: the unread
// frame stays in the data register and OVR rises, until a read of the data and
// then of the status clears it.
TEST_F(SpiTest, OverrunKeepsTheUnreadFrameAndLosesTheNewOne) {
  enableAndSelect();
  for (const uint32_t byte : {0x10U, 0x20U, 0x30U}) {
    SPI1->DR = byte;  // the device answers 0x01, 0x11, 0x21
    while ((SPI1->SR & SPI_SR_BSY) != 0U) {
    }
  }
  EXPECT_EQ(SPI1->SR, SPI_SR_TXE | SPI_SR_RXNE | SPI_SR_OVR) << "reading the status alone clears nothing";
  EXPECT_EQ(SPI1->DR, 0x01U) << "the first frame's answer, not the last";
  EXPECT_EQ(SPI1->SR, SPI_SR_TXE | SPI_SR_OVR) << "the read that clears it still shows it";
  EXPECT_EQ(SPI1->SR, SPI_SR_TXE);
  EXPECT_EQ(exchange(0x40), 0x31) << "the next frame is received again";
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
  EXPECT_EQ(device.received, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40})) << "all went out";
}

TEST_F(SpiTest, TransferWithTheBusClockOffTimesOut) {
  routeSpi1Pins();
  initSpi(spi, SPI1, SPI_BAUDRATEPRESCALER_32);  // its registers ignore writes: no clock
  uint8_t out = 0x42;
  uint8_t in = 0;
  const uint32_t start = HAL_GetTick();
  EXPECT_EQ(HAL_SPI_TransmitReceive(&spi, &out, &in, 1, 100), HAL_TIMEOUT);
  EXPECT_EQ(HAL_GetTick() - start, 100U) << "gives up as the 100th tick passes, not a tick later";
  EXPECT_TRUE(device.received.empty());
  EXPECT_FALSE(mcu.diagnostics().empty());
  mcu.diagnostics().clear();
}

}  // namespace
}  // namespace test
