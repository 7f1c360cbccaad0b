// A locator-clocked board with RFM69 modules on SPI1 (2.25 MHz, mode 0), each on
// its own chip-select and reset line, all on one radio medium without fading.
// Both the model's tests and the driver's tests start from it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "devices/rfm69_model.h"
#include "devices/rfm69_timing.h"
#include "radio/radio_medium.h"
#include "stm32f1xx_hal.h"

namespace test {

struct RadioPins {
  GPIO_TypeDef* csPort;
  uint16_t csPin;
  GPIO_TypeDef* resetPort;
  uint16_t resetPin;

  [[nodiscard]] vchip::Pin chipSelect() const { return vchip::pinOf(csPort, csPin); }
  [[nodiscard]] vchip::Pin reset() const { return vchip::pinOf(resetPort, resetPin); }
};

// The boards' own radio pins, and a second module beside it.
inline constexpr RadioPins kNearRadio{GPIOA, GPIO_PIN_4, GPIOB, GPIO_PIN_1};
inline constexpr RadioPins kFarRadio{GPIOA, GPIO_PIN_3, GPIOB, GPIO_PIN_10};
// A chip select with nothing behind it: a module that is missing or dead.
inline constexpr RadioPins kNoRadio{GPIOA, GPIO_PIN_2, GPIOB, GPIO_PIN_11};

using Bytes = std::vector<uint8_t>;

class RadioBench : public LocatorChipTest {
 protected:
  RadioBench();

  // A module on `pins`, placed `distanceM` along the x axis.
  kit::Rfm69Model& fit(const RadioPins& pins, const std::string& name, double distanceM = 0.0,
                       kit::rfm69::Variant variant = kit::rfm69::Variant::Normal);
  // Lets the modules fitted so far finish their power-on start-up.
  void letModulesStart() { mcu.idleFor(kit::rfm69::kPowerOnStartup); }

  // The driver's own register table (shared/rfm69.h), written as rfm69_init writes it.
  void configureKitLink(const RadioPins& pins);
  // The length byte and `payload` into the FIFO, in one burst.
  void fillFifo(const RadioPins& pins, const std::string& payload);
  void enterMode(const RadioPins& pins, kit::rfm69::Mode mode);

  // One chip-select cycle on `pins`: the bytes sent, the bytes received.
  Bytes transaction(const RadioPins& pins, const Bytes& mosi);
  void writeRegister(const RadioPins& pins, kit::rfm69::Reg reg, uint8_t value);
  uint8_t readRegister(const RadioPins& pins, kit::rfm69::Reg reg);
  // Polls a register until `mask` is set, up to `limit`; the time it took, or limit.
  vchip::Nanos timeUntilSet(const RadioPins& pins, kit::rfm69::Reg reg, uint8_t mask, vchip::Nanos limit);

  // What was sent in each chip-select cycle since the log was last cleared.
  [[nodiscard]] std::vector<Bytes> sentCycles();
  void clearBusLog() { mcu.spi(1).clearTransactions(); }

  SPI_HandleTypeDef spi{};
  kit::RadioMedium medium{1};

 private:
  std::deque<std::unique_ptr<kit::Rfm69Model>> modules_;
};

}  // namespace test
