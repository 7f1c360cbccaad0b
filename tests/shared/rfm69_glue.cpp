// The radio glue that each firmware's radio module defines, here for the tests:
// the bench's SPI1 through the HAL, and the HAL's delay and tick.
#include "rfm69.h"

SPI_HandleTypeDef* rfm69Spi = nullptr;
SPIBase rfm69Base{rfm69SpiTransfer};
RFM69 rfm69{};

uint16_t rfm69SpiTransfer(uint16_t data) {
  const auto txData = static_cast<uint8_t>(data);
  uint8_t rxData = 0;
  if (HAL_SPI_TransmitReceive(rfm69Spi, &txData, &rxData, 1, 100) != HAL_OK) {
    return 0;
  }
  return rxData;
}

void delay_ms(unsigned int ms) { HAL_Delay(ms); }  // NOLINT(readability-identifier-naming): the driver's name

uint32_t mstimer_get() { return HAL_GetTick(); }  // NOLINT(readability-identifier-naming): the driver's name
