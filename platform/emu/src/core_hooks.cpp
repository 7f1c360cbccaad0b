// The core's side of unicorn: the memory map and the callbacks through which
// unicorn reports each block it starts, each access to the bus's regions, the
// exceptions it raises and the accesses that fault.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core_internal.h"

namespace vchip::emu {

namespace {

constexpr std::uint32_t kExceptionExit = 8;  // the engine's number for a branch to EXC_RETURN in handler mode

Core* coreOf(void* user) { return static_cast<Core*>(user); }

}  // namespace

// Unicorn's callbacks are C functions with the core as user data; they reach its
// private members through these friends' static forwarding.
struct CoreHooks {
  static void block(uc_engine* /*uc*/, std::uint64_t address, std::uint32_t bytes, void* user) {
    coreOf(user)->onBlock(static_cast<std::uint32_t>(address), bytes);
  }
  static std::uint64_t read(uc_engine* /*uc*/, std::uint64_t offset, unsigned bytes, void* user) {
    const auto* region = static_cast<const Core::Region*>(user);
    return region->core->onRead(region->base + static_cast<std::uint32_t>(offset), bytes);
  }
  static void write(uc_engine* /*uc*/, std::uint64_t offset, unsigned bytes, std::uint64_t value, void* user) {
    const auto* region = static_cast<const Core::Region*>(user);
    region->core->onWrite(region->base + static_cast<std::uint32_t>(offset), bytes, static_cast<std::uint32_t>(value));
  }
  static void interrupt(uc_engine* /*uc*/, std::uint32_t number, void* user) { coreOf(user)->onInterrupt(number); }
  static bool badAccess(uc_engine* /*uc*/, uc_mem_type type, std::uint64_t address, int /*size*/,
                        std::int64_t /*value*/, void* user) {
    coreOf(user)->onBadAccess(type, static_cast<std::uint32_t>(address));
    return false;
  }
};

void Core::mapMemory() {
  const auto map = [this](std::uint32_t base, std::vector<std::uint8_t>& memory, std::uint32_t protection) {
    if (uc_mem_map_ptr(uc_, base, memory.size(), protection, memory.data()) != UC_ERR_OK) {
      throw std::runtime_error("unicorn: cannot map memory at " + hex(base));
    }
  };
  // Flash is read-only on the bus: programming it goes through the flash interface.
  map(0, flash_, UC_PROT_READ | UC_PROT_EXEC);  // the alias the chip boots from
  map(kFlashBase, flash_, UC_PROT_READ | UC_PROT_EXEC);
  map(kSramBase, sram_, UC_PROT_ALL);
  regions_ = {Region{this, kPeripheralBase, kPeripheralBytes}, Region{this, kSystemBase, kSystemBytes}};
  for (Region& region : regions_) {
    if (uc_mmio_map(uc_, region.base, region.bytes, &CoreHooks::read, &region, &CoreHooks::write, &region) !=
        UC_ERR_OK) {
      throw std::runtime_error("unicorn: cannot map the bus at " + hex(region.base));
    }
  }
  const auto add = [this](int type, void* callback) {
    uc_hook hook = 0;
    if (uc_hook_add(uc_, &hook, type, callback, this, 1, 0) != UC_ERR_OK) {
      throw std::runtime_error("unicorn: cannot add the core's hooks");
    }
  };
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): unicorn takes every kind of callback untyped
  add(UC_HOOK_BLOCK, reinterpret_cast<void*>(&CoreHooks::block));
  add(UC_HOOK_INTR, reinterpret_cast<void*>(&CoreHooks::interrupt));
  add(UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&CoreHooks::badAccess));
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
}

void Core::finishBlock() {
  chargeCycles(blockCycles_);
  stats_.instructions += blockInstructions_;
  storeBlocks_ += blockEffects_.mayStore ? 1U : 0U;
  maskWriteBlocks_ += blockEffects_.writesMasks ? 1U : 0U;
  stackMayBeLower_ = stackMayBeLower_ || blockEffects_.movesStack;
  blockCycles_ = 0;
  blockInstructions_ = 0;
  blockEffects_ = BlockEffects{false, false, false};
}

void Core::noteStackDepth() {
  // Until a block that may lower the stack pointer runs, it can only stay or rise:
  // the lowest so far stands, and the read (dearer than the rest of the block's
  // hook) is left out.
  if (stackMayBeLower_) {
    stats_.lowestStackPointer = std::min(stats_.lowestStackPointer, readReg(UC_ARM_REG_SP));
    stackMayBeLower_ = false;
  }
}

