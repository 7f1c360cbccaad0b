// Clock tree: oscillators, PLL, bus dividers, peripheral clock enables.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include "stm32f1xx_hal_def.h"

// Describes the chip's clock tree to the HAL. A caller fills one of the structs with the constants
// below and passes it to the matching configuration call: oscillators and PLL first, then the
// system clock and bus dividers, which need a source that is already running. Many constants sit
// already at their register position, so they can be merged into RCC_CR or RCC_CFGR without a
// shift. The frequency getters report the resulting bus clocks, and the macros at the end gate the
// clock of each peripheral, which must run before its registers are used.
struct RCC_PLLInitTypeDef {
  uint32_t PLLState;
  uint32_t PLLSource;
  uint32_t PLLMUL;
};

// OscillatorType is a mask that tells which of the state fields count. A zeroed struct names no
// oscillator and holds RCC_PLL_NONE, so it asks for no change.
struct RCC_OscInitTypeDef {
  uint32_t OscillatorType;
  uint32_t HSEState;
  uint32_t HSEPredivValue;
  uint32_t LSEState;
  uint32_t HSIState;
  uint32_t HSICalibrationValue;
  uint32_t LSIState;
  RCC_PLLInitTypeDef PLL;
};

// ClockType is a mask of the clocks to set; all four together are 0x1 | 0x2 | 0x4 | 0x8 = 0xF.
// Both APB dividers take the RCC_HCLK_DIVx codes.
struct RCC_ClkInitTypeDef {
  uint32_t ClockType;
  uint32_t SYSCLKSource;
  uint32_t AHBCLKDivider;
  uint32_t APB1CLKDivider;
  uint32_t APB2CLKDivider;
};

// PeriphClockSelection is a mask of RCC_PERIPHCLK flags naming the selections that apply.
struct RCC_PeriphCLKInitTypeDef {
  uint32_t PeriphClockSelection;
  uint32_t RTCClockSelection;
  uint32_t AdcClockSelection;
  uint32_t UsbClockSelection;
};

// One bit each, so they combine: HSE and HSI together give 0x3.
inline constexpr uint32_t RCC_OSCILLATORTYPE_NONE = 0x0U;
inline constexpr uint32_t RCC_OSCILLATORTYPE_HSE = 0x1U;
inline constexpr uint32_t RCC_OSCILLATORTYPE_HSI = 0x2U;
inline constexpr uint32_t RCC_OSCILLATORTYPE_LSE = 0x4U;
inline constexpr uint32_t RCC_OSCILLATORTYPE_LSI = 0x8U;

inline constexpr uint32_t RCC_HSE_OFF = 0x0U;
inline constexpr uint32_t RCC_HSE_ON = RCC_CR_HSEON;
// Bypass feeds in an external clock instead of driving a crystal, but HSEON must still be set for
// that clock to be used.
inline constexpr uint32_t RCC_HSE_BYPASS = RCC_CR_HSEBYP | RCC_CR_HSEON;
inline constexpr uint32_t RCC_HSE_PREDIV_DIV1 = 0x0U;
// The divider ahead of the PLL is a single bit, so 1 and 2 are the only choices. DIV2 turns the 8
// MHz crystal into a 4 MHz PLL input.
inline constexpr uint32_t RCC_HSE_PREDIV_DIV2 = RCC_CFGR_PLLXTPRE;
inline constexpr uint32_t RCC_LSE_OFF = 0x0U;
inline constexpr uint32_t RCC_LSI_OFF = 0x0U;
inline constexpr uint32_t RCC_HSI_OFF = 0x0U;
inline constexpr uint32_t RCC_HSI_ON = RCC_CR_HSION;
// A plain trim value, not shifted to its place in RCC_CR as the on and bypass codes are.
inline constexpr uint32_t RCC_HSICALIBRATION_DEFAULT = 0x10U;

// Requests to the HAL, not register bits. NONE is distinct from OFF, so a caller can set up an
// oscillator without asking for the PLL to stop.
inline constexpr uint32_t RCC_PLL_NONE = 0x0U;
inline constexpr uint32_t RCC_PLL_OFF = 0x1U;
inline constexpr uint32_t RCC_PLL_ON = 0x2U;
// The internal oscillator reaches the PLL only halved: 8 MHz becomes 4 MHz, so even MUL16 ends at
// 64 MHz. Reaching 72 MHz takes the crystal, as 8 MHz times 9.
inline constexpr uint32_t RCC_PLLSOURCE_HSI_DIV2 = 0x0U;
inline constexpr uint32_t RCC_PLLSOURCE_HSE = RCC_CFGR_PLLSRC;
// The field holds the factor minus two: MUL2 is code 0 and MUL9 is code 7. Code that decodes the
// field has to add the two back.
inline constexpr uint32_t RCC_PLL_MUL2 = 0x0U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL3 = 0x1U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL4 = 0x2U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL5 = 0x3U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL6 = 0x4U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL7 = 0x5U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL8 = 0x6U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL9 = 0x7U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL10 = 0x8U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL11 = 0x9U << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL12 = 0xAU << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL13 = 0xBU << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL14 = 0xCU << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL15 = 0xDU << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_PLL_MUL16 = 0xEU << RCC_CFGR_PLLMULL_Pos;

