// One call per group of pins that share a configuration, for the boards' set-up.
#pragma once

#include "stm32f1xx_hal.h"

// Sets pins of one port to one mode, pull and output speed.
void configurePins(GPIO_TypeDef* port, uint16_t pins, uint32_t mode, uint32_t pull, uint32_t speed);
