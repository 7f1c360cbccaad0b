// STM32F103xB device description: interrupt numbers, the register blocks the
// firmware and the platform touch, and their bit fields, as laid out in the
// reference manual (RM0008). The storage type of a register word and the
// address of each block come from the backend (chip or virtual chip).
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include <cstddef>
#include <cstdint>

#include "cortex_m3.h"
#include "platform_register.h"

// Exception and interrupt numbers of the vector table (negative: core exceptions).
enum IRQn_Type : int8_t {
  // Adding 16 gives the entry in the vector table: SysTick at -1 is entry 15, byte offset 0x3C,
  // and WWDG at 0 is entry 16, byte offset 0x40.
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  MemoryManagement_IRQn = -12,
  BusFault_IRQn = -11,
  UsageFault_IRQn = -10,
  SVCall_IRQn = -5,
  DebugMonitor_IRQn = -4,
  PendSV_IRQn = -2,
  SysTick_IRQn = -1,
  // From here on the number is also a bit position in the NVIC arrays: USART1 at 37 is bit 5 of
  // ISER[1], since 37 / 32 = 1 and 37 % 32 = 5.
  WWDG_IRQn = 0,
  PVD_IRQn = 1,
  TAMPER_IRQn = 2,
  RTC_IRQn = 3,
  FLASH_IRQn = 4,
  RCC_IRQn = 5,
  EXTI0_IRQn = 6,
  EXTI1_IRQn = 7,
  EXTI2_IRQn = 8,
  EXTI3_IRQn = 9,
  EXTI4_IRQn = 10,
  DMA1_Channel1_IRQn = 11,
  DMA1_Channel2_IRQn = 12,
  DMA1_Channel3_IRQn = 13,
  DMA1_Channel4_IRQn = 14,
  DMA1_Channel5_IRQn = 15,
  DMA1_Channel6_IRQn = 16,
  DMA1_Channel7_IRQn = 17,
  ADC1_2_IRQn = 18,
  USB_HP_CAN1_TX_IRQn = 19,
  USB_LP_CAN1_RX0_IRQn = 20,
  CAN1_RX1_IRQn = 21,
  CAN1_SCE_IRQn = 22,
  EXTI9_5_IRQn = 23,
  TIM1_BRK_IRQn = 24,
  TIM1_UP_IRQn = 25,
  TIM1_TRG_COM_IRQn = 26,
  TIM1_CC_IRQn = 27,
  TIM2_IRQn = 28,
  TIM3_IRQn = 29,
  TIM4_IRQn = 30,
  I2C1_EV_IRQn = 31,
  I2C1_ER_IRQn = 32,
  I2C2_EV_IRQn = 33,
  I2C2_ER_IRQn = 34,
  SPI1_IRQn = 35,
  SPI2_IRQn = 36,
  USART1_IRQn = 37,
  USART2_IRQn = 38,
  USART3_IRQn = 39,
  EXTI15_10_IRQn = 40,
  RTC_Alarm_IRQn = 41,
  USBWakeUp_IRQn = 42,
};

// One more than the highest number above, 42, because numbering starts at 0; it has to grow if an
// interrupt is appended.
inline constexpr int kExternalInterruptCount = 43;

// Member order is the hardware map here and in the blocks below: each word adds 4 to the offset,
// so APB2ENR, the seventh, lies at 0x18. Reordering or dropping a member moves all those after it.
struct RCC_TypeDef {
  PlatformRegister CR;
  PlatformRegister CFGR;
  PlatformRegister CIR;
  PlatformRegister APB2RSTR;
  PlatformRegister APB1RSTR;
  PlatformRegister AHBENR;
  PlatformRegister APB2ENR;
  PlatformRegister APB1ENR;
  PlatformRegister BDCR;
  PlatformRegister CSR;
};

struct FLASH_TypeDef {
  PlatformRegister ACR;
  PlatformRegister KEYR;
  PlatformRegister OPTKEYR;
  PlatformRegister SR;
  PlatformRegister CR;
  PlatformRegister AR;
  // Fills the hole at 0x18 so that OBR lands on 0x1C.
  PlatformRegister RESERVED;
  PlatformRegister OBR;
  PlatformRegister WRPR;
};

