// Register blocks of the virtual chip: one set per firmware image, owned by the
// virtual microcontroller that is active in it.
#pragma once

#include "vchip/register_file.h"

// NOLINTBEGIN(cppcoreguidelines-macro-usage,readability-identifier-naming): the manual's instance names
#define NVIC (&simRegisters.nvic)
#define SCB (&simRegisters.scb)
#define SysTick (&simRegisters.sysTick)
#define RCC (&simRegisters.rcc)
#define FLASH (&simRegisters.flash)
#define AFIO (&simRegisters.afio)
#define EXTI (&simRegisters.exti)
#define GPIOA (&std::get<0>(simRegisters.gpio))
#define GPIOB (&std::get<1>(simRegisters.gpio))
#define GPIOC (&std::get<2>(simRegisters.gpio))
#define GPIOD (&std::get<3>(simRegisters.gpio))
#define TIM1 (&std::get<0>(simRegisters.tim))
#define TIM2 (&std::get<1>(simRegisters.tim))
#define TIM3 (&std::get<2>(simRegisters.tim))
#define TIM4 (&std::get<3>(simRegisters.tim))
#define SPI1 (&std::get<0>(simRegisters.spi))
#define SPI2 (&std::get<1>(simRegisters.spi))
#define ADC1 (&simRegisters.adc1)
#define USART1 (&std::get<0>(simRegisters.usart))
#define USART2 (&std::get<1>(simRegisters.usart))
#define USART3 (&std::get<2>(simRegisters.usart))
// NOLINTEND(cppcoreguidelines-macro-usage,readability-identifier-naming)
