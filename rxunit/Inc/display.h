// The locator's display: the one SSD1306 record, wired to the board's display
// lines and SPI port. Each screen is one cycle: dispClear, draw, dispUpdate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ssd1306.h"
#include "stm32f1xx_hal.h"

// Fills the record's callbacks, initialises the controller and clears the buffer
// (without sending it). Call once, after the board has set up the SPI port and the
// display lines; `dispSpi` is kept for every later transfer.
void dispInit(SPI_HandleTypeDef* dispSpi);
// The record, for drawing through the driver and text operations.
SSD1306* dispGetSSD1306();
void dispClear();
// Sends the whole frame buffer (after setting the controller up again if a transfer failed).
void dispUpdate();

// The record's callbacks on this board.
// NOLINTBEGIN(readability-identifier-naming): named after the lines they drive
void CS_L();
void CS_H();
void DC_L();
void DC_H();
void RST_L();
void RST_H();
// NOLINTEND(readability-identifier-naming)
// Waits microSeconds / 1024 whole milliseconds (a shift in place of a division), at least 1.
void displayDelay(uint32_t microSeconds);
// Sends the bytes in blocking transfers of at most 65535 bytes, 500 ms each at the most.
// After a transfer that failed, the next dispUpdate sets the controller up from reset
// before it sends the whole frame, since a byte may have reached it late, as a command.
void transmit(const uint8_t* data, std::size_t size);
