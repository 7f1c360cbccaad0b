// The rotary encoder, counted by a timer in encoder mode, and its push button,
// which reads low while pressed. Polled only.
#pragma once

#include <cstdint>

#include "stm32f1xx_hal.h"

// Starts the encoder interface, zeroes the counter and makes it advance once per
// 17 counted edges from the timer's next update event on.
void encoderInit(TIM_HandleTypeDef* timHandle);
// +1 when the counter moved since the last change seen and last counted down, -1
// when it last counted up, 0 when it shows the value last seen. One step at most,
// however far the knob was turned.
int8_t encoderGetSteps();
bool encoderButtonPressed();
// False at once while the button is up. Otherwise waits debounceWait ms, then for
// as long as the button is held, then debounceWait ms more, and returns true.
bool encoderButtonCheckDebounced(uint16_t debounceWait);
