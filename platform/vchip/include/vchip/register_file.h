// The register blocks of one virtual chip, in one record. A host build's firmware
// reaches its chip's blocks through the platform's instance names, so that chip
// uses the process's one record (simRegisters); a chip whose core is emulated owns
// a record of its own, so any number of them can live in one process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "stm32f103xb.h"

namespace vchip {

struct RegisterFile {
  NVIC_Type nvic;
  SCB_Type scb;
  SysTick_Type sysTick;
  RCC_TypeDef rcc;
  FLASH_TypeDef flash;
  AFIO_TypeDef afio;
  EXTI_TypeDef exti;
  std::array<GPIO_TypeDef, 4> gpio;  // ports A to D
  std::array<TIM_TypeDef, 4> tim;    // TIM1 to TIM4
  std::array<SPI_TypeDef, 2> spi;    // SPI1, SPI2
  ADC_TypeDef adc1;
  std::array<USART_TypeDef, 3> usart;  // USART1 to USART3
};

inline constexpr std::size_t kRegisterFileWords = sizeof(RegisterFile) / sizeof(std::uint32_t);

}  // namespace vchip

// The record behind a host build's instance names (platform_instances.h).
extern vchip::RegisterFile simRegisters;
