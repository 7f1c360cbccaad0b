// Pieces the core's source files share: the regions the bus serves, unicorn's
// register ids by number, and how addresses are written in diagnostics.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

#include "emu/core.h"

namespace vchip::emu {

// A window of the address space whose accesses go to the bus.
struct Core::Region {
  Core* core;
  std::uint32_t base;
  std::uint32_t bytes;
};

inline constexpr std::uint32_t kPeripheralBase = 0x40000000U;
inline constexpr std::uint32_t kPeripheralBytes = 0x24000U;  // APB1, APB2 and AHB up to the CRC unit
inline constexpr std::uint32_t kSystemBase = 0xE0000000U;
inline constexpr std::uint32_t kSystemBytes = 0x100000U;  // the private peripheral bus: NVIC, SCB, SysTick, ...
inline constexpr std::uint32_t kThumbBit = 1U;
inline constexpr std::uint32_t kXpsrThumb = 1U << 24U;
inline constexpr std::uint32_t kXpsrFlags = 0xF8000000U;  // N, Z, C, V, Q
inline constexpr std::uint32_t kXpsrIpsr = 0x1FFU;
inline constexpr std::uint32_t kStackedAlignment = 1U << 9U;  // in the stacked xPSR: the frame was padded
inline constexpr std::uint32_t kExcReturnMin = 0xFFFFFFF0U;

inline constexpr std::array<int, 16> kCoreRegisters = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                                       UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                                       UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                                       UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};

inline std::string hex(std::uint32_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << std::setw(8) << std::setfill('0') << value;
  return text.str();
}

inline bool inFlash(std::uint32_t address) {
  return address < kFlashBytes || (address >= kFlashBase && address - kFlashBase < kFlashBytes);
}

}  // namespace vchip::emu
