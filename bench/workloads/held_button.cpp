/*
 * Enables the GPIOB clock before setting up the pins, then polls PB5 with no delay or time limit,
 * so the wait lasts as long as the pin stays low.
 */
#include "held_button.h"

#include "stm32f1xx_hal.h"

void benchButtonInit() {
  __HAL_RCC_GPIOB_CLK_ENABLE();
  GPIO_InitTypeDef button{};
  button.Pin = GPIO_PIN_5;
  button.Mode = GPIO_MODE_INPUT;
  button.Pull = GPIO_PULLUP;
  HAL_GPIO_Init(GPIOB, &button);
  GPIO_InitTypeDef marker{};
  marker.Pin = GPIO_PIN_6;
  marker.Mode = GPIO_MODE_OUTPUT_PP;
  marker.Speed = GPIO_SPEED_FREQ_LOW;
  HAL_GPIO_Init(GPIOB, &marker);
}

void benchWaitForButtonRelease() {
  while (HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_5) == GPIO_PIN_RESET) {
  }
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_6, GPIO_PIN_SET);
}
