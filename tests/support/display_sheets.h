// Sheets that the locator's display stack draws and sends to its panel, for looking
// at what the firmware makes of its font and title picture (tools/panelshot):
//
//   title    the title picture of the power-up sequence
//   glyphs   the font's codes 32 to 95, sixteen to a line
//   lower    codes 96 to 125 and a sample screen line
#pragma once

#include <string_view>

#include "stm32f1xx_hal.h"

namespace test {

// Starts the display glue on `displaySpi`, draws the sheet and sends the frame;
// false, with no frame sent, for a name that is no sheet.
bool showDisplaySheet(SPI_HandleTypeDef& displaySpi, std::string_view name);

}  // namespace test
