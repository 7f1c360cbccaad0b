// The piezo sounder: a square wave from a timer channel that toggles once per
// counter period. It sets the pitch and switches the tone; callers time it.
#pragma once

#include <cstdint>

#include "stm32f1xx_hal.h"

// Keeps the handle; 1000 Hz, tone off.
void piezoInit(TIM_HandleTypeDef* timHandle);
void piezoStart();
void piezoStop();
// Period 18,000,000 / newFrequency, rounded down and at most 65,535, so that a
// request below 275 Hz sounds the lowest tone the timer holds; 0 writes period 0,
// which gives no tone. Neither starts nor stops the tone.
void piezoSetFrequency(uint32_t newFrequency);
