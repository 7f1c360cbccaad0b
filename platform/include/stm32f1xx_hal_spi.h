// SPI master transfers, polled and blocking.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

// Sets up an SPI port and moves data over it with blocking calls. The caller points a handle at a
// register block, fills Init with the constants below and calls HAL_SPI_Init before any transfer.
// Most constants are CR1 bits in place, so the settings can be ORed into one register value.
struct SPI_InitTypeDef {
  uint32_t Mode;
  uint32_t Direction;
  uint32_t DataSize;
  uint32_t CLKPolarity;
  uint32_t CLKPhase;
  uint32_t NSS;
  uint32_t BaudRatePrescaler;
  uint32_t FirstBit;
  uint32_t TIMode;
  uint32_t CRCCalculation;
  uint32_t CRCPolynomial;
};

enum HAL_SPI_StateTypeDef : uint8_t {
  HAL_SPI_STATE_RESET = 0x00U,
  HAL_SPI_STATE_READY = 0x01U,
  HAL_SPI_STATE_BUSY = 0x02U,
  HAL_SPI_STATE_ERROR = 0x06U,
};

// One handle per port, kept alive as long as the port is used. Start it zeroed, so that State
// reads HAL_SPI_STATE_RESET before the first init.
struct SPI_HandleTypeDef {
  SPI_TypeDef* Instance;
  SPI_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  HAL_SPI_StateTypeDef State;
  uint32_t ErrorCode;
};

inline constexpr uint32_t SPI_MODE_SLAVE = 0x0U;
// SSI goes with MSTR because, with software NSS, it stands in for the select pin. If it were low,
// the master would see itself deselected, raise a mode fault and drop out of master mode.
inline constexpr uint32_t SPI_MODE_MASTER = SPI_CR1_MSTR | SPI_CR1_SSI;
inline constexpr uint32_t SPI_DIRECTION_2LINES = 0x0U;
inline constexpr uint32_t SPI_DIRECTION_2LINES_RXONLY = SPI_CR1_RXONLY;
inline constexpr uint32_t SPI_DIRECTION_1LINE = SPI_CR1_BIDIMODE;
inline constexpr uint32_t SPI_DATASIZE_8BIT = 0x0U;
inline constexpr uint32_t SPI_DATASIZE_16BIT = SPI_CR1_DFF;
inline constexpr uint32_t SPI_POLARITY_LOW = 0x0U;
inline constexpr uint32_t SPI_POLARITY_HIGH = SPI_CR1_CPOL;
inline constexpr uint32_t SPI_PHASE_1EDGE = 0x0U;
inline constexpr uint32_t SPI_PHASE_2EDGE = SPI_CR1_CPHA;
inline constexpr uint32_t SPI_NSS_SOFT = SPI_CR1_SSM;
inline constexpr uint32_t SPI_NSS_HARD_INPUT = 0x0U;
// SSOE belongs to CR2, so it is parked in the upper half, clear of the CR1 bits. It has to be
// shifted back down by 16 before it goes into CR2.
inline constexpr uint32_t SPI_NSS_HARD_OUTPUT = SPI_CR2_SSOE << 16U;
// The divider is 2 to the power of (code + 1), applied to the port's bus clock: code 3 gives 16,
// so SPI1 on a 72 MHz PCLK2 runs at 4.5 MHz.
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_2 = 0x0U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_4 = 0x1U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_8 = 0x2U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_16 = 0x3U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_32 = 0x4U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_64 = 0x5U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_128 = 0x6U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_BAUDRATEPRESCALER_256 = 0x7U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_FIRSTBIT_MSB = 0x0U;
inline constexpr uint32_t SPI_FIRSTBIT_LSB = SPI_CR1_LSBFIRST;
inline constexpr uint32_t SPI_TIMODE_DISABLE = 0x0U;
inline constexpr uint32_t SPI_CRCCALCULATION_DISABLE = 0x0U;
inline constexpr uint32_t SPI_CRCCALCULATION_ENABLE = SPI_CR1_CRCEN;

// Reading the data register then the status register clears an overrun (and the
// unread frame behind it).
inline void halSpiClearOverrun(SPI_TypeDef* spi) {
  // The order matters: the flag clears only when the status read follows the data read.
  platformDummyRead(spi->DR);
  platformDummyRead(spi->SR);
}
#define __HAL_SPI_CLEAR_OVRFLAG(__HANDLE__) halSpiClearOverrun((__HANDLE__)->Instance)

extern "C" {
HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef* hspi);
void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi);
HAL_StatusTypeDef HAL_SPI_Transmit(SPI_HandleTypeDef* hspi, const uint8_t* pData, uint16_t Size, uint32_t Timeout);
// SPI shifts one frame in for each frame out, so both buffers must have room for Size frames.
HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, const uint8_t* pTxData, uint8_t* pRxData,
                                          uint16_t Size, uint32_t Timeout);
void HAL_SPI_IRQHandler(SPI_HandleTypeDef* hspi);
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
