// The core as a debugger sees it. Breakpoints are the engine's exits, which end
// its translated code before their instruction, so flash stays as programmed; the
// core resumes from one with a single instruction run while it is lifted.
// Watchpoints are memory hooks on SRAM; the run stops as the block after the one
// that made the access starts (a stop inside an access would leave the engine's
// state at the block's start, with the access done). A
// stop inside a block charges only the instructions that ran, so a debugging
// session leaves the run's timing as it was but for flash line fetches split
// across a stop.
#include <algorithm>
#include <cstring>

#include "core_internal.h"

namespace vchip::emu {

namespace {

constexpr Nanos kLongestStep = milliseconds(100);  // a sleeping core wakes within this

// The engine's ids of the registers past R0-R15, in DebugRegister's order.
constexpr std::array<int, kDebugRegisterCount - 16> kSystemRegisters = {
    UC_ARM_REG_XPSR,    UC_ARM_REG_MSP,       UC_ARM_REG_PSP,    UC_ARM_REG_PRIMASK,
    UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};

int engineId(DebugRegister reg) {
  const auto index = static_cast<std::size_t>(reg);
  return index < kCoreRegisters.size() ? kCoreRegisters.at(index) : kSystemRegisters.at(index - kCoreRegisters.size());
}

bool inBusRegion(std::uint32_t address, std::size_t bytes) {
  const auto within = [address, bytes](std::uint32_t base, std::uint32_t size) {
    return address >= base && address - base < size && bytes <= size - (address - base);
  };
  return within(kPeripheralBase, kPeripheralBytes) || within(kSystemBase, kSystemBytes);
}

bool inSram(std::uint32_t address, std::size_t bytes) {
  return address >= kSramBase && address - kSramBase < kSramBytes && bytes <= kSramBytes - (address - kSramBase);
}

}  // namespace

struct DebugHooks {
  static void access(uc_engine* /*uc*/, uc_mem_type type, std::uint64_t address, int bytes, std::int64_t /*value*/,
                     void* user) {
    static_cast<Core*>(user)->onWatchedAccess(type == UC_MEM_WRITE, static_cast<std::uint32_t>(address), bytes);
  }
};

void Core::serveDebugger() {
  const DebugStop stop = *debugStop_;
  debugStop_.reset();
  if (debugger_ != nullptr) {
    debugger_->stopped(stop);  // it may read, write and step the core meanwhile
  }
  ++coreChanges_;
  resumeFrom_ = pc();
}

int Core::runOneInstruction() {
  // The engine's exit after the instruction ends a straight run there; a branch
  // ends its block, and the next block's start stops the run.
  const std::uint32_t at = pc();
  const std::uint32_t next = at + (isWide(static_cast<std::uint16_t>(halfword(at))) ? 4U : 2U);
  runningOneInstruction_ = true;
  stepBlockStarted_ = false;
  placeExits(at, next);
  const uc_err error = uc_emu_start(uc_, at | kThumbBit, 0, 0, 0);
  runningOneInstruction_ = false;
  placeExits();
  return error;
}

void Core::stopForDebugger() {
  stoppedForDebugger_ = true;
  uc_emu_stop(uc_);
}

void Core::onWatchedAccess(bool write, std::uint32_t address, int bytes) {
  const std::uint32_t last = address + static_cast<std::uint32_t>(std::max(bytes, 1)) - 1U;
  for (const Watch& watch : watches_) {
    const bool kind = watch.kind == WatchKind::Access || (watch.kind == WatchKind::Write) == write;
    if (kind && address <= watch.last && last >= watch.first && !pendingWatch_) {
      pendingWatch_ = DebugStop{.why = DebugStop::Why::Watchpoint, .dataAddress = address, .watch = watch.kind};
    }
  }
}

bool Core::stepOffBreakpoint() {
  if (resumeFrom_ != pc() || !breakpoints_.contains(pc())) {
    return false;
  }
  resumeFrom_.reset();
  placeExits(pc());
  stepping_ = true;
  execute(1);
  stepping_ = false;
  placeExits();
  return true;
}

void Core::placeExits(std::optional<std::uint32_t> lifted, std::optional<std::uint32_t> extra) {
  if (!exitsOn_) {
    uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_UC_USE_EXITS, 1), 1);
    exitsOn_ = true;
  }
  std::vector<std::uint64_t> exits;
  for (const std::uint32_t address : breakpoints_) {
    if (address != lifted) {
      exits.push_back(address);
    }
  }
  if (extra) {
    exits.push_back(*extra);
  }
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_UC_EXITS, 2), exits.data(), exits.size());
  flushTranslations();  // the exits are in the translated code
}

void Core::chargeOnlyWhatRan() {
  const std::uint32_t at = pc();
  if (at < blockStart_ || at >= blockEnd_) {
    return;  // the block ran to its end
  }
  const bool jumpedTo = blockStart_ != previousBlockEnd_;
  const BlockShape ran = shapeAt(blockStart_, at - blockStart_);
  blockCycles_ = at == blockStart_ ? 0U : blockCycles(ran, clock_.flashWaitStates, inFlash(blockStart_), jumpedTo);
  blockInstructions_ = ran.instructions;
  // The rest of the block, when it runs, follows on from what ran; at its start, as
  // the block itself would have.
  blockEnd_ = at == blockStart_ ? previousBlockEnd_ : at;
}

void Core::step() {
  if (halted()) {
    return;
  }
  const Nanos deadline = deadline_;
  deadline_ = now() + kLongestStep;
  resumeFrom_ = pc();
  bus_.advanceTo(now());
  if (sleeping_) {
    sleep();
  } else if (!takeException() && !stepOffBreakpoint()) {
    stepping_ = true;
    execute(1);
    stepping_ = false;
  }
  deadline_ = deadline;
  debugStop_.reset();  // the step is its own stop
  ++coreChanges_;
}