// CRL configures pins 0 to 7 and CRH pins 8 to 15, four bits per pin: pin 13 uses CRH bits 20 to
// 23, since (13 - 8) * 4 = 20.
struct GPIO_TypeDef {
  PlatformRegister CRL;
  PlatformRegister CRH;
  PlatformRegister IDR;
  PlatformRegister ODR;
  // A 1 in the low half sets a pin and a 1 in the high half resets it, while zeros change nothing.
  // One plain write therefore updates pins without the read-modify-write that ODR needs.
  PlatformRegister BSRR;
  PlatformRegister BRR;
  PlatformRegister LCKR;
};

struct AFIO_TypeDef {
  PlatformRegister EVCR;
  PlatformRegister MAPR;
  PlatformRegister EXTICR[4];
  PlatformRegister RESERVED0;
  PlatformRegister MAPR2;
};

struct EXTI_TypeDef {
  PlatformRegister IMR;
  PlatformRegister EMR;
  PlatformRegister RTSR;
  PlatformRegister FTSR;
  PlatformRegister SWIER;
  // Pending bits are cleared by writing 1. Assign only the wanted bit: SET_BIT would write back
  // the other pending bits as well and lose those events.
  PlatformRegister PR;
};

// One layout serves TIM1 and the general-purpose timers TIM2 to TIM4; RCR and BDTR have a function
// only in TIM1.
struct TIM_TypeDef {
  PlatformRegister CR1;
  PlatformRegister CR2;
  PlatformRegister SMCR;
  PlatformRegister DIER;
  // Flags here are cleared by writing 0, and writing 1 leaves them alone, the opposite of EXTI PR.
  PlatformRegister SR;
  PlatformRegister EGR;
  PlatformRegister CCMR1;
  PlatformRegister CCMR2;
  PlatformRegister CCER;
  PlatformRegister CNT;
  // The counter clock is divided by PSC + 1 and the up-counting period is ARR + 1 counts: 72 MHz
  // with PSC 71 and ARR 999 gives 1 MHz counting and 1 kHz updates.
  PlatformRegister PSC;
  PlatformRegister ARR;
  PlatformRegister RCR;
  PlatformRegister CCR1;
  PlatformRegister CCR2;
  PlatformRegister CCR3;
  PlatformRegister CCR4;
  PlatformRegister BDTR;
  PlatformRegister DCR;
  PlatformRegister DMAR;
};

struct SPI_TypeDef {
  PlatformRegister CR1;
  PlatformRegister CR2;
  PlatformRegister SR;
  PlatformRegister DR;
  PlatformRegister CRCPR;
  PlatformRegister RXCRCR;
  PlatformRegister TXCRCR;
  PlatformRegister I2SCFGR;
  PlatformRegister I2SPR;
};

struct ADC_TypeDef {
  PlatformRegister SR;
  PlatformRegister CR1;
  PlatformRegister CR2;
  // SMPR1 holds the sample times of channels 10 to 17 and SMPR2 those of channels 0 to 9, three
  // bits each: channel 16 uses SMPR1 bits 18 to 20.
  PlatformRegister SMPR1;
  PlatformRegister SMPR2;
  PlatformRegister JOFR1;
  PlatformRegister JOFR2;
  PlatformRegister JOFR3;
  PlatformRegister JOFR4;
  PlatformRegister HTR;
  PlatformRegister LTR;
  // The sequence runs backwards through these words: SQR3 holds ranks 1 to 6, SQR2 ranks 7 to 12,
  // and SQR1 ranks 13 to 16 plus the sequence length minus one.
  PlatformRegister SQR1;
  PlatformRegister SQR2;
  PlatformRegister SQR3;
  PlatformRegister JSQR;
  PlatformRegister JDR1;
  PlatformRegister JDR2;
  PlatformRegister JDR3;
  PlatformRegister JDR4;
  PlatformRegister DR;
};

struct USART_TypeDef {
  PlatformRegister SR;
  PlatformRegister DR;
  // The divisor counts sixteenths, so the word equals the peripheral clock over the baud rate: 72
  // MHz / 115200 = 625, or 0x271.
  PlatformRegister BRR;
  PlatformRegister CR1;
  PlatformRegister CR2;
  PlatformRegister CR3;
  PlatformRegister GTPR;
};