inline constexpr uint32_t RCC_CLOCKTYPE_SYSCLK = 0x1U;
inline constexpr uint32_t RCC_CLOCKTYPE_HCLK = 0x2U;
inline constexpr uint32_t RCC_CLOCKTYPE_PCLK1 = 0x4U;
inline constexpr uint32_t RCC_CLOCKTYPE_PCLK2 = 0x8U;

inline constexpr uint32_t RCC_SYSCLKSOURCE_HSI = 0x0U;
inline constexpr uint32_t RCC_SYSCLKSOURCE_HSE = 0x1U;
inline constexpr uint32_t RCC_SYSCLKSOURCE_PLLCLK = 0x2U;
// The same codes as the sources above, moved to the field where the hardware reports the clock in
// use. A switch is complete only when this field matches the request: after asking for the PLL
// (0x2), wait for 0x2 << RCC_CFGR_SWS_Pos.
inline constexpr uint32_t RCC_SYSCLKSOURCE_STATUS_HSI = 0x0U << RCC_CFGR_SWS_Pos;
inline constexpr uint32_t RCC_SYSCLKSOURCE_STATUS_HSE = 0x1U << RCC_CFGR_SWS_Pos;
inline constexpr uint32_t RCC_SYSCLKSOURCE_STATUS_PLLCLK = 0x2U << RCC_CFGR_SWS_Pos;

// AHB divider codes (the HPRE field).
inline constexpr uint32_t RCC_SYSCLK_DIV1 = 0x0U << RCC_CFGR_HPRE_Pos;
// Codes below 0x8 mean no division. From 0x8 on, each step doubles the divider, except that 0xB
// (16) is followed by 0xC (64): there is no divide by 32, so the divider can't be computed from
// the code by one plain shift.
inline constexpr uint32_t RCC_SYSCLK_DIV2 = 0x8U << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV4 = 0x9U << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV8 = 0xAU << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV16 = 0xBU << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV64 = 0xCU << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV128 = 0xDU << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV256 = 0xEU << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_SYSCLK_DIV512 = 0xFU << RCC_CFGR_HPRE_Pos;

// APB divider codes, in the position of the APB1 field (PPRE1); APB2 uses them shifted by 3.
inline constexpr uint32_t RCC_HCLK_DIV1 = 0x0U << RCC_CFGR_PPRE1_Pos;
// Codes 4 to 7 divide by 2 to the power of (code - 3), so code 6 gives 8. With HCLK at 72 MHz,
// APB1 needs at least DIV2 to stay within its 36 MHz limit.
inline constexpr uint32_t RCC_HCLK_DIV2 = 0x4U << RCC_CFGR_PPRE1_Pos;
inline constexpr uint32_t RCC_HCLK_DIV4 = 0x5U << RCC_CFGR_PPRE1_Pos;
inline constexpr uint32_t RCC_HCLK_DIV8 = 0x6U << RCC_CFGR_PPRE1_Pos;
inline constexpr uint32_t RCC_HCLK_DIV16 = 0x7U << RCC_CFGR_PPRE1_Pos;

inline constexpr uint32_t RCC_PERIPHCLK_RTC = 0x1U;
inline constexpr uint32_t RCC_PERIPHCLK_ADC = 0x2U;
inline constexpr uint32_t RCC_PERIPHCLK_USB = 0x10U;
// The divider is 2 * (code + 1), so code 2 gives 6. At a PCLK2 of 72 MHz, DIV6 yields 12 MHz,
// within the ADC's 14 MHz limit, while DIV4 would yield 18 MHz.
inline constexpr uint32_t RCC_ADCPCLK2_DIV2 = 0x0U << RCC_CFGR_ADCPRE_Pos;
inline constexpr uint32_t RCC_ADCPCLK2_DIV4 = 0x1U << RCC_CFGR_ADCPRE_Pos;
inline constexpr uint32_t RCC_ADCPCLK2_DIV6 = 0x2U << RCC_CFGR_ADCPRE_Pos;
inline constexpr uint32_t RCC_ADCPCLK2_DIV8 = 0x3U << RCC_CFGR_ADCPRE_Pos;

// Oscillator frequencies the clock computations assume: the board's crystal and
// the internal RC oscillator at its factory trim.
inline constexpr uint32_t HSE_VALUE = 8000000U;
inline constexpr uint32_t HSI_VALUE = 8000000U;

