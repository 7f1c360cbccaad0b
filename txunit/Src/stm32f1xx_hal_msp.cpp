// Pins, clocks and interrupts of each peripheral, called back by the HAL during
// set-up. Each hook acts only for its own instance.
#include <initializer_list>

#include "main.h"

extern "C" {

void HAL_MspInit(void) {
  __HAL_RCC_AFIO_CLK_ENABLE();
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  for (const IRQn_Type exception : {MemoryManagement_IRQn, BusFault_IRQn, UsageFault_IRQn, SVCall_IRQn,
                                    DebugMonitor_IRQn, PendSV_IRQn, SysTick_IRQn}) {
    HAL_NVIC_SetPriority(exception, 0, 0);
  }
  __HAL_AFIO_REMAP_SWJ_NOJTAG();  // serial-wire debug only
}

void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi) {
  if (hspi->Instance != SPI1) {
    return;
  }
  __HAL_RCC_SPI1_CLK_ENABLE();
  configurePins(GPIOA, RFM69_SCK_Pin | RFM69_MOSI_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH);
  configurePins(GPIOA, RFM69_MISO_Pin, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  HAL_NVIC_SetPriority(SPI1_IRQn, 0, 0);
  HAL_NVIC_EnableIRQ(SPI1_IRQn);
}

void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM3) {
    return;
  }
  __HAL_RCC_TIM3_CLK_ENABLE();
  HAL_NVIC_SetPriority(TIM3_IRQn, 0, 0);
  HAL_NVIC_EnableIRQ(TIM3_IRQn);
}

void HAL_UART_MspInit(UART_HandleTypeDef* huart) {
  if (huart->Instance != USART1) {
    return;
  }
  __HAL_RCC_USART1_CLK_ENABLE();
  // PA9 stays the plain output that keys the analog transmitter: the serial port
  // never sends, and as its transmit pin PA9 would only show the idle level.
  configurePins(USART1_RX_GPIO_Port, USART1_RX_Pin, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
}

}  // extern "C"