// The offsets below hold only for a four-byte register type, so a backend whose type carries extra
// data fails to build here.
static_assert(sizeof(PlatformRegister) == 4, "a register is one 32-bit word");
// Checking a block's last member catches a word missing or added anywhere before it.
static_assert(offsetof(RCC_TypeDef, APB2ENR) == 0x18 && offsetof(RCC_TypeDef, CSR) == 0x24);
static_assert(offsetof(FLASH_TypeDef, ACR) == 0x00 && offsetof(FLASH_TypeDef, WRPR) == 0x20);
static_assert(offsetof(GPIO_TypeDef, ODR) == 0x0C && offsetof(GPIO_TypeDef, LCKR) == 0x18);
static_assert(offsetof(AFIO_TypeDef, MAPR) == 0x04 && offsetof(AFIO_TypeDef, MAPR2) == 0x1C);
static_assert(offsetof(EXTI_TypeDef, PR) == 0x14);
static_assert(offsetof(TIM_TypeDef, CNT) == 0x24 && offsetof(TIM_TypeDef, PSC) == 0x28);
static_assert(offsetof(TIM_TypeDef, ARR) == 0x2C && offsetof(TIM_TypeDef, DMAR) == 0x4C);
static_assert(offsetof(SPI_TypeDef, DR) == 0x0C && offsetof(SPI_TypeDef, I2SPR) == 0x20);
static_assert(offsetof(ADC_TypeDef, SQR3) == 0x34 && offsetof(ADC_TypeDef, DR) == 0x4C);
static_assert(offsetof(USART_TypeDef, CR1) == 0x0C && offsetof(USART_TypeDef, GTPR) == 0x18);

// Peripheral addresses on the chip.
inline constexpr uintptr_t PERIPH_BASE = 0x40000000U;
// The bus decides both the clock source and the enable register: blocks at APB1 addresses run from
// PCLK1, at most 36 MHz, and are switched on in APB1ENR.
inline constexpr uintptr_t APB1PERIPH_BASE = PERIPH_BASE;
inline constexpr uintptr_t APB2PERIPH_BASE = PERIPH_BASE + 0x00010000U;
inline constexpr uintptr_t AHBPERIPH_BASE = PERIPH_BASE + 0x00020000U;
inline constexpr uintptr_t TIM2_BASE = APB1PERIPH_BASE + 0x0000U;
inline constexpr uintptr_t TIM3_BASE = APB1PERIPH_BASE + 0x0400U;
inline constexpr uintptr_t TIM4_BASE = APB1PERIPH_BASE + 0x0800U;
inline constexpr uintptr_t SPI2_BASE = APB1PERIPH_BASE + 0x3800U;
inline constexpr uintptr_t USART2_BASE = APB1PERIPH_BASE + 0x4400U;
inline constexpr uintptr_t USART3_BASE = APB1PERIPH_BASE + 0x4800U;
inline constexpr uintptr_t AFIO_BASE = APB2PERIPH_BASE + 0x0000U;
inline constexpr uintptr_t EXTI_BASE = APB2PERIPH_BASE + 0x0400U;
inline constexpr uintptr_t GPIOA_BASE = APB2PERIPH_BASE + 0x0800U;
inline constexpr uintptr_t GPIOB_BASE = APB2PERIPH_BASE + 0x0C00U;
inline constexpr uintptr_t GPIOC_BASE = APB2PERIPH_BASE + 0x1000U;
inline constexpr uintptr_t GPIOD_BASE = APB2PERIPH_BASE + 0x1400U;
inline constexpr uintptr_t ADC1_BASE = APB2PERIPH_BASE + 0x2400U;
inline constexpr uintptr_t TIM1_BASE = APB2PERIPH_BASE + 0x2C00U;
inline constexpr uintptr_t SPI1_BASE = APB2PERIPH_BASE + 0x3000U;
inline constexpr uintptr_t USART1_BASE = APB2PERIPH_BASE + 0x3800U;
inline constexpr uintptr_t RCC_BASE = AHBPERIPH_BASE + 0x1000U;
// Registers of the flash interface, not the flash memory, which is mapped at 0x08000000.
inline constexpr uintptr_t FLASH_R_BASE = AHBPERIPH_BASE + 0x2000U;

// The instance macros (RCC, GPIOA, TIM1, ...) point at the backend's blocks.
#include "platform_instances.h"

