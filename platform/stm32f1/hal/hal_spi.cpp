// SPI master transfers, polled on the status flags with the caller's time-out.
#include <span>

#include "hal_internal.h"

namespace {

bool sixteenBitFrames(const SPI_HandleTypeDef& hspi) { return hspi.Init.DataSize == SPI_DATASIZE_16BIT; }

// Measures the time-out from the caller's `start`, so several waits share one budget. The unsigned
// difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks. With a time-out of 0, only
// a flag already at the wanted level succeeds.
bool waitStatus(SPI_TypeDef* spi, uint32_t flag, bool set, uint32_t start, uint32_t timeout) {
  while (((spi->SR & flag) != 0U) != set) {
    if (timeout != HAL_MAX_DELAY && (HAL_GetTick() - start) >= timeout) {
      return false;
    }
  }
  return true;
}

// The flags of a bus ready for a transfer to start: the transmit buffer empty, no
// frame shifting, none unread, no overrun.
constexpr uint32_t kCleanStart = SPI_SR_TXE | SPI_SR_BSY | SPI_SR_RXNE | SPI_SR_OVR;

// What a transfer finds left by an earlier one that failed: a frame still shifting,
// one unread (dropped here) or an overrun behind it (cleared by this data read and
// the status read that follows). False once the time-out has passed.
bool dropStaleFrame(SPI_TypeDef* spi, uint32_t stale, uint32_t start, uint32_t timeout) {
  if ((stale & (SPI_SR_RXNE | SPI_SR_OVR)) != 0U) {
    platformDummyRead(spi->DR);
  }
  return timeout == HAL_MAX_DELAY || (HAL_GetTick() - start) < timeout;
}

// Waits until, of the flags in `ready`, only TXE is set: with kCleanStart the bus
// must be idle and clean, so that a frame that finished late cannot shift every
// later byte by one; with SPI_SR_TXE alone only the transmit buffer must be empty.
inline bool waitReady(SPI_TypeDef* spi, uint32_t ready, uint32_t start, uint32_t timeout) {
  for (uint32_t status = spi->SR; (status & ready) != SPI_SR_TXE; status = spi->SR) {
    if (!dropStaleFrame(spi, status & ready, start, timeout)) {
      return false;
    }
  }
  return true;
}

// Claims the handle and enables the peripheral. After HAL_OK, each exit must go through
// endTransfer, or later transfers keep getting HAL_BUSY.
HAL_StatusTypeDef beginTransfer(SPI_HandleTypeDef* hspi) {
  if (hspi->State != HAL_SPI_STATE_READY) {
    return HAL_BUSY;
  }
  hspi->State = HAL_SPI_STATE_BUSY;
  hspi->ErrorCode = 0U;
  SET_BIT(hspi->Instance->CR1, SPI_CR1_SPE);
  return HAL_OK;
}

// Frees the handle after a time-out too, and passes the status through so that callers can finish
// in one return statement. SPE stays set between transfers.
HAL_StatusTypeDef endTransfer(SPI_HandleTypeDef* hspi, HAL_StatusTypeDef status) {
  hspi->State = HAL_SPI_STATE_READY;
  return status;
}

// One frame from `data`: a byte, or two bytes low first in 16-bit mode.
uint32_t frameAt(std::span<const uint8_t> data, std::size_t index, bool sixteenBits) {
  if (!sixteenBits) {
    return data[index];
  }
  // Bytes 0x34, 0x12 give the frame 0x1234; storeFrame splits a received frame the same way.
  return static_cast<uint32_t>(data[2U * index]) | (static_cast<uint32_t>(data[(2U * index) + 1U]) << 8U);
}

void storeFrame(std::span<uint8_t> data, std::size_t index, bool sixteenBits, uint32_t frame) {
  if (!sixteenBits) {
    data[index] = static_cast<uint8_t>(frame);
    return;
  }
  data[2U * index] = static_cast<uint8_t>(frame);
  data[(2U * index) + 1U] = static_cast<uint8_t>(frame >> 8U);
}

// Transfer sizes count frames, not bytes: 3 frames take 6 bytes of buffer in 16-bit mode and 3 in
// 8-bit mode.
std::size_t bytesOf(const SPI_HandleTypeDef& hspi, uint16_t frames) {
  return sixteenBitFrames(hspi) ? 2U * static_cast<std::size_t>(frames) : frames;
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef* hspi) {
  if (hspi == nullptr || hspi->Instance == nullptr) {
    return HAL_ERROR;
  }
  // The board hook runs only for a handle still in the reset state, so initialising again changes
  // the settings without repeating it.
  if (hspi->State == HAL_SPI_STATE_RESET) {
    hspi->Lock = HAL_UNLOCKED;
    HAL_SPI_MspInit(hspi);
  }
  hspi->State = HAL_SPI_STATE_BUSY;
  SPI_TypeDef* spi = hspi->Instance;
  CLEAR_BIT(spi->CR1, SPI_CR1_SPE);
  const SPI_InitTypeDef& init = hspi->Init;
  // CR1 is written whole, which also leaves SPE clear; beginTransfer sets it when the first
  // transfer starts.
  spi->CR1 = init.Mode | init.Direction | init.DataSize | init.CLKPolarity | init.CLKPhase | (init.NSS & SPI_CR1_SSM) |
             init.BaudRatePrescaler | init.FirstBit | init.CRCCalculation;
  // The NSS setting packs two registers into one word: SSM in the low half for CR1 and SSOE in the
  // high half, so bit 18 lands on bit 2 of CR2.
  spi->CR2 = (init.NSS >> 16U) & SPI_CR2_SSOE;
  spi->CRCPR = init.CRCPolynomial;
  hspi->ErrorCode = 0U;
  hspi->State = HAL_SPI_STATE_READY;
  return HAL_OK;
}

__attribute__((weak)) void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi) { UNUSED(hspi); }

HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, const uint8_t* pTxData, uint8_t* pRxData,
                                          uint16_t Size, uint32_t Timeout) {
  if (hspi == nullptr || pTxData == nullptr || pRxData == nullptr || Size == 0U) {
    return HAL_ERROR;
  }
  const uint32_t start = HAL_GetTick();
  const HAL_StatusTypeDef status = beginTransfer(hspi);
  if (status != HAL_OK) {
    return status;
  }
  SPI_TypeDef* spi = hspi->Instance;
  const bool sixteenBits = sixteenBitFrames(*hspi);
  const std::span<const uint8_t> tx{pTxData, bytesOf(*hspi, Size)};
  const std::span<uint8_t> rx{pRxData, bytesOf(*hspi, Size)};
  for (uint16_t i = 0; i < Size; ++i) {
    // Each frame waits for the last to be taken, so the bus is clean before every one.
    if (!waitReady(spi, kCleanStart, start, Timeout)) {
      return endTransfer(hspi, HAL_TIMEOUT);
    }
    spi->DR = frameAt(tx, i, sixteenBits);
    if (!waitStatus(spi, SPI_SR_RXNE, true, start, Timeout)) {
      return endTransfer(hspi, HAL_TIMEOUT);
    }
    storeFrame(rx, i, sixteenBits, spi->DR);
  }
  return endTransfer(hspi, HAL_OK);
}

HAL_StatusTypeDef HAL_SPI_Transmit(SPI_HandleTypeDef* hspi, const uint8_t* pData, uint16_t Size, uint32_t Timeout) {
  if (hspi == nullptr || pData == nullptr || Size == 0U) {
    return HAL_ERROR;
  }
  const uint32_t start = HAL_GetTick();
  const HAL_StatusTypeDef status = beginTransfer(hspi);
  if (status != HAL_OK) {
    return status;
  }
  SPI_TypeDef* spi = hspi->Instance;
  const bool sixteenBits = sixteenBitFrames(*hspi);
  const std::span<const uint8_t> data{pData, bytesOf(*hspi, Size)};
  if (!waitReady(spi, kCleanStart, start, Timeout)) {
    return endTransfer(hspi, HAL_TIMEOUT);
  }
  // Each later frame goes into the buffer as soon as it empties, while the one before shifts.
  for (uint16_t i = 0;;) {
    spi->DR = frameAt(data, i, sixteenBits);
    if (++i == Size) {
      break;
    }
    if (!waitStatus(spi, SPI_SR_TXE, true, start, Timeout)) {
      return endTransfer(hspi, HAL_TIMEOUT);
    }
  }
  if (!waitStatus(spi, SPI_SR_TXE, true, start, Timeout) || !waitStatus(spi, SPI_SR_BSY, false, start, Timeout)) {
    return endTransfer(hspi, HAL_TIMEOUT);
  }
  // The received frames were not read: drop the last one and the overrun behind it.
  __HAL_SPI_CLEAR_OVRFLAG(hspi);
  return endTransfer(hspi, HAL_OK);
}

void HAL_SPI_IRQHandler(SPI_HandleTypeDef* hspi) {
  // Transfers are polled; an interrupt can only mean a stale flag, which reading clears.
  __HAL_SPI_CLEAR_OVRFLAG(hspi);
}

}  // extern "C"
