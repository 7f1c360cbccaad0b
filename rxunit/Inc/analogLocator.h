// The analog locating mode: reads the signal level of an external analog receiver
// with the ADC, combines each batch of readings (the reading itself, the mean or
// the largest, as settings.mode says), and for every finished batch shows the
// value, adds it to the history graph and sounds a tone that rises with it. It
// sets the receiver's gain control and still flashes the LED for radio packets.
#pragma once

#include <cstdint>

#include "stm32f1xx_hal.h"

// Calibrates the ADC and starts its continuous conversions for the whole run.
void analogLocatorInit(ADC_HandleTypeDef* adc);
void analogLocatorStart();
void analogLocatorLoop();
void analogLocatorStop();
// The newest 12-bit reading.
uint16_t analogGetRaw();
// Takes one reading into the batch; when that fills it, writes the combined value,
// empties the batch and returns true.
bool processSampleTimer(uint16_t* result);
void doAverage(uint16_t* result);
void doPeak(uint16_t* result);