// RCC_CR
inline constexpr uint32_t RCC_CR_HSION = 1U << 0;
inline constexpr uint32_t RCC_CR_HSIRDY = 1U << 1;
inline constexpr uint32_t RCC_CR_HSITRIM_Pos = 3U;
inline constexpr uint32_t RCC_CR_HSITRIM = 0x1FU << RCC_CR_HSITRIM_Pos;
inline constexpr uint32_t RCC_CR_HSICAL = 0xFFU << 8;
inline constexpr uint32_t RCC_CR_HSEON = 1U << 16;
inline constexpr uint32_t RCC_CR_HSERDY = 1U << 17;
inline constexpr uint32_t RCC_CR_HSEBYP = 1U << 18;
inline constexpr uint32_t RCC_CR_CSSON = 1U << 19;
// The PLL source and multiplier can be changed only while this bit is off; after setting it, wait
// for PLLRDY before selecting the PLL.
inline constexpr uint32_t RCC_CR_PLLON = 1U << 24;
inline constexpr uint32_t RCC_CR_PLLRDY = 1U << 25;

// RCC_CFGR
inline constexpr uint32_t RCC_CFGR_SW_Pos = 0U;
// SW requests a system clock and SWS reports the one in use. After writing code 2 for the PLL, the
// switch is complete when the SWS field reads 0x2 << 2 = 0x8.
inline constexpr uint32_t RCC_CFGR_SW = 0x3U << RCC_CFGR_SW_Pos;
inline constexpr uint32_t RCC_CFGR_SWS_Pos = 2U;
inline constexpr uint32_t RCC_CFGR_SWS = 0x3U << RCC_CFGR_SWS_Pos;
inline constexpr uint32_t RCC_CFGR_HPRE_Pos = 4U;
// Codes below 8 leave the clock undivided; 8 divides by 2. There is no divide by 32: code 0xB
// gives 16 and 0xC gives 64.
inline constexpr uint32_t RCC_CFGR_HPRE = 0xFU << RCC_CFGR_HPRE_Pos;
inline constexpr uint32_t RCC_CFGR_PPRE1_Pos = 8U;
// Codes below 4 do not divide; 4 gives 2 and 7 gives 16. Timers on a divided bus run at twice its
// clock: 72 MHz with code 4 gives PCLK1 36 MHz but a TIM2 clock of 72 MHz.
inline constexpr uint32_t RCC_CFGR_PPRE1 = 0x7U << RCC_CFGR_PPRE1_Pos;
inline constexpr uint32_t RCC_CFGR_PPRE2_Pos = 11U;
inline constexpr uint32_t RCC_CFGR_PPRE2 = 0x7U << RCC_CFGR_PPRE2_Pos;
inline constexpr uint32_t RCC_CFGR_ADCPRE_Pos = 14U;
// Divides PCLK2 by 2, 4, 6 or 8. The ADC clock must not exceed 14 MHz, so 72 MHz needs code 2: 72
// / 6 = 12 MHz.
inline constexpr uint32_t RCC_CFGR_ADCPRE = 0x3U << RCC_CFGR_ADCPRE_Pos;
// Clear, the PLL input is the internal oscillator halved, 4 MHz; set, it is the external one,
// halved in turn if PLLXTPRE is set.
inline constexpr uint32_t RCC_CFGR_PLLSRC = 1U << 16;
inline constexpr uint32_t RCC_CFGR_PLLXTPRE = 1U << 17;
inline constexpr uint32_t RCC_CFGR_PLLMULL_Pos = 18U;
// The factor is the code plus 2, up to 16: code 7 multiplies by 9 and turns 8 MHz into 72 MHz.
inline constexpr uint32_t RCC_CFGR_PLLMULL = 0xFU << RCC_CFGR_PLLMULL_Pos;
inline constexpr uint32_t RCC_CFGR_USBPRE = 1U << 22;