// Time-outs of the oscillator and clock-switch ready waits, in ms.
inline constexpr uint32_t HSE_STARTUP_TIMEOUT = 100U;
inline constexpr uint32_t HSI_TIMEOUT_VALUE = 2U;
inline constexpr uint32_t PLL_TIMEOUT_VALUE = 2U;
inline constexpr uint32_t CLOCKSWITCH_TIMEOUT_VALUE = 5000U;

extern "C" {
// Core clock in Hz as the firmware last computed it (CMSIS); HCLK for the HAL.
extern uint32_t SystemCoreClock;
// In CMSIS these tables hold right-shift counts, indexed by the raw HPRE or PPRE code. HPRE code
// 0x9 maps to 2, and 72 MHz >> 2 is 18 MHz.
extern const uint8_t AHBPrescTable[16];
extern const uint8_t APBPrescTable[8];
void SystemCoreClockUpdate(void);

HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct);
// FLatency must suit the new HCLK: the flash needs two wait states at 72 MHz, and with too few the
// core fetches wrong instructions.
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency);
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit);
uint32_t HAL_RCC_GetSysClockFreq(void);
uint32_t HAL_RCC_GetHCLKFreq(void);
// Not the clock of TIM2 to TIM4 when APB1 is divided: those timers then get twice PCLK1. With HCLK
// at 72 MHz and DIV2, PCLK1 is 36 MHz but the timers count at 72 MHz.
uint32_t HAL_RCC_GetPCLK1Freq(void);
uint32_t HAL_RCC_GetPCLK2Freq(void);
// Both arguments are outputs, filled from the current settings.
void HAL_RCC_GetClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t* pFLatency);
}

// Peripheral clock enables: set the bit, then read it back so that the clock is
// running before the next access (the manual asks for that delay after enabling).
inline void halRccEnableClock(PlatformRegister& enableRegister, uint32_t bit) {
  SET_BIT(enableRegister, bit);
  platformDummyRead(enableRegister);
}

// This clock must be on before halAfioRemap or halAfioSetDebugPort touches AFIO->MAPR.
#define __HAL_RCC_AFIO_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_AFIOEN)
#define __HAL_RCC_GPIOA_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_IOPAEN)
#define __HAL_RCC_GPIOB_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_IOPBEN)
#define __HAL_RCC_GPIOC_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_IOPCEN)
#define __HAL_RCC_GPIOD_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_IOPDEN)
#define __HAL_RCC_ADC1_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_ADC1EN)
#define __HAL_RCC_TIM1_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_TIM1EN)
#define __HAL_RCC_SPI1_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_SPI1EN)
#define __HAL_RCC_USART1_CLK_ENABLE() halRccEnableClock(RCC->APB2ENR, RCC_APB2ENR_USART1EN)
// From here on the peripherals hang on APB1, so their bits belong to APB1ENR; the same bit
// position in APB2ENR gates something else.
#define __HAL_RCC_TIM2_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_TIM2EN)
#define __HAL_RCC_TIM3_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_TIM3EN)
#define __HAL_RCC_TIM4_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_TIM4EN)
#define __HAL_RCC_SPI2_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_SPI2EN)
#define __HAL_RCC_USART2_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_USART2EN)
#define __HAL_RCC_USART3_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_USART3EN)
#define __HAL_RCC_PWR_CLK_ENABLE() halRccEnableClock(RCC->APB1ENR, RCC_APB1ENR_PWREN)
// The disables need no read-back, as no access to the peripheral should follow. Enables are not
// counted: one disable stops the clock for every user of that block, which matters for a shared
// GPIO port.
#define __HAL_RCC_AFIO_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_AFIOEN)
#define __HAL_RCC_GPIOA_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_IOPAEN)
#define __HAL_RCC_GPIOB_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_IOPBEN)
#define __HAL_RCC_GPIOC_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_IOPCEN)
#define __HAL_RCC_GPIOD_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_IOPDEN)
#define __HAL_RCC_ADC1_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_ADC1EN)
#define __HAL_RCC_TIM1_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_TIM1EN)
#define __HAL_RCC_SPI1_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_SPI1EN)
#define __HAL_RCC_USART1_CLK_DISABLE() CLEAR_BIT(RCC->APB2ENR, RCC_APB2ENR_USART1EN)
#define __HAL_RCC_TIM2_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_TIM2EN)
#define __HAL_RCC_TIM3_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_TIM3EN)
#define __HAL_RCC_TIM4_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_TIM4EN)
#define __HAL_RCC_SPI2_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_SPI2EN)
#define __HAL_RCC_USART2_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_USART2EN)
#define __HAL_RCC_USART3_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_USART3EN)
#define __HAL_RCC_PWR_CLK_DISABLE() CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN)
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
