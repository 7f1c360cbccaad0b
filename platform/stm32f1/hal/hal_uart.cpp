// Serial port set-up: frame format, direction and baud rate.
#include "hal_internal.h"

extern "C" {

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart) {
  if (huart == nullptr || huart->Instance == nullptr || huart->Init.BaudRate == 0U) {
    return HAL_ERROR;
  }
  if (huart->gState == HAL_UART_STATE_RESET) {
    huart->Lock = HAL_UNLOCKED;
    HAL_UART_MspInit(huart);
  }
  huart->gState = HAL_UART_STATE_BUSY;
  USART_TypeDef* usart = huart->Instance;
  const UART_InitTypeDef& init = huart->Init;
  CLEAR_BIT(usart->CR1, USART_CR1_UE);
  MODIFY_REG(usart->CR2, USART_CR2_STOP, init.StopBits);
  MODIFY_REG(usart->CR1, USART_CR1_M | USART_CR1_PCE | USART_CR1_PS | USART_CR1_TE | USART_CR1_RE,
             init.WordLength | init.Parity | init.Mode);
  MODIFY_REG(usart->CR3, USART_CR3_RTSE | USART_CR3_CTSE, init.HwFlowCtl);
  // USART1 sits on APB2, the others on APB1; the divider is clock / baud in 1/16 steps.
  const uint32_t clock = usart == USART1 ? HAL_RCC_GetPCLK2Freq() : HAL_RCC_GetPCLK1Freq();
  usart->BRR = (clock + (init.BaudRate / 2U)) / init.BaudRate;
  SET_BIT(usart->CR1, USART_CR1_UE);
  huart->ErrorCode = 0U;
  huart->gState = HAL_UART_STATE_READY;
  return HAL_OK;
}

__attribute__((weak)) void HAL_UART_MspInit(UART_HandleTypeDef* huart) { UNUSED(huart); }

}  // extern "C"
