// The digital locating mode: listens for the beacon's packets and shows how
// strongly they arrive (the strength in dBm, the history graph, a tone that rises
// with it, an LED flash per packet, the packet's text), and a blinking "NO SIG"
// when they stop. It owns the locator's radio.
#pragma once

// The module defines the driver glue that rfm69.h declares: rfm69, rfm69Base,
// rfm69Spi, rfm69SpiTransfer, delay_ms and mstimer_get.
#include "rfm69.h"
#include "softTimer.h"
#include "stm32f1xx_hal.h"

// How long the LED stays lit after a packet; the analog mode uses it too.
extern SoftTimer receivedBlinkTimer;

// Brings the radio up as a normal-power receiver and leaves it asleep.
void digitalLocatorInit(SPI_HandleTypeDef* spi);
void digitalLocatorStart();
// One pass: poll the radio, update the state, redraw the whole screen.
void digitalLocatorLoop();
void digitalLocatorStop();
// Takes one waiting packet from the radio and drops it: true when there was one.
bool digitalLocatorPacketReceived();
