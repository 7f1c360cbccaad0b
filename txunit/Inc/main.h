// The beacon board: pin labels, peripheral handles and set-up functions. The one
// place where a change of the board is made.
#pragma once

#include "pinSetup.h"
#include "stm32f1xx_hal.h"

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-interfaces-global-init): the labels are
// the board's signal names; a port is the address of a register block, never its contents

// Radio module on SPI1.
inline constexpr uint16_t RFM69_CS_Pin = GPIO_PIN_4;
inline GPIO_TypeDef* const RFM69_CS_GPIO_Port = GPIOA;
inline constexpr uint16_t RFM69_SCK_Pin = GPIO_PIN_5;
inline GPIO_TypeDef* const RFM69_SCK_GPIO_Port = GPIOA;
inline constexpr uint16_t RFM69_MISO_Pin = GPIO_PIN_6;
inline GPIO_TypeDef* const RFM69_MISO_GPIO_Port = GPIOA;
inline constexpr uint16_t RFM69_MOSI_Pin = GPIO_PIN_7;
inline GPIO_TypeDef* const RFM69_MOSI_GPIO_Port = GPIOA;
inline constexpr uint16_t RFM69_DIO2_Pin = GPIO_PIN_0;
inline GPIO_TypeDef* const RFM69_DIO2_GPIO_Port = GPIOB;
inline constexpr uint16_t RFM69_RESET_Pin = GPIO_PIN_1;
inline GPIO_TypeDef* const RFM69_RESET_GPIO_Port = GPIOB;

// External analog transmitter: keying and enable.
inline constexpr uint16_t ANL_DATA_Pin = GPIO_PIN_9;
inline GPIO_TypeDef* const ANL_DATA_GPIO_Port = GPIOA;
inline constexpr uint16_t ANL_ENABLE_Pin = GPIO_PIN_12;
inline GPIO_TypeDef* const ANL_ENABLE_GPIO_Port = GPIOB;

// USART1 receive (the receiver is never enabled).
inline constexpr uint16_t USART1_RX_Pin = GPIO_PIN_10;
inline GPIO_TypeDef* const USART1_RX_GPIO_Port = GPIOA;

// Lift-off switch (low while on the pad), buzzer and status LED.
inline constexpr uint16_t LIFTOFF_Pin = GPIO_PIN_13;
inline GPIO_TypeDef* const LIFTOFF_GPIO_Port = GPIOB;
inline constexpr uint16_t BUZZER_Pin = GPIO_PIN_14;
inline GPIO_TypeDef* const BUZZER_GPIO_Port = GPIOB;
inline constexpr uint16_t LED_Pin = GPIO_PIN_13;
inline GPIO_TypeDef* const LED_GPIO_Port = GPIOC;

// NOLINTEND(readability-identifier-naming,cppcoreguidelines-interfaces-global-init)

extern SPI_HandleTypeDef hspi1;
extern TIM_HandleTypeDef htim3;
extern UART_HandleTypeDef huart1;

void SystemClock_Config();
void MX_GPIO_Init();
void MX_SPI1_Init();
void MX_TIM3_Init();
void MX_USART1_UART_Init();
// A set-up call failed: stop here for good. The arguments say where, for a debugger.
[[noreturn]] void _Error_Handler(const char* file, int line);  // NOLINT(bugprone-reserved-identifier): its fixed name

// True while the lift-off input reads low: the rocket is still on the pad.
bool isOnGround();
