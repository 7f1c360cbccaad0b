#include "emu/cycle_model.h"

#include <algorithm>
#include <bit>

namespace vchip::emu {

namespace {

// Whether a 16-bit instruction writes memory: STR/STRH/STRB with a register offset,
// the immediate and SP-relative stores, PUSH and STM.
bool narrowStores(std::uint16_t hw) {
  const bool loadBit = (hw & 0x0800U) != 0U;
  if ((hw >> 12U) == 0b0101U) {
    return ((hw >> 9U) & 7U) < 3U;  // STR, STRH, STRB (register); the rest load
  }
  if ((hw >> 13U) == 0b011U || (hw >> 12U) == 0b1000U || (hw >> 12U) == 0b1001U || (hw >> 12U) == 0b1100U) {
    return !loadBit;  // STR/STRB immediate, STRH immediate, STR SP-relative, STM
  }
  return (hw >> 9U) == 0b1011010U;  // PUSH
}

// Whether a 32-bit instruction may write memory: in the load/store classes (multiple,
// dual and exclusive, single, coprocessor) the L bit, bit 4 of the first halfword,
// is clear for every store.
bool wideStores(std::uint16_t hw1) {
  const bool loadBit = (hw1 & 0x10U) != 0U;
  const std::uint16_t group = hw1 >> 9U;
  return !loadBit && (group == 0b1110100U || group == 0b1111100U || group == 0b1110110U || group == 0b1111110U);
}

constexpr std::uint32_t kSp = 13;

// Whether a 16-bit instruction may lower SP: PUSH, SUB SP, SP, #imm, and ADD or
// MOV with SP as the destination (ADD SP, SP, #imm and POP only raise it).
bool narrowLowersStack(std::uint16_t hw) {
  if ((hw >> 9U) == 0b1011010U || (hw & 0xFF80U) == 0xB080U) {
    return true;
  }
  const std::uint32_t op = (hw >> 8U) & 3U;  // of the high-register group: ADD, CMP, MOV, BX
  const std::uint32_t destination = ((hw >> 4U) & 8U) | (hw & 7U);
  return (hw & 0xFC00U) == 0x4400U && (op == 0U || op == 2U) && destination == kSp;
}

// Whether a 32-bit instruction may lower SP: a store or load multiple or dual
// that decrements SP with write-back, a single load or store that writes back a
// decremented SP, a load into SP, and data processing or MSR that writes it.
bool wideLowersStack(std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t base = hw1 & 0xFU;
  const bool writeBack = (hw1 & 0x20U) != 0U;
  const bool load = (hw1 & 0x10U) != 0U;
  if ((hw1 & 0xFE40U) == 0xE800U) {  // LDM, STM
    const bool decrements = ((hw1 >> 7U) & 3U) == 2U;
    return (writeBack && base == kSp && decrements) || (load && (hw2 & (1U << kSp)) != 0U);
  }
  if ((hw1 & 0xFE40U) == 0xE840U) {  // LDRD, STRD, exclusives, table branches
    const bool decrements = (hw1 & 0x80U) == 0U;
    return (writeBack && base == kSp && decrements) || (load && ((hw2 >> 12U) == kSp || ((hw2 >> 8U) & 0xFU) == kSp));
  }
  if ((hw1 & 0xFE00U) == 0xF800U) {  // single loads and stores
    const bool indexed = (hw1 & 0x80U) == 0U && (hw2 & 0x0800U) != 0U;
    const bool decrementsBack = indexed && (hw2 & 0x0100U) != 0U && (hw2 & 0x0200U) == 0U;
    return (load && (hw2 >> 12U) == kSp) || (decrementsBack && base == kSp);
  }
  if ((hw1 & 0xFFF0U) == 0xF380U && (hw2 & 0xD000U) == 0x8000U) {
    return true;  // MSR: MSP among the registers it may write
  }
  const bool dataProcessing = ((hw1 & 0xF800U) == 0xF000U && (hw2 & 0x8000U) == 0U) || (hw1 & 0xFE00U) == 0xEA00U ||
                              (hw1 & 0xFE00U) == 0xFA00U || (hw1 & 0xFF00U) == 0xFB00U;
  return dataProcessing && (((hw2 >> 8U) & 0xFU) == kSp || ((hw1 & 0xFF80U) == 0xFB80U && (hw2 >> 12U) == kSp));
}

// Whether an instruction may write PRIMASK, BASEPRI, FAULTMASK or CONTROL: CPS, MSR.
bool narrowWritesMasks(std::uint16_t hw) { return (hw & 0xFFE8U) == 0xB660U; }
bool wideWritesMasks(std::uint16_t hw1, std::uint16_t hw2) {
  return (hw1 & 0xFFF0U) == 0xF380U && (hw2 & 0xD000U) == 0x8000U;
}

// Extra cycles and literal loads of a 16-bit instruction.
void addNarrow(std::uint16_t hw, BlockShape& shape) {
  const auto registers = [](std::uint32_t list) { return static_cast<std::uint32_t>(std::popcount(list)); };
  if ((hw >> 11U) == 0b01001U) {  // LDR Rt, [PC, #imm]
    shape.extraCycles += 1;
    ++shape.literalLoads;
  } else if ((hw >> 12U) == 0b0101U || (hw >> 13U) == 0b011U || (hw >> 12U) == 0b1000U || (hw >> 12U) == 0b1001U) {
    shape.extraCycles += 1;  // single load or store: register offset, immediate, halfword, SP-relative
  } else if ((hw >> 9U) == 0b1011010U || (hw >> 9U) == 0b1011110U) {
    shape.extraCycles += registers(hw & 0x1FFU);  // PUSH (with LR) and POP (with PC)
  } else if ((hw >> 12U) == 0b1100U) {
    shape.extraCycles += registers(hw & 0xFFU);  // LDM, STM
  }
}

// Extra cycles and literal loads of a 32-bit instruction.
void addWide(std::uint16_t hw1, std::uint16_t hw2, BlockShape& shape) {
  const bool baseIsPc = (hw1 & 0xFU) == 0xFU;
  if ((hw1 >> 9U) == 0b1110100U) {
    if ((hw1 & 0x40U) == 0U) {
      shape.extraCycles += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint32_t>(hw2)));  // LDM.W, STM.W
    } else {
      shape.extraCycles += 2;  // LDRD, STRD, exclusives, table branches
      shape.literalLoads += baseIsPc ? 1U : 0U;
    }
  } else if ((hw1 >> 9U) == 0b1111100U) {
    shape.extraCycles += 1;  // single load or store
    const bool load = (hw1 & 0x10U) != 0U;
    shape.literalLoads += load && baseIsPc ? 1U : 0U;
  } else if ((hw1 & 0xFFD0U) == 0xFB90U && (hw2 & 0xF0F0U) == 0xF0F0U) {
    shape.extraCycles += cycles::kDivide;  // SDIV (0xFB9x), UDIV (0xFBBx)
  } else if ((hw1 & 0xFF80U) == 0xFB80U) {
    shape.extraCycles += cycles::kLongMultiply;
  }
}

}  // namespace

