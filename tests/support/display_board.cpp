/*
 * Sends bytes to the panel through the HAL, on the SPI handle that SetUp has wired. Both send
 * methods set the data/command line before select falls and hold it for the whole transfer: low
 * for commands, high for data.
 */
#include "display_board.h"

#include <vector>

#include "display_wiring.h"

namespace test {

namespace {

void select(GPIO_PinState level) { HAL_GPIO_WritePin(GPIOA, GPIO_PIN_8, level); }
void dataCommand(GPIO_PinState level) { HAL_GPIO_WritePin(GPIOA, GPIO_PIN_9, level); }

}  // namespace

DisplayBoardTest::DisplayBoardTest() : panel(mcu, kDataCommand, kReset) {}

void DisplayBoardTest::SetUp() {
  // A failure here keeps the test body from running on a bus that was never set up.
  ASSERT_EQ(wireLocatorDisplay(displaySpi), HAL_OK);
  mcu.attachSpi(2, panel, kChipSelect);
}

void DisplayBoardTest::sendCommands(std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> commands(bytes);
  dataCommand(GPIO_PIN_RESET);
  select(GPIO_PIN_RESET);
  ASSERT_EQ(HAL_SPI_Transmit(&displaySpi, commands.data(), static_cast<uint16_t>(commands.size()), 100), HAL_OK);
  select(GPIO_PIN_SET);
}

void DisplayBoardTest::sendData(std::span<const std::uint8_t> bytes) {
  dataCommand(GPIO_PIN_SET);
  select(GPIO_PIN_RESET);
  ASSERT_EQ(HAL_SPI_Transmit(&displaySpi, bytes.data(), static_cast<uint16_t>(bytes.size()), 1000), HAL_OK);
  select(GPIO_PIN_SET);
}

void DisplayBoardTest::pulseReset() {
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_RESET);
  // Holds reset low for 10 us of the chip's time.
  mcu.idleFor(vchip::microseconds(10));
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_SET);
}

}  // namespace test
