// A fresh virtual chip with the locator's display wiring (display_wiring.h) and the
// OLED panel on the bus. At the end of each test neither the chip nor the panel
// may have noticed a fault.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "chip_fixture.h"
#include "devices/oled_panel.h"
#include "stm32f1xx_hal.h"

namespace test {

class DisplayBoardTest : public LocatorChipTest {
 protected:
  static constexpr vchip::Pin kChipSelect = vchip::pa(8);
  static constexpr vchip::Pin kDataCommand = vchip::pa(9);
  static constexpr vchip::Pin kReset = vchip::pa(10);

  DisplayBoardTest();
  void SetUp() override;

  // Raw traffic as any driver might send it, each call one chip-select cycle.
  void sendCommands(std::initializer_list<std::uint8_t> bytes);
  void sendData(std::span<const std::uint8_t> bytes);
  void pulseReset();

  SPI_HandleTypeDef displaySpi{};
  kit::OledPanel panel;
};

}  // namespace test
