// Serial port set-up.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

// Sets up a serial port: the caller fills Init in a handle, points Instance at the port and calls
// HAL_UART_Init, with no transfer calls declared here. The baud rate is derived from the port's
// bus clock, so it must be set up again after a clock change.
struct UART_InitTypeDef {
  uint32_t BaudRate;
  uint32_t WordLength;
  uint32_t StopBits;
  uint32_t Parity;
  uint32_t Mode;
  uint32_t HwFlowCtl;
  uint32_t OverSampling;
};

enum HAL_UART_StateTypeDef : uint32_t {
  HAL_UART_STATE_RESET = 0x00U,
  HAL_UART_STATE_READY = 0x20U,
  HAL_UART_STATE_BUSY = 0x24U,
  HAL_UART_STATE_ERROR = 0xE0U,
};

struct UART_HandleTypeDef {
  USART_TypeDef* Instance;
  UART_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  HAL_UART_StateTypeDef gState;
  uint32_t ErrorCode;
};

inline constexpr uint32_t UART_WORDLENGTH_8B = 0x0U;
// The word length includes the parity bit, so eight data bits with parity need 9B.
inline constexpr uint32_t UART_WORDLENGTH_9B = USART_CR1_M;
inline constexpr uint32_t UART_STOPBITS_1 = 0x0U;
// The field's code for two stop bits is 2, since code 1 means half a stop bit.
inline constexpr uint32_t UART_STOPBITS_2 = 0x2U << 12U;
inline constexpr uint32_t UART_PARITY_NONE = 0x0U;
inline constexpr uint32_t UART_PARITY_EVEN = USART_CR1_PCE;
// PS only picks odd; without PCE there is no parity.
inline constexpr uint32_t UART_PARITY_ODD = USART_CR1_PCE | USART_CR1_PS;
inline constexpr uint32_t UART_MODE_RX = USART_CR1_RE;
inline constexpr uint32_t UART_MODE_TX = USART_CR1_TE;
inline constexpr uint32_t UART_MODE_TX_RX = USART_CR1_TE | USART_CR1_RE;
inline constexpr uint32_t UART_HWCONTROL_NONE = 0x0U;
inline constexpr uint32_t UART_HWCONTROL_RTS_CTS = USART_CR3_RTSE | USART_CR3_CTSE;
inline constexpr uint32_t UART_OVERSAMPLING_16 = 0x0U;

extern "C" {
HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart);
void HAL_UART_MspInit(UART_HandleTypeDef* huart);
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
