#include "led.h"

#include "stm32f1xx_hal.h"

namespace {
constexpr uint16_t kLedPin = GPIO_PIN_13;  // on port C of both boards
}  // namespace

void ledOn() { HAL_GPIO_WritePin(GPIOC, kLedPin, GPIO_PIN_SET); }

void ledOff() { HAL_GPIO_WritePin(GPIOC, kLedPin, GPIO_PIN_RESET); }

void ledToggle() { HAL_GPIO_TogglePin(GPIOC, kLedPin); }