// RCC_AHBENR, RCC_APB2ENR, RCC_APB1ENR
inline constexpr uint32_t RCC_AHBENR_DMA1EN = 1U << 0;
inline constexpr uint32_t RCC_AHBENR_SRAMEN = 1U << 2;
inline constexpr uint32_t RCC_AHBENR_FLITFEN = 1U << 4;
// A block's clock has to be on before its registers are written, or the writes have no effect;
// AFIOEN thus comes before MAPR and EXTICR.
inline constexpr uint32_t RCC_APB2ENR_AFIOEN = 1U << 0;
inline constexpr uint32_t RCC_APB2ENR_IOPAEN = 1U << 2;
inline constexpr uint32_t RCC_APB2ENR_IOPBEN = 1U << 3;
inline constexpr uint32_t RCC_APB2ENR_IOPCEN = 1U << 4;
inline constexpr uint32_t RCC_APB2ENR_IOPDEN = 1U << 5;
inline constexpr uint32_t RCC_APB2ENR_ADC1EN = 1U << 9;
inline constexpr uint32_t RCC_APB2ENR_TIM1EN = 1U << 11;
inline constexpr uint32_t RCC_APB2ENR_SPI1EN = 1U << 12;
inline constexpr uint32_t RCC_APB2ENR_USART1EN = 1U << 14;
inline constexpr uint32_t RCC_APB1ENR_TIM2EN = 1U << 0;
inline constexpr uint32_t RCC_APB1ENR_TIM3EN = 1U << 1;
inline constexpr uint32_t RCC_APB1ENR_TIM4EN = 1U << 2;
inline constexpr uint32_t RCC_APB1ENR_SPI2EN = 1U << 14;
inline constexpr uint32_t RCC_APB1ENR_USART2EN = 1U << 17;
inline constexpr uint32_t RCC_APB1ENR_USART3EN = 1U << 18;
inline constexpr uint32_t RCC_APB1ENR_PWREN = 1U << 28;

// FLASH_ACR
inline constexpr uint32_t FLASH_ACR_LATENCY = 0x7U;
inline constexpr uint32_t FLASH_ACR_HLFCYA = 1U << 3;
inline constexpr uint32_t FLASH_ACR_PRFTBE = 1U << 4;
inline constexpr uint32_t FLASH_ACR_PRFTBS = 1U << 5;

// AFIO_MAPR
inline constexpr uint32_t AFIO_MAPR_SPI1_REMAP = 1U << 0;
inline constexpr uint32_t AFIO_MAPR_USART1_REMAP = 1U << 2;
inline constexpr uint32_t AFIO_MAPR_TIM2_REMAP_Pos = 8U;
inline constexpr uint32_t AFIO_MAPR_TIM2_REMAP = 0x3U << AFIO_MAPR_TIM2_REMAP_Pos;
inline constexpr uint32_t AFIO_MAPR_TIM2_REMAP_PARTIALREMAP1 = 0x1U << AFIO_MAPR_TIM2_REMAP_Pos;
inline constexpr uint32_t AFIO_MAPR_TIM2_REMAP_PARTIALREMAP2 = 0x2U << AFIO_MAPR_TIM2_REMAP_Pos;
inline constexpr uint32_t AFIO_MAPR_TIM2_REMAP_FULLREMAP = 0x3U << AFIO_MAPR_TIM2_REMAP_Pos;
inline constexpr uint32_t AFIO_MAPR_TIM4_REMAP = 1U << 12;
inline constexpr uint32_t AFIO_MAPR_SWJ_CFG_Pos = 24U;
// These bits are write-only and read back undefined, so a read-modify-write of MAPR for another
// remap must also supply the wanted debug-port code.
inline constexpr uint32_t AFIO_MAPR_SWJ_CFG = 0x7U << AFIO_MAPR_SWJ_CFG_Pos;
inline constexpr uint32_t AFIO_MAPR_SWJ_CFG_RESET = 0x0U << AFIO_MAPR_SWJ_CFG_Pos;
inline constexpr uint32_t AFIO_MAPR_SWJ_CFG_NOJNTRST = 0x1U << AFIO_MAPR_SWJ_CFG_Pos;
// Keeps serial-wire debugging and frees PA15, PB3 and PB4; the DISABLE code also releases PA13 and
// PA14, which cuts off the debugger.
inline constexpr uint32_t AFIO_MAPR_SWJ_CFG_JTAGDISABLE = 0x2U << AFIO_MAPR_SWJ_CFG_Pos;
inline constexpr uint32_t AFIO_MAPR_SWJ_CFG_DISABLE = 0x4U << AFIO_MAPR_SWJ_CFG_Pos;