void Core::onBlock(std::uint32_t address, std::uint32_t bytes) {
  finishBlock();  // the block before this one has run to its end
  // Stopping here keeps this block from running: the PC stays on its first instruction.
  if (breakpoint_ && address == *breakpoint_ && !leavingBreakpoint_) {
    reachedBreakpoint_ = true;
    stop();
    return;
  }
  if (pendingWatch_ || (runningOneInstruction_ && std::exchange(stepBlockStarted_, true))) {
    // The block that made a watched access, or the step's instruction, has run.
    debugStop_ = pendingWatch_;
    pendingWatch_.reset();
    stoppedForDebugger_ = true;
    stop();
    return;
  }
  if (cycles_ >= stopCycle_ && !serveDueEvents()) {
    stop();
    return;
  }
  if (recheck_) {
    recheck_ = false;
    updateStopCycle();
    const int exception = bus_.exceptionToTake();
    if (exception != 0 && mayTake(exception)) {
      stop();  // the run loop takes it
      return;
    }
    waitingForPrimask_ = waitingForPrimask_ || exception != 0;
  }
  if (waitingForPrimask_ && !primask()) {
    stop();
    return;
  }
  leavingBreakpoint_ = false;
  if (resumeFrom_ && address != *resumeFrom_) {
    resumeFrom_.reset();
  }
  const CachedBlock& block = blockAt(address, bytes);
  blockCycles_ = address == blockEnd_ ? block.sequentialCycles : block.jumpedCycles;
  blockInstructions_ = block.instructions;
  blockEffects_ = block.effects;
  const bool jumpedBack = address <= blockStart_;
  blockStart_ = address;
  previousBlockEnd_ = blockEnd_;
  blockEnd_ = address + bytes;
  if (!jumpedBack) {
    return;
  }
  // The stack pointer is looked at where a jump went back: a loop, polling or
  // not, runs with all its frames entered.
  noteStackDepth();
  // A breakpoint needs no exception: passes that repeat would all miss it alike. A
  // watchpoint does: a pass that writes back what was there still writes. A step
  // runs its one instruction, never the passes after it.
  if (skipRepeats_ && !waitingForPrimask_ && watches_.empty() && !runningOneInstruction_) {
    considerRepeat(address);
  }
}

BlockShape Core::shapeAt(std::uint32_t address, std::uint32_t bytes) const {
  const std::uint8_t* code = hostAddress(address, bytes);
  std::vector<std::uint16_t> halfwords(code == nullptr ? 0U : bytes / 2U);
  for (std::size_t i = 0; i < halfwords.size(); ++i) {
    halfwords[i] = static_cast<std::uint16_t>(code[2 * i] | (code[(2 * i) + 1] << 8U));  // NOLINT
  }
  return shapeOf(halfwords);
}

bool Core::serveDueEvents() {
  // The models catch up here, as the run loop would have them do after a stop; the
  // engine runs on unless the deadline is reached or an exception is to be taken,
  // which only the run loop can enter. Leaving the engine and starting it again
  // costs more than most of the work between two events.
  if (now() >= deadline_) {
    return false;
  }
  bus_.advanceTo(now());
  updateStopCycle();
  return exceptionDue() == 0 && cycles_ < stopCycle_;
}

const Core::CachedBlock& Core::blockAt(std::uint32_t address, std::uint32_t bytes) {
  const bool flash = inFlash(address);
  // Code outside flash is decoded each time it runs: it may have changed.
  CachedBlock& block =
      flash ? flashBlocks_[(address >= kFlashBase ? address - kFlashBase : address) / 2U] : outsideFlash_;
  if (!flash || block.bytes != bytes || block.waitStates != clock_.flashWaitStates) {
    const BlockShape shape = shapeAt(address, bytes);
    block = CachedBlock{bytes,
                        clock_.flashWaitStates,
                        shape.instructions,
                        blockCycles(shape, clock_.flashWaitStates, flash, false),
                        blockCycles(shape, clock_.flashWaitStates, flash, true),
                        BlockEffects{shape.mayStore, shape.movesStack, shape.writesMasks}};
  }
  return block;
}

std::uint32_t Core::onRead(std::uint32_t address, unsigned bytes) {
  chargeCycles(bus_.accessCycles(address));
  recheck_ = true;
  const std::optional<std::uint32_t> value = bus_.read(address, bytes, now());
  if (!value) {
    accessFault_ = "bus error: read of " + hex(address) + " in the block at " + hex(blockStart_);
    stop();
    return 0;
  }
  return *value;
}

void Core::onWrite(std::uint32_t address, unsigned bytes, std::uint32_t value) {
  chargeCycles(bus_.accessCycles(address));
  recheck_ = true;
  if (!bus_.write(address, bytes, value, now())) {
    accessFault_ = "bus error: write to " + hex(address) + " in the block at " + hex(blockStart_);
    stop();
    return;
  }
  updateClock();
}

void Core::onInterrupt(std::uint32_t number) {
  if (number == kExceptionExit) {
    exceptionReturnPending_ = true;
  } else {
    unexpectedInterrupt_ = number;
  }
  stop();
}

void Core::onBadAccess(int type, std::uint32_t address) {
  const auto at = " at " + hex(pc());
  switch (type) {
    case UC_MEM_WRITE_PROT:
      accessFault_ = "write to flash at " + hex(address) + at;
      break;
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      if (address < kExcReturnMin) {
        accessFault_ = "instruction fetch from " + hex(address) + ", where no code can run";
      }
      break;  // an EXC_RETURN branch, handled when the run stops
    case UC_MEM_WRITE_UNMAPPED:
      accessFault_ = "write to " + hex(address) + at + ", outside the chip's memory";
      break;
    default:
      accessFault_ = "read of " + hex(address) + at + ", outside the chip's memory";
      break;
  }
}

void Core::stop() {
  stopRequested_ = true;
  uc_emu_stop(uc_);
}

void Core::halt(std::string reason) {
  if (!haltReason_) {
    haltReason_ = std::move(reason);
  }
}

}  // namespace vchip::emu
