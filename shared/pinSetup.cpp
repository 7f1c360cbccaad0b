/*
 * Passes its arguments to HAL_GPIO_Init; the port's clock must already run.
 */
#include "pinSetup.h"

void configurePins(GPIO_TypeDef* port, uint16_t pins, uint32_t mode, uint32_t pull, uint32_t speed) {
  GPIO_InitTypeDef init{};
  init.Pin = pins;
  init.Mode = mode;
  init.Pull = pull;
  init.Speed = speed;
  HAL_GPIO_Init(port, &init);
}
