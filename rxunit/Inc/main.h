// The locator board: its pin map (every signal's label as a pin mask NAME_Pin and
// its port NAME_GPIO_Port), peripheral handles and set-up functions. The one place
// where a change of the board is made.
#pragma once

#include "stm32f1xx_hal.h"

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-interfaces-global-init): the labels are
// the board's signal names; a port is the address of a register block, never its contents

// Analog receiver: signal level in on ADC1 channel 0, gain control out.
inline constexpr uint16_t ANL_LEVEL_Pin = GPIO_PIN_0;
inline GPIO_TypeDef* const ANL_LEVEL_GPIO_Port = GPIOA;
inline constexpr uint16_t ANL_AGC_Pin = GPIO_PIN_1;
inline GPIO_TypeDef* const ANL_AGC_GPIO_Port = GPIOA;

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

// OLED display on SPI2, which has no data-in line.
inline constexpr uint16_t DISP_CS_Pin = GPIO_PIN_8;
inline GPIO_TypeDef* const DISP_CS_GPIO_Port = GPIOA;
inline constexpr uint16_t DISP_DC_Pin = GPIO_PIN_9;
inline GPIO_TypeDef* const DISP_DC_GPIO_Port = GPIOA;
inline constexpr uint16_t DISP_RST_Pin = GPIO_PIN_10;
inline GPIO_TypeDef* const DISP_RST_GPIO_Port = GPIOA;
inline constexpr uint16_t DISP_SCK_Pin = GPIO_PIN_13;
inline GPIO_TypeDef* const DISP_SCK_GPIO_Port = GPIOB;
inline constexpr uint16_t DISP_MOSI_Pin = GPIO_PIN_15;
inline GPIO_TypeDef* const DISP_MOSI_GPIO_Port = GPIOB;

// Piezo on TIM2 channel 1 (partial remap 1; needs the JTAG pins released).
inline constexpr uint16_t PIEZO_Pin = GPIO_PIN_15;
inline GPIO_TypeDef* const PIEZO_GPIO_Port = GPIOA;

// Rotary encoder on TIM4 channels 1 and 2; its push button reads low when pressed.
inline constexpr uint16_t ENC_BTN_Pin = GPIO_PIN_5;
inline GPIO_TypeDef* const ENC_BTN_GPIO_Port = GPIOB;
inline constexpr uint16_t ENC_A_Pin = GPIO_PIN_6;
inline GPIO_TypeDef* const ENC_A_GPIO_Port = GPIOB;
inline constexpr uint16_t ENC_B_Pin = GPIO_PIN_7;
inline GPIO_TypeDef* const ENC_B_GPIO_Port = GPIOB;

// Status LED.
inline constexpr uint16_t LED_Pin = GPIO_PIN_13;
inline GPIO_TypeDef* const LED_GPIO_Port = GPIOC;

// USART3, set up as a receiver that nothing reads.
inline constexpr uint16_t USART3_TX_Pin = GPIO_PIN_10;
inline GPIO_TypeDef* const USART3_TX_GPIO_Port = GPIOB;
inline constexpr uint16_t USART3_RX_Pin = GPIO_PIN_11;
inline GPIO_TypeDef* const USART3_RX_GPIO_Port = GPIOB;

// NOLINTEND(readability-identifier-naming,cppcoreguidelines-interfaces-global-init)

extern SPI_HandleTypeDef hspi1;  // radio
extern SPI_HandleTypeDef hspi2;  // display
extern ADC_HandleTypeDef hadc1;  // analog signal level
extern TIM_HandleTypeDef htim1;  // millisecond tick
extern TIM_HandleTypeDef htim2;  // piezo
extern TIM_HandleTypeDef htim4;  // rotary encoder
extern UART_HandleTypeDef huart3;

void SystemClock_Config();
void MX_GPIO_Init();
void MX_SPI1_Init();
void MX_SPI2_Init();
void MX_ADC1_Init();
void MX_TIM2_Init();
void MX_TIM4_Init();
void MX_USART3_UART_Init();
// The piezo's pin and remap, once its channel is set up; called by MX_TIM2_Init.
extern "C" void HAL_TIM_MspPostInit(TIM_HandleTypeDef* htim);
// A set-up call failed: stop here for good. The arguments say where, for a debugger.
[[noreturn]] void _Error_Handler(const char* file, int line);  // NOLINT(bugprone-reserved-identifier): its fixed name
