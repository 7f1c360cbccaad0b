// The HAL functions that the fuzzed firmware modules call, acting on the active
// FuzzChip: outputs and chip selects, pin reads, SPI bytes to the device models
// at the boards' bus clocks, the millisecond tick and delays. Register words are
// plain storage, as on a chip with no models behind them; a target sets or reads
// them itself (the encoder's counter, the piezo's period).
#include <span>

#include "fuzz_chip.h"
#include "fuzz_hal.h"
#include "stm32f1xx_hal.h"
#include "vchip/register_file.h"

// NOLINTBEGIN(readability-identifier-naming): the platform's instance and HAL names
vchip::RegisterFile simRegisters;

namespace vchip {

uint32_t readRegister(const PlatformRegister& reg) { return reg.raw(); }

void writeRegister(PlatformRegister& reg, uint32_t value) { reg.setRaw(value); }

}  // namespace vchip

namespace fuzz {

namespace {

bool tone = false;

// The buses and clocks of the locator's board: the radio on SPI1, the display on SPI2.
int busOf(const SPI_HandleTypeDef* spi) { return spi->Instance == SPI2 ? 2 : 1; }
std::uint32_t clockOf(int bus) { return bus == 2 ? kDisplayClockHz : kRadioClockHz; }

}  // namespace

bool toneOn() { return tone; }

}  // namespace fuzz

uint32_t HAL_GetTick(void) {
  fuzz::activeChip().advance(fuzz::FuzzChip::kCallCost);
  return fuzz::activeChip().tick();
}

void HAL_Delay(uint32_t Delay) {
  fuzz::FuzzChip& chip = fuzz::activeChip();
  const uint64_t wait = Delay < HAL_MAX_DELAY ? uint64_t{Delay} + 1U : uint64_t{Delay};
  // Until the tick has moved on `wait` times from its value now, as the HAL's loop does.
  const vchip::Nanos end = ((chip.now() / vchip::milliseconds(1)) + wait) * vchip::milliseconds(1);
  chip.advance(end - chip.now());
}

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  fuzz::activeChip().writeOutput(vchip::pinOf(GPIOx, GPIO_Pin), PinState == GPIO_PIN_SET);
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  const vchip::Pin pin = vchip::pinOf(GPIOx, GPIO_Pin);
  fuzz::activeChip().writeOutput(pin, !fuzz::activeChip().pinLevel(pin));
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  fuzz::activeChip().advance(fuzz::FuzzChip::kCallCost);
  return fuzz::activeChip().pinLevel(vchip::pinOf(GPIOx, GPIO_Pin)) ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, const uint8_t* pTxData, uint8_t* pRxData,
                                          uint16_t Size, uint32_t /*Timeout*/) {
  const int bus = fuzz::busOf(hspi);
  const std::span<const uint8_t> sent{pTxData, Size};
  const std::span<uint8_t> received{pRxData, Size};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    received[i] = fuzz::activeChip().exchange(bus, sent[i], fuzz::clockOf(bus));
  }
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SPI_Transmit(SPI_HandleTypeDef* hspi, const uint8_t* pData, uint16_t Size, uint32_t /*Timeout*/) {
  const int bus = fuzz::busOf(hspi);
  fuzz::activeChip().transmit(bus, std::span<const uint8_t>{pData, Size}, fuzz::clockOf(bus));
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* /*htim*/, uint32_t /*Channel*/) {
  fuzz::tone = true;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* /*htim*/, uint32_t /*Channel*/) {
  fuzz::tone = false;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Encoder_Start(TIM_HandleTypeDef* /*htim*/, uint32_t /*Channel*/) { return HAL_OK; }
// NOLINTEND(readability-identifier-naming)
