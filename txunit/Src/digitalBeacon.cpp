/*
 * Ties the RFM69 driver to the HAL's SPI, delay and tick, and sends each text between radio upkeep
 * and sleep.
 */
#include "digitalBeacon.h"

#include <cstring>

#include "main.h"
#include "radioUpkeep.h"

SPI_HandleTypeDef* rfm69Spi = nullptr;
SPIBase rfm69Base;
RFM69 rfm69;

namespace {
constexpr int8_t kTransmitPowerDbm = 13;  // the normal module's maximum
constexpr uint32_t kByteTimeoutMs = 100;
}  // namespace

uint16_t rfm69SpiTransfer(uint16_t data) {
  // Only the low byte goes out: 0x1234 sends 0x34.
  const auto txData = static_cast<uint8_t>(data);
  uint8_t rxData = 0;
  if (HAL_SPI_TransmitReceive(rfm69Spi, &txData, &rxData, 1, kByteTimeoutMs) != HAL_OK) {
    radioTransferFailed();
    // A received byte can also be 0, so only the call above marks the failure.
    return 0;
  }
  return rxData;
}

void delay_ms(unsigned int ms) { HAL_Delay(ms); }

uint32_t mstimer_get() { return HAL_GetTick(); }

void digitalBeaconInit(SPI_HandleTypeDef* spi) {
  // Set first, because the transfer hook dereferences this handle.
  rfm69Spi = spi;
  rfm69Base.transfer = rfm69SpiTransfer;
  rfm69_ctor(&rfm69, &rfm69Base, RFM69_CS_GPIO_Port, RFM69_CS_Pin, false);
  rfm69_setResetPin(&rfm69, RFM69_RESET_GPIO_Port, RFM69_RESET_Pin);
  rfm69_setDataPin(&rfm69, RFM69_DIO2_GPIO_Port, RFM69_DIO2_Pin);
  radioBringUp(&rfm69, kTransmitPowerDbm);
}

void digitalBeaconSend(const char* text) {
  radioKeepUp(&rfm69, kTransmitPowerDbm);
  // The terminating null is not counted: "GROUND" gives 6.
  rfm69_send(&rfm69, text, std::strlen(text));
  rfm69_sleep(&rfm69);
}
