#include "emu/cycle_model.h"

#include <algorithm>
#include <bit>

namespace vchip::emu {

namespace {

bool isWide(std::uint16_t first) { return (first >> 11U) >= 0b11101U; }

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
      ++i;
    } else {
      addNarrow(halfwords[i], shape);
      // a wide instruction cut off at the block's end is taken for a store
      shape.mayStore = shape.mayStore || isWide(halfwords[i]) || narrowStores(halfwords[i]);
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
