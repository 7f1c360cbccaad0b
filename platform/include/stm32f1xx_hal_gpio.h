// General-purpose pins and the external interrupt lines behind them.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

struct GPIO_InitTypeDef {
  uint32_t Pin;
  uint32_t Mode;
  uint32_t Pull;
  uint32_t Speed;
};

enum GPIO_PinState : uint8_t {
  GPIO_PIN_RESET = 0U,
  GPIO_PIN_SET = 1U,
};

inline constexpr uint16_t GPIO_PIN_0 = 0x0001U;
inline constexpr uint16_t GPIO_PIN_1 = 0x0002U;
inline constexpr uint16_t GPIO_PIN_2 = 0x0004U;
inline constexpr uint16_t GPIO_PIN_3 = 0x0008U;
inline constexpr uint16_t GPIO_PIN_4 = 0x0010U;
inline constexpr uint16_t GPIO_PIN_5 = 0x0020U;
inline constexpr uint16_t GPIO_PIN_6 = 0x0040U;
inline constexpr uint16_t GPIO_PIN_7 = 0x0080U;
inline constexpr uint16_t GPIO_PIN_8 = 0x0100U;
inline constexpr uint16_t GPIO_PIN_9 = 0x0200U;
inline constexpr uint16_t GPIO_PIN_10 = 0x0400U;
inline constexpr uint16_t GPIO_PIN_11 = 0x0800U;
inline constexpr uint16_t GPIO_PIN_12 = 0x1000U;
inline constexpr uint16_t GPIO_PIN_13 = 0x2000U;
inline constexpr uint16_t GPIO_PIN_14 = 0x4000U;
inline constexpr uint16_t GPIO_PIN_15 = 0x8000U;
inline constexpr uint16_t GPIO_PIN_All = 0xFFFFU;

// Mode codes: the low byte selects input, output, alternate function or analog
// (bit 4 open drain); the upper half selects an external interrupt or event and its edges.
inline constexpr uint32_t GPIO_MODE_INPUT = 0x00000000U;
inline constexpr uint32_t GPIO_MODE_OUTPUT_PP = 0x00000001U;
inline constexpr uint32_t GPIO_MODE_OUTPUT_OD = 0x00000011U;
inline constexpr uint32_t GPIO_MODE_AF_PP = 0x00000002U;
inline constexpr uint32_t GPIO_MODE_AF_OD = 0x00000012U;
inline constexpr uint32_t GPIO_MODE_AF_INPUT = GPIO_MODE_INPUT;
inline constexpr uint32_t GPIO_MODE_ANALOG = 0x00000003U;
inline constexpr uint32_t GPIO_MODE_IT_RISING = 0x10110000U;
inline constexpr uint32_t GPIO_MODE_IT_FALLING = 0x10210000U;
inline constexpr uint32_t GPIO_MODE_IT_RISING_FALLING = 0x10310000U;
inline constexpr uint32_t GPIO_MODE_EVT_RISING = 0x10120000U;
inline constexpr uint32_t GPIO_MODE_EVT_FALLING = 0x10220000U;
inline constexpr uint32_t GPIO_MODE_EVT_RISING_FALLING = 0x10320000U;

inline constexpr uint32_t GPIO_NOPULL = 0x0U;
inline constexpr uint32_t GPIO_PULLUP = 0x1U;
inline constexpr uint32_t GPIO_PULLDOWN = 0x2U;

// Output speed codes, the MODE field of the port configuration register.
inline constexpr uint32_t GPIO_SPEED_FREQ_LOW = 0x2U;     // 2 MHz
inline constexpr uint32_t GPIO_SPEED_FREQ_MEDIUM = 0x1U;  // 10 MHz
inline constexpr uint32_t GPIO_SPEED_FREQ_HIGH = 0x3U;    // 50 MHz

extern "C" {
void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_Init);
void HAL_GPIO_DeInit(GPIO_TypeDef* GPIOx, uint32_t GPIO_Pin);
GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState);
void HAL_GPIO_TogglePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
// Clears the pending flag of the external line of GPIO_Pin, then runs the callback.
void HAL_GPIO_EXTI_IRQHandler(uint16_t GPIO_Pin);
void HAL_GPIO_EXTI_Callback(uint16_t GPIO_Pin);
}

// Remapping of alternate functions. The debug-port field SWJ_CFG is write-only
// (it reads back undefined), so every write of MAPR carries the setting last chosen.
// Defined by the platform, which clears it at reset.
extern uint32_t halAfioDebugPortSetting;

inline void halAfioRemap(uint32_t fieldMask, uint32_t fieldValue) {
  const uint32_t kept = READ_REG(AFIO->MAPR) & ~(fieldMask | AFIO_MAPR_SWJ_CFG);
  WRITE_REG(AFIO->MAPR, kept | fieldValue | halAfioDebugPortSetting);
}

inline void halAfioSetDebugPort(uint32_t setting) {
  halAfioDebugPortSetting = setting;
  halAfioRemap(0U, 0U);
}

#define __HAL_AFIO_REMAP_SWJ_ENABLE() halAfioSetDebugPort(AFIO_MAPR_SWJ_CFG_RESET)
#define __HAL_AFIO_REMAP_SWJ_NOJTAG() halAfioSetDebugPort(AFIO_MAPR_SWJ_CFG_JTAGDISABLE)
#define __HAL_AFIO_REMAP_SWJ_DISABLE() halAfioSetDebugPort(AFIO_MAPR_SWJ_CFG_DISABLE)
#define __HAL_AFIO_REMAP_TIM2_ENABLE() halAfioRemap(AFIO_MAPR_TIM2_REMAP, AFIO_MAPR_TIM2_REMAP_FULLREMAP)
#define __HAL_AFIO_REMAP_TIM2_PARTIAL_1() halAfioRemap(AFIO_MAPR_TIM2_REMAP, AFIO_MAPR_TIM2_REMAP_PARTIALREMAP1)
#define __HAL_AFIO_REMAP_TIM2_PARTIAL_2() halAfioRemap(AFIO_MAPR_TIM2_REMAP, AFIO_MAPR_TIM2_REMAP_PARTIALREMAP2)
#define __HAL_AFIO_REMAP_TIM2_DISABLE() halAfioRemap(AFIO_MAPR_TIM2_REMAP, 0U)
#define __HAL_AFIO_REMAP_SPI1_ENABLE() halAfioRemap(AFIO_MAPR_SPI1_REMAP, AFIO_MAPR_SPI1_REMAP)
#define __HAL_AFIO_REMAP_SPI1_DISABLE() halAfioRemap(AFIO_MAPR_SPI1_REMAP, 0U)
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