// TIMx
inline constexpr uint32_t TIM_CR1_CEN = 1U << 0;
inline constexpr uint32_t TIM_CR1_UDIS = 1U << 1;
// When set, only counter overflow or underflow raises UIF, so a software update through UG can
// load registers without raising an interrupt.
inline constexpr uint32_t TIM_CR1_URS = 1U << 2;
inline constexpr uint32_t TIM_CR1_OPM = 1U << 3;
inline constexpr uint32_t TIM_CR1_DIR = 1U << 4;
inline constexpr uint32_t TIM_CR1_CMS = 0x3U << 5;
inline constexpr uint32_t TIM_CR1_ARPE = 1U << 7;
inline constexpr uint32_t TIM_CR1_CKD = 0x3U << 8;
inline constexpr uint32_t TIM_CR2_MMS = 0x7U << 4;
inline constexpr uint32_t TIM_SMCR_SMS = 0x7U << 0;
inline constexpr uint32_t TIM_SMCR_TS = 0x7U << 4;
inline constexpr uint32_t TIM_SMCR_MSM = 1U << 7;
inline constexpr uint32_t TIM_SMCR_ECE = 1U << 14;
inline constexpr uint32_t TIM_DIER_UIE = 1U << 0;
inline constexpr uint32_t TIM_SR_UIF = 1U << 0;
// Forces an update: the buffered prescaler is loaded at once and the counter restarts. Without it
// a new PSC waits for the next overflow.
inline constexpr uint32_t TIM_EGR_UG = 1U << 0;
// Zero makes channel 1 an output, other codes an input. It can be written only while CC1E is off.
inline constexpr uint32_t TIM_CCMR1_CC1S = 0x3U << 0;
inline constexpr uint32_t TIM_CCMR1_OC1FE = 1U << 2;
inline constexpr uint32_t TIM_CCMR1_OC1PE = 1U << 3;
inline constexpr uint32_t TIM_CCMR1_OC1M_Pos = 4U;
inline constexpr uint32_t TIM_CCMR1_OC1M = 0x7U << TIM_CCMR1_OC1M_Pos;
// Input-mode view of bits 2 and 3, the same bits as OC1FE and OC1PE; CC1S decides which meaning
// applies.
inline constexpr uint32_t TIM_CCMR1_IC1PSC = 0x3U << 2;
inline constexpr uint32_t TIM_CCMR1_IC1F = 0xFU << 4;
inline constexpr uint32_t TIM_CCMR1_CC2S = 0x3U << 8;
inline constexpr uint32_t TIM_CCMR1_IC2PSC = 0x3U << 10;
inline constexpr uint32_t TIM_CCMR1_IC2F = 0xFU << 12;
inline constexpr uint32_t TIM_CCER_CC1E = 1U << 0;
inline constexpr uint32_t TIM_CCER_CC1P = 1U << 1;
inline constexpr uint32_t TIM_CCER_CC2E = 1U << 4;
inline constexpr uint32_t TIM_CCER_CC2P = 1U << 5;
// TIM1 drives its output pins only while this is set, even if the channel is enabled in CCER.
inline constexpr uint32_t TIM_BDTR_MOE = 1U << 15;

// SPIx
inline constexpr uint32_t SPI_CR1_CPHA = 1U << 0;
inline constexpr uint32_t SPI_CR1_CPOL = 1U << 1;
inline constexpr uint32_t SPI_CR1_MSTR = 1U << 2;
inline constexpr uint32_t SPI_CR1_BR_Pos = 3U;
// Divides the bus clock by 2 to the power code + 1: code 3 gives 16, so 72 MHz becomes 4.5 MHz.
inline constexpr uint32_t SPI_CR1_BR = 0x7U << SPI_CR1_BR_Pos;
inline constexpr uint32_t SPI_CR1_SPE = 1U << 6;
inline constexpr uint32_t SPI_CR1_LSBFIRST = 1U << 7;
// With SSM set, this bit replaces the NSS pin. A master has to keep it at 1, or a mode fault
// clears MSTR and SPE.
inline constexpr uint32_t SPI_CR1_SSI = 1U << 8;
inline constexpr uint32_t SPI_CR1_SSM = 1U << 9;
inline constexpr uint32_t SPI_CR1_RXONLY = 1U << 10;
inline constexpr uint32_t SPI_CR1_DFF = 1U << 11;
inline constexpr uint32_t SPI_CR1_CRCEN = 1U << 13;
inline constexpr uint32_t SPI_CR1_BIDIOE = 1U << 14;
inline constexpr uint32_t SPI_CR1_BIDIMODE = 1U << 15;
inline constexpr uint32_t SPI_CR2_SSOE = 1U << 2;
inline constexpr uint32_t SPI_CR2_ERRIE = 1U << 5;
inline constexpr uint32_t SPI_CR2_RXNEIE = 1U << 6;
inline constexpr uint32_t SPI_CR2_TXEIE = 1U << 7;
inline constexpr uint32_t SPI_SR_RXNE = 1U << 0;
// Set when the transmit buffer is empty, while a frame may still be shifting out; check BSY too
// before releasing chip select or stopping the SPI.
inline constexpr uint32_t SPI_SR_TXE = 1U << 1;
inline constexpr uint32_t SPI_SR_MODF = 1U << 5;
inline constexpr uint32_t SPI_SR_OVR = 1U << 6;
inline constexpr uint32_t SPI_SR_BSY = 1U << 7;

