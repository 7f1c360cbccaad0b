/*
 * Drives RFM69 models over a simulated SPI bus the way firmware would, through HAL calls. The
 * constructor must come first: it starts the clocks, parks the select and reset lines, then starts
 * SPI1. Modules are added with `fit` and share `medium`. Register, FIFO and mode helpers all end
 * in `transaction`, which holds the chip select low around the whole burst.
 */
#include "radio_bench.h"

#include "rfm69.h"

namespace test {

namespace {

// The level is written before the pin becomes an output, so a select line does not dip low on the
// way and open a cycle.
void startOutput(GPIO_TypeDef* port, uint16_t mask, GPIO_PinState state) {
  HAL_GPIO_WritePin(port, mask, state);
  GPIO_InitTypeDef init{mask, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(port, &init);
}

}  // namespace

RadioBench::RadioBench() {
  EXPECT_EQ(HAL_Init(), HAL_OK);
  EXPECT_EQ(startLocatorClocks(), HAL_OK);
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();
  __HAL_RCC_SPI1_CLK_ENABLE();
  for (const RadioPins& pins : {kNearRadio, kFarRadio, kNoRadio}) {
    startOutput(pins.csPort, pins.csPin, GPIO_PIN_SET);
    startOutput(pins.resetPort, pins.resetPin, GPIO_PIN_RESET);
  }
  routeSpi1Pins();
  EXPECT_EQ(startSpiMaster(spi, SPI1, SPI_BAUDRATEPRESCALER_32), HAL_OK);  // 72 MHz / 32 = 2.25 MHz
  mcu.spi(1).frameBy(kNoRadio.chipSelect());
  medium.setFadingSpreadDb(0.0);
}

// `modules_` owns the model; the returned reference stays good when further modules are fitted.
kit::Rfm69Model& RadioBench::fit(const RadioPins& pins, const std::string& name, double distanceM,
                                 kit::rfm69::Variant variant) {
  modules_.push_back(std::make_unique<kit::Rfm69Model>(mcu, medium, name,
                                                       kit::Rfm69Wiring{1, pins.chipSelect(), pins.reset()}, variant));
  medium.place(modules_.back()->radio(), kit::Position{distanceM, 0.0, 0.0});
  return *modules_.back();
}

void RadioBench::configureKitLink(const RadioPins& pins) {
  for (const auto& entry : rfm69_base_config) {
    writeRegister(pins, static_cast<kit::rfm69::Reg>(entry[0]), entry[1]);
  }
}

// 0x80 is the write bit on address 0. The length is one byte, so `payload` may hold at most 255.
void RadioBench::fillFifo(const RadioPins& pins, const std::string& payload) {
  Bytes burst{0x80, static_cast<uint8_t>(payload.size())};
  burst.insert(burst.end(), payload.begin(), payload.end());
  transaction(pins, burst);
}

// Writes the whole register: the bits beside the mode become 0.
void RadioBench::enterMode(const RadioPins& pins, kit::rfm69::Mode mode) {
  writeRegister(pins, kit::rfm69::Reg::OpMode, static_cast<uint8_t>(static_cast<uint8_t>(mode) << 2U));
}

Bytes RadioBench::transaction(const RadioPins& pins, const Bytes& mosi) {
  Bytes miso(mosi.size(), 0);
  HAL_GPIO_WritePin(pins.csPort, pins.csPin, GPIO_PIN_RESET);
  for (std::size_t i = 0; i < mosi.size(); ++i) {
    EXPECT_EQ(HAL_SPI_TransmitReceive(&spi, &mosi.at(i), &miso.at(i), 1, 100), HAL_OK);
  }
  HAL_GPIO_WritePin(pins.csPort, pins.csPin, GPIO_PIN_SET);
  return miso;
}

void RadioBench::writeRegister(const RadioPins& pins, kit::rfm69::Reg reg, uint8_t value) {
  transaction(pins, {static_cast<uint8_t>(static_cast<uint8_t>(reg) | 0x80U), value});
}

// The reply to the address byte is dropped; the value arrives while the dummy 0 goes out.
uint8_t RadioBench::readRegister(const RadioPins& pins, kit::rfm69::Reg reg) {
  return transaction(pins, {static_cast<uint8_t>(reg), 0}).at(1);
}

// The loop does not idle, so the register reads themselves must move the clock on towards `limit`.
vchip::Nanos RadioBench::timeUntilSet(const RadioPins& pins, kit::rfm69::Reg reg, uint8_t mask, vchip::Nanos limit) {
  const vchip::Nanos start = mcu.now();
  while ((readRegister(pins, reg) & mask) == 0U) {
    if (mcu.now() - start >= limit) {
      return limit;
    }
  }
  return mcu.now() - start;
}

std::vector<Bytes> RadioBench::sentCycles() {
  std::vector<Bytes> cycles;
  for (const vchip::SpiTransaction& t : mcu.spi(1).transactions()) {
    cycles.push_back(t.mosi);
  }
  return cycles;
}

}  // namespace test
