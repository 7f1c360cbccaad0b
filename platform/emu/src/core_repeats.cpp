// Loop passes that repeat exactly. A poll of a status flag, a wait on the tick or a
// main loop with nothing to do runs the same instructions in the same state until
// an event changes what it reads. When a block that a jump went back to comes
// round with every register as the last time, SRAM as it was (proven without a look
// where no store ran in between), no exception taken and nothing changed on the bus
// (its state version), each later pass until the next event or the run's deadline
// is the same pass again: those are counted, not run.
#include <unicorn/unicorn.h>

#include <algorithm>

#include "core_internal.h"

namespace vchip::emu {

namespace {

// Everything of the core's own state an instruction may read, besides memory.
constexpr std::array<int, 20> kMarked = {
    UC_ARM_REG_R0,   UC_ARM_REG_R1,      UC_ARM_REG_R2,      UC_ARM_REG_R3,        UC_ARM_REG_R4,
    UC_ARM_REG_R5,   UC_ARM_REG_R6,      UC_ARM_REG_R7,      UC_ARM_REG_R8,        UC_ARM_REG_R9,
    UC_ARM_REG_R10,  UC_ARM_REG_R11,     UC_ARM_REG_R12,     UC_ARM_REG_SP,        UC_ARM_REG_LR,
    UC_ARM_REG_XPSR, UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
constexpr std::size_t kSpIndex = 13;

// A loop whose state keeps changing (a computation, a copy, a counter) is looked at
// less and less often: after each miss twice as many visits pass unlooked, up to this.
constexpr std::uint32_t kLongestBackoff = 256;
constexpr std::uint32_t kMostMisses = 8;

template <typename Mark>
void missed(Mark& mark) {
  mark.misses = std::min(mark.misses + 1U, kMostMisses);
  mark.backoff = std::min(1U << mark.misses, kLongestBackoff);
}

// Reads the marked registers from `first` up to `end` into `values`, in one call.
void readMarked(uc_struct* uc, std::array<std::uint32_t, kMarked.size()>& values, std::size_t first, std::size_t end) {
  std::array<int, kMarked.size()> ids = kMarked;
  std::array<void*, kMarked.size()> into{};
  for (std::size_t i = first; i < end; ++i) {
    into.at(i) = &values.at(i);
  }
  uc_reg_read_batch(uc, &ids.at(first), &into.at(first), static_cast<int>(end - first));
}

}  // namespace

const Core::MaskValues& Core::masks() {
  if (!masks_.valid || masks_.maskWriteBlocks != maskWriteBlocks_) {
    std::array<std::uint32_t, kMarkedRegisters> values{};
    readMarked(uc_, values, kFirstMaskRegister, kMarkedRegisters);
    std::copy(values.begin() + kFirstMaskRegister, values.end(), masks_.values.begin());
    masks_.valid = true;
    masks_.maskWriteBlocks = maskWriteBlocks_;
  }
  return masks_.values;
}

std::array<std::uint32_t, Core::kMarkedRegisters> Core::markedRegisters() {
  static_assert(kMarked.size() == kMarkedRegisters);
  std::array<std::uint32_t, kMarkedRegisters> values{};
  readMarked(uc_, values, 0, kFirstMaskRegister);
  const MaskValues& now = masks();
  std::copy(now.begin(), now.end(), values.begin() + kFirstMaskRegister);
  return values;
}

bool Core::registersAsIn(const LoopMark& mark) {
  // The general registers and the flags first: where a pass differs it is nearly
  // always there.
  std::array<std::uint32_t, kMarkedRegisters> values{};
  readMarked(uc_, values, 0, kFirstMaskRegister);
  if (!std::equal(values.begin(), values.begin() + kFirstMaskRegister, mark.registers.begin())) {
    return false;
  }
  const MaskValues& now = masks();
  return std::equal(now.begin(), now.end(), mark.registers.begin() + kFirstMaskRegister);
}

Core::LoopMark& Core::markFor(std::uint32_t address) {
  // A loop comes back to its own mark: that one is tried first. The addresses sit
  // apart from the marks, so that the search reads one cache line.
  if (markAddresses_.at(lastMark_) == address) {
    return marks_.at(lastMark_);
  }
  auto* const found = std::find(markAddresses_.begin(), markAddresses_.end(), address);
  if (found != markAddresses_.end()) {
    lastMark_ = static_cast<std::size_t>(found - markAddresses_.begin());
    return marks_.at(lastMark_);
  }
  lastMark_ = nextMark_;
  markAddresses_.at(nextMark_) = address;
  LoopMark& fresh = marks_.at(nextMark_);
  nextMark_ = (nextMark_ + 1U) % marks_.size();
  std::vector<std::uint8_t> keep = std::move(fresh.snapshot);  // its storage, for the next snapshot
  fresh = LoopMark{};
  fresh.snapshot = std::move(keep);
  return fresh;
}

void Core::noteState(LoopMark& mark, bool withSnapshot) {
  mark.registers = markedRegisters();
  noteCounts(mark);
  mark.haveSnapshot = withSnapshot;
  if (withSnapshot) {
    mark.snapshot = sram_;
  }
}

void Core::noteCounts(LoopMark& mark) const {
  mark.cycles = cycles_;
  mark.instructions = stats_.instructions;
  mark.storeBlocks = storeBlocks_;
  mark.haveRegisters = true;
}

bool Core::sramAsIn(const LoopMark& mark) const {
  // Below the stack pointer (the same at both visits) lies only what popped frames
  // left, which an exception may overwrite at any time: no code reads it.
  const std::size_t live = mark.registers.at(kSpIndex) - kSramBase;
  const std::size_t dead = std::min<std::size_t>(stats_.lowestStackPointer - kSramBase, live);
  if (live > sram_.size() || mark.snapshot.size() != sram_.size()) {
    return false;
  }
  const auto at = [](const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  };
  return std::equal(at(sram_, 0), at(sram_, dead), at(mark.snapshot, 0)) &&
         std::equal(at(sram_, live), sram_.end(), at(mark.snapshot, live));
}

void Core::considerRepeat(std::uint32_t address) {
  const std::optional<std::uint64_t> version = bus_.stateVersion();
  if (!version) {
    return;
  }
  LoopMark& mark = markFor(address);
  const bool sameWorld = mark.haveCounts && mark.version == *version && mark.coreChanges == coreChanges_;
  mark.version = *version;
  mark.coreChanges = coreChanges_;
  mark.haveCounts = true;
  if (!sameWorld || mark.backoff > 0U) {
    // The registers are read only once nothing else has changed since the last
    // visit: a loop that touches the bus costs no more than these comparisons.
    mark.backoff -= mark.backoff > 0U ? 1U : 0U;
    mark.haveRegisters = false;
    return;
  }
  if (!mark.haveRegisters) {
    noteState(mark, false);
    return;
  }
  if (!registersAsIn(mark)) {
    missed(mark);
    mark.haveRegisters = false;
    return;
  }
  if (storeBlocks_ != mark.storeBlocks) {
    // Stores ran: the pass repeats only if they put back what was there. This
    // visit's SRAM is the next one's to compare with.
    if (!mark.haveSnapshot) {
      noteCounts(mark);  // the registers are as noted
      mark.snapshot = sram_;
      mark.haveSnapshot = true;
      return;
    }
    if (!sramAsIn(mark)) {
      missed(mark);
      mark.haveRegisters = false;
      return;
    }
  }
  mark.misses = 0;
  skipRepeats(mark);
  // This visit's registers are the mark's, and so is SRAM wherever a later visit
  // compares it (the part below the dead stack only shrinks as the lowest stack
  // pointer falls): only the counts move on.
  noteCounts(mark);
}

void Core::skipRepeats(const LoopMark& mark) {
  const std::uint64_t period = cycles_ - mark.cycles;
  if (period == 0U || cycles_ >= stopCycle_) {
    return;
  }
  // Whole passes whose every block starts before the stop: the unskipped run would
  // reach this block after each of them in this state, and stop at the same cycle.
  const std::uint64_t passes = (stopCycle_ - 1U - cycles_) / period;
  const std::uint64_t instructions = passes * (stats_.instructions - mark.instructions);
  chargeCycles(passes * period);
  stats_.instructions += instructions;
  stats_.skippedCycles += passes * period;
  stats_.skippedInstructions += instructions;
}

}  // namespace vchip::emu