// ADC
inline constexpr uint32_t ADC_SR_EOC = 1U << 1;
inline constexpr uint32_t ADC_SR_STRT = 1U << 4;
inline constexpr uint32_t ADC_CR1_SCAN = 1U << 8;
inline constexpr uint32_t ADC_CR1_DISCEN = 1U << 11;
// The first write of 1 powers the converter up; writing 1 again with no other bit changed starts a
// conversion.
inline constexpr uint32_t ADC_CR2_ADON = 1U << 0;
inline constexpr uint32_t ADC_CR2_CONT = 1U << 1;
inline constexpr uint32_t ADC_CR2_CAL = 1U << 2;
inline constexpr uint32_t ADC_CR2_RSTCAL = 1U << 3;
inline constexpr uint32_t ADC_CR2_ALIGN = 1U << 11;
inline constexpr uint32_t ADC_CR2_EXTSEL = 0x7U << 17;
// Needed for software starts too, because SWSTART is itself one of the EXTSEL trigger sources.
inline constexpr uint32_t ADC_CR2_EXTTRIG = 1U << 20;
inline constexpr uint32_t ADC_CR2_SWSTART = 1U << 22;

// USART
inline constexpr uint32_t USART_SR_TXE = 1U << 7;
// Set once the last frame has left the shift register, whereas TXE only says that DR can take
// another byte.
inline constexpr uint32_t USART_SR_TC = 1U << 6;
inline constexpr uint32_t USART_CR1_RE = 1U << 2;
inline constexpr uint32_t USART_CR1_TE = 1U << 3;
inline constexpr uint32_t USART_CR1_PS = 1U << 9;
inline constexpr uint32_t USART_CR1_PCE = 1U << 10;
// Selects nine-bit frames. Parity takes the top bit of the frame, so eight data bits plus parity
// need both M and PCE.
inline constexpr uint32_t USART_CR1_M = 1U << 12;
inline constexpr uint32_t USART_CR1_UE = 1U << 13;
inline constexpr uint32_t USART_CR2_STOP = 0x3U << 12;
inline constexpr uint32_t USART_CR3_RTSE = 1U << 8;
inline constexpr uint32_t USART_CR3_CTSE = 1U << 9;

// Register helpers in the manual's style, written without compound assignment
// so that they work on volatile words without deprecation warnings.
#define SET_BIT(REG, BIT) ((REG) = (REG) | (BIT))
// Reads and writes REG separately, so a change made by an interrupt in between is lost; REG is
// also expanded twice and must have no side effects.
#define CLEAR_BIT(REG, BIT) ((REG) = (REG) & ~(BIT))
#define READ_BIT(REG, BIT) ((REG) & (BIT))
#define WRITE_REG(REG, VAL) ((REG) = (VAL))
#define READ_REG(REG) ((REG))
// Replaces a field in a single write, so no intermediate zero reaches the hardware. SETMASK must
// already be shifted: PLLMULL code 7 is 7 << 18 = 0x1C0000.
#define MODIFY_REG(REG, CLEARMASK, SETMASK) WRITE_REG((REG), ((READ_REG(REG) & (~(CLEARMASK))) | (SETMASK)))
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
