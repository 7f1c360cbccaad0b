// The emulated core's cycle model: what a straight run of Thumb code costs on the
// STM32F103's Cortex-M3, from its instructions, its loads and stores, the flash
// wait states and the prefetch buffer. Figures from the Cortex-M3 timing tables;
// data loads through a register address are charged as SRAM loads (knowing their
// region needs a hook on every load, which slows the core five-fold).
#pragma once

#include <cstdint>
#include <span>

namespace vchip::emu {

// What the cycle model needs to know of one translated block.
struct BlockShape {
  std::uint32_t instructions = 0;
  std::uint32_t extraCycles = 0;   // data phases of loads and stores, multiplies, divides
  std::uint32_t literalLoads = 0;  // PC-relative loads: data read from where the code is
  std::uint32_t bytes = 0;
  // Whether any instruction may write memory (stores, pushes, store-multiples): a
  // block without one leaves SRAM as it found it. Unknown encodings count as stores.
  bool mayStore = false;
  // Whether any instruction may lower the stack pointer (a push, a subtraction, a
  // write of SP from a register or from memory): where the stack's depth is looked at.
  bool movesStack = false;
  // Whether any instruction may write PRIMASK, BASEPRI, FAULTMASK or CONTROL (MSR,
  // CPS): a block without one leaves them as they were.
  bool writesMasks = false;
};

// Whether a Thumb instruction starting with halfword `first` takes 32 bits.
constexpr bool isWide(std::uint16_t first) { return (first >> 11U) >= 0b11101U; }

// The shape of the Thumb-2 code in `halfwords`, from its first halfword to its last.
BlockShape shapeOf(std::span<const std::uint16_t> halfwords);

namespace cycles {

inline constexpr std::uint32_t kBranchRefill = 2;    // a jump refills the pipeline: 1 + P, P = 2 here
inline constexpr std::uint32_t kFlashLineBytes = 8;  // the prefetch buffer reads 64 bits per flash access
inline constexpr std::uint32_t kDivide = 6;          // UDIV/SDIV take 2-12 cycles by their operands
inline constexpr std::uint32_t kLongMultiply = 3;    // UMULL, SMULL, UMLAL, SMLAL take 3-5
inline constexpr std::uint32_t kExceptionEntry = 12;
inline constexpr std::uint32_t kExceptionReturn = 10;
inline constexpr std::uint32_t kTailChain = 6;

}  // namespace cycles

// Cycles of one pass through a block: its instructions, or its flash lines when
// fetching them is slower, and a pipeline refill when it was jumped to. Code in
// flash pays the wait states on each line fetch, each literal load and each refill.
std::uint32_t blockCycles(const BlockShape& shape, std::uint32_t waitStates, bool inFlash, bool jumpedTo);

}  // namespace vchip::emu