bool Core::reset() {
  if (halted()) {
    return false;
  }
  ipsr_ = 0;
  sleeping_ = false;
  waitingForPrimask_ = false;
  blockEnd_ = 0;
  resumeFrom_.reset();
  debugStop_.reset();
  ++coreChanges_;
  resetRegisters();
  if (alsoReset_) {
    alsoReset_();
  }
  return true;
}

std::uint32_t Core::readRegister(DebugRegister reg) const {
  // The engine leaves out the Thumb bit, which an M-profile core always has.
  return readReg(engineId(reg)) | (reg == DebugRegister::Xpsr ? kXpsrThumb : 0U);
}

void Core::writeRegister(DebugRegister reg, std::uint32_t value) {
  ++coreChanges_;
  if (reg == DebugRegister::Pc) {
    writeReg(UC_ARM_REG_PC, value & ~kThumbBit);
    blockEnd_ = 0;  // the code runs on from there as after a jump
    return;
  }
  if (reg == DebugRegister::Xpsr) {
    // The flags only: the exception number and the Thumb bit are the core's own state.
    value = (value & kXpsrFlags) | (xpsr() & ~kXpsrFlags);
  }
  writeReg(engineId(reg), value);
}

bool Core::readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) {
  if (bytes.empty()) {
    return true;
  }
  if (const std::uint8_t* memory = hostAddress(address, static_cast<std::uint32_t>(bytes.size()))) {
    std::memcpy(bytes.data(), memory, bytes.size());
    return true;
  }
  if (!inBusRegion(address, bytes.size())) {
    return false;
  }
  // Each word once, as the core reads a register: its side effects happen once.
  for (std::uint32_t word = address & ~3U; word < address + bytes.size(); word += 4U) {
    const std::optional<std::uint32_t> value = bus_.read(word, 4U, now());
    if (!value) {
      return false;
    }
    for (std::uint32_t byte = std::max(word, address);
         byte < std::min<std::uint64_t>(word + 4U, address + bytes.size()); ++byte) {
      bytes[byte - address] = static_cast<std::uint8_t>(*value >> (8U * (byte - word)));
    }
  }
  return true;
}

bool Core::writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (inSram(address, bytes.size())) {
    std::memcpy(&sram_[address - kSramBase], bytes.data(), bytes.size());
    ++coreChanges_;
    return true;
  }
  if (!inBusRegion(address, bytes.size())) {
    return false;  // flash among them: programming it is the flash interface's work
  }
  ++coreChanges_;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::uint32_t at = address + static_cast<std::uint32_t>(done);
    const std::size_t left = bytes.size() - done;
    const unsigned size = (at % 4U == 0U && left >= 4U) ? 4U : (at % 2U == 0U && left >= 2U) ? 2U : 1U;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
      value |= static_cast<std::uint32_t>(bytes[done + i]) << (8U * i);
    }
    if (!bus_.write(at, size, value, now())) {
      return false;
    }
    done += size;
  }
  updateClock();
  return true;
}

bool Core::setBreakpoint(std::uint32_t address, bool on) {
  address &= ~kThumbBit;
  if (on && hostAddress(address, 2U) == nullptr) {
    return false;
  }
  const bool changed = on ? breakpoints_.insert(address).second : breakpoints_.erase(address) > 0U;
  if (changed) {
    placeExits();
  }
  return true;
}

bool Core::setWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t bytes, bool on) {
  if (bytes == 0U || !inSram(address, bytes)) {
    return false;
  }
  const Watch watch{kind, address, address + bytes - 1U};
  const auto same = [&watch](const Watch& w) {
    return w.kind == watch.kind && w.first == watch.first && w.last == watch.last;
  };
  const auto found = std::find_if(watches_.begin(), watches_.end(), same);
  if (on && found == watches_.end()) {
    watches_.push_back(watch);
  } else if (!on && found != watches_.end()) {
    watches_.erase(found);
  }
  updateWatchHooks();
  return true;
}

void Core::clearBreakpointsAndWatchpoints() {
  if (!breakpoints_.empty()) {
    breakpoints_.clear();
    placeExits();
  }
  if (!watches_.empty()) {
    watches_.clear();
    updateWatchHooks();
  }
}

void Core::updateWatchHooks() {
  const auto remove = [this](std::size_t& hook) {
    if (hook != 0U) {
      uc_hook_del(uc_, hook);
      hook = 0;
    }
  };
  remove(watchWriteHook_);
  remove(watchReadHook_);
  pendingWatch_.reset();
  if (!watches_.empty()) {
    const auto add = [this](std::size_t& hook, int type, void* callback, std::uint64_t first, std::uint64_t last) {
      uc_hook_add(uc_, &hook, type, callback, this, first, last);
    };
    std::uint32_t first = watches_.front().first;
    std::uint32_t last = watches_.front().last;
    bool reads = false;
    for (const Watch& w : watches_) {
      first = std::min(first, w.first);
      last = std::max(last, w.last);
      reads = reads || w.kind != WatchKind::Write;
    }
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): unicorn takes every kind of callback untyped
    add(watchWriteHook_, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&DebugHooks::access), first, last);
    if (reads) {
      add(watchReadHook_, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&DebugHooks::access), first, last);
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  }
  flushTranslations();
  ++coreChanges_;
}

void Core::flushTranslations() {
  // Code runs from flash, its alias at 0 and SRAM.
  for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{kFlashBase}}) {
    uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), base, base + kFlashBytes);
  }
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t{kSramBase}, std::uint64_t{kSramBase} + kSramBytes);
}

}  // namespace vchip::emu
