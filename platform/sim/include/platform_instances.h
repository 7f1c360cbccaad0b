// Register blocks of the virtual chip: one set per firmware image, owned by the
// virtual microcontroller that is active in it.
#pragma once

#include "sim/register_file.h"

// NOLINTBEGIN(cppcoreguidelines-macro-usage,readability-identifier-naming): the manual's instance names
#define NVIC (&simRegisters.nvic)
#define SCB (&simRegisters.scb)
#define SysTick (&simRegisters.sysTick)
#define RCC (&simRegisters.rcc)
#define FLASH (&simRegisters.flash)
#define AFIO (&simRegisters.afio)
#define EXTI (&simRegisters.exti)
#define GPIOA (&simRegisters.gpio[0])
#define GPIOB (&simRegisters.gpio[1])
#define GPIOC (&simRegisters.gpio[2])
#define GPIOD (&simRegisters.gpio[3])
#define TIM1 (&simRegisters.tim[0])
#define TIM2 (&simRegisters.tim[1])
#define TIM3 (&simRegisters.tim[2])
#define TIM4 (&simRegisters.tim[3])
#define SPI1 (&simRegisters.spi[0])
#define SPI2 (&simRegisters.spi[1])
#define ADC1 (&simRegisters.adc1)
#define USART1 (&simRegisters.usart[0])
#define USART2 (&simRegisters.usart[1])
#define USART3 (&simRegisters.usart[2])
// NOLINTEND(cppcoreguidelines-macro-usage,readability-identifier-naming)
