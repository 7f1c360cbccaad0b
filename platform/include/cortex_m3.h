// Cortex-M3 core peripherals used by the platform: interrupt controller (NVIC),
// system control block (SCB) and the SysTick timer, as the ARMv7-M manual lays
// them out. Priorities are accessed as 32-bit words holding four 8-bit fields.
#pragma once

// The vendor HAL's names and macros, kept so the firmware reads the same on both builds.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#include <cstddef>
#include <cstdint>

#include "platform_register.h"

struct NVIC_Type {
  PlatformRegister ISER[8];
  PlatformRegister RESERVED0[24];
  PlatformRegister ICER[8];
  PlatformRegister RESERVED1[24];
  PlatformRegister ISPR[8];
  PlatformRegister RESERVED2[24];
  PlatformRegister ICPR[8];
  PlatformRegister RESERVED3[24];
  PlatformRegister IABR[8];
  PlatformRegister RESERVED4[56];
  PlatformRegister IPR[60];
};

struct SCB_Type {
  PlatformRegister CPUID;
  PlatformRegister ICSR;
  PlatformRegister VTOR;
  PlatformRegister AIRCR;
  PlatformRegister SCR;
  PlatformRegister CCR;
  PlatformRegister SHPR[3];
  PlatformRegister SHCSR;
  PlatformRegister CFSR;
  PlatformRegister HFSR;
  PlatformRegister DFSR;
  PlatformRegister MMFAR;
  PlatformRegister BFAR;
  PlatformRegister AFSR;
};

struct SysTick_Type {
  PlatformRegister CTRL;
  PlatformRegister LOAD;
  PlatformRegister VAL;
  PlatformRegister CALIB;
};

static_assert(offsetof(NVIC_Type, ICER) == 0x080 && offsetof(NVIC_Type, ISPR) == 0x100);
static_assert(offsetof(NVIC_Type, ICPR) == 0x180 && offsetof(NVIC_Type, IPR) == 0x300);
static_assert(offsetof(SCB_Type, AIRCR) == 0x0C && offsetof(SCB_Type, SHPR) == 0x18);
static_assert(offsetof(SCB_Type, AFSR) == 0x3C);
static_assert(offsetof(SysTick_Type, CALIB) == 0x0C);

inline constexpr uintptr_t SCS_BASE = 0xE000E000U;
inline constexpr uintptr_t SysTick_BASE = SCS_BASE + 0x0010U;
inline constexpr uintptr_t NVIC_BASE = SCS_BASE + 0x0100U;
inline constexpr uintptr_t SCB_BASE = SCS_BASE + 0x0D00U;

// Priority bits implemented by the STM32F1: the upper four of each 8-bit field.
inline constexpr uint32_t NVIC_PRIO_BITS = 4U;

inline constexpr uint32_t SCB_ICSR_PENDSTCLR = 1U << 25;
inline constexpr uint32_t SCB_ICSR_PENDSTSET = 1U << 26;
inline constexpr uint32_t SCB_ICSR_PENDSVCLR = 1U << 27;
inline constexpr uint32_t SCB_ICSR_PENDSVSET = 1U << 28;
inline constexpr uint32_t SCB_AIRCR_VECTKEY = 0x05FAU << 16;
inline constexpr uint32_t SCB_AIRCR_VECTKEY_Msk = 0xFFFFU << 16;
inline constexpr uint32_t SCB_AIRCR_PRIGROUP_Pos = 8U;
inline constexpr uint32_t SCB_AIRCR_PRIGROUP_Msk = 0x7U << SCB_AIRCR_PRIGROUP_Pos;

inline constexpr uint32_t SysTick_CTRL_ENABLE = 1U << 0;
inline constexpr uint32_t SysTick_CTRL_TICKINT = 1U << 1;
inline constexpr uint32_t SysTick_CTRL_CLKSOURCE = 1U << 2;
inline constexpr uint32_t SysTick_CTRL_COUNTFLAG = 1U << 16;
inline constexpr uint32_t SysTick_LOAD_RELOAD_Msk = 0x00FFFFFFU;
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
