// The beacon's radio: brings the RFM69 up at +13 dBm with listen-before-talk and
// sends one text packet on request, sleeping between packets.
#pragma once

// The module defines the driver glue that rfm69.h declares: rfm69, rfm69Base,
// rfm69Spi, rfm69SpiTransfer, delay_ms and mstimer_get.
#include "rfm69.h"
#include "stm32f1xx_hal.h"

void digitalBeaconInit(SPI_HandleTypeDef* spi);
// Sends `text` without its terminating zero (at most 64 characters) and puts the radio to sleep.
void digitalBeaconSend(const char* text);
