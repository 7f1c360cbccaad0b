// The locator's display wiring, set up with HAL calls as its board does: 72 MHz
// from the 8 MHz crystal, SPI2 at 1.125 MHz on PB13 and PB15, and the chip select,
// data/command and reset lines on PA8 to PA10, all low at the start.
#pragma once

#include "stm32f1xx_hal.h"

namespace test {

// Runs on the active virtual chip, which must have the locator's 8 MHz crystal.
HAL_StatusTypeDef wireLocatorDisplay(SPI_HandleTypeDef& displaySpi);

}  // namespace test