BlockShape shapeOf(std::span<const std::uint16_t> halfwords) {
  BlockShape shape;
  shape.bytes = static_cast<std::uint32_t>(halfwords.size() * 2U);
  for (std::size_t i = 0; i < halfwords.size(); ++i) {
    ++shape.instructions;
    if (isWide(halfwords[i]) && i + 1 < halfwords.size()) {
      addWide(halfwords[i], halfwords[i + 1], shape);
      shape.mayStore = shape.mayStore || wideStores(halfwords[i]);
      shape.movesStack = shape.movesStack || wideLowersStack(halfwords[i], halfwords[i + 1]);
      shape.writesMasks = shape.writesMasks || wideWritesMasks(halfwords[i], halfwords[i + 1]);
      ++i;
    } else {
      addNarrow(halfwords[i], shape);
      // a wide instruction cut off at the block's end may do anything
      const bool cutOff = isWide(halfwords[i]);
      shape.mayStore = shape.mayStore || cutOff || narrowStores(halfwords[i]);
      shape.movesStack = shape.movesStack || cutOff || narrowLowersStack(halfwords[i]);
      shape.writesMasks = shape.writesMasks || cutOff || narrowWritesMasks(halfwords[i]);
    }
  }
  return shape;
}

std::uint32_t blockCycles(const BlockShape& shape, std::uint32_t waitStates, bool inFlash, bool jumpedTo) {
  const std::uint32_t dataWaits = inFlash ? shape.literalLoads * waitStates : 0U;
  const std::uint32_t execute = shape.instructions + shape.extraCycles + dataWaits;
  const std::uint32_t lines = (shape.bytes + cycles::kFlashLineBytes - 1U) / cycles::kFlashLineBytes;
  const std::uint32_t fetch = inFlash ? lines * (1U + waitStates) : 0U;
  const std::uint32_t refill = jumpedTo ? cycles::kBranchRefill + (inFlash ? waitStates : 0U) : 0U;
  return std::max(execute, fetch) + refill;
}

}  // namespace vchip::emu
