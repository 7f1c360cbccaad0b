/*
 * Runs a chip image on a unicorn Cortex-M3 engine in virtual time, counting cycles and converting
 * them to nanoseconds at the core's clock. Construction programs flash from the image and loads
 * the reset state; runUntil and runTo then hand a deadline to run(), whose loop sleeps, takes an
 * exception or executes code until it is time to end. Before an engine run, execute() turns the
 * deadline and the bus's next event into a stop cycle; afterwards afterExecute() works out why the
 * engine came back. Time is a cycle count measured from an epoch, so the epoch has to move when
 * the clock changes.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core_internal.h"

namespace vchip::emu {

namespace {

constexpr std::uint8_t kErasedFlash = 0xFF;
constexpr std::uint32_t kResetLr = 0xFFFFFFFFU;
constexpr std::uint16_t kWfi = 0xBF30U;
constexpr std::uint32_t kWfiWide = 0xF3AF8003U;

// The engine's own exception numbers, for those it raises instead of running on.
std::string engineExceptionName(std::uint32_t number) {
  switch (number) {
    case 1:
      return "undefined instruction";
    case 2:
      return "SVC, which the core model does not take";
    case 3:
      return "instruction fetch fault (a branch to an address without the Thumb bit, or to no code)";
    case 4:
      return "data access fault";
    case 7:
      return "breakpoint (BKPT)";
    case 18:
      return "invalid state (a branch without the Thumb bit)";
    case 22:
      return "unaligned access";
    default:
      return "engine exception " + std::to_string(number);
  }
}

void check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(error));
  }
}

}  // namespace

// A failure after the engine opens must close it here, because the destructor does not run for an
// object whose constructor threw.
Core::Core(Bus& bus, const ElfImage& image)
    : bus_(bus),
      flash_(kFlashBytes, kErasedFlash),
      sram_(kSramBytes),
      flashBlocks_(kFlashBytes / 2U),
      clock_(bus.clock()) {
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
  try {
    check(uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_CORTEX_M3), "select the Cortex-M3");
    mapMemory();
    powerOn(image);
  } catch (...) {
    uc_close(uc_);
    throw;
  }
}

Core::~Core() { uc_close(uc_); }  // NOLINT(bugprone-exception-escape): uc_close throws nothing

// Flash must be filled before resetRegisters(), which reads the initial stack pointer and reset
// vector from it. A segment may be addressed at the flash base or through the alias at 0; both
// give the same offset.
void Core::powerOn(const ElfImage& image) {
  for (const Segment& segment : image.segments()) {
    const std::uint32_t offset = segment.address - (segment.address >= kFlashBase ? kFlashBase : 0U);
    // inFlash is tested first, so the subtraction on the right cannot wrap for an address outside
    // flash.
    if (!inFlash(segment.address) || segment.bytes.size() > kFlashBytes - offset) {
      throw std::runtime_error("image segment at " + hex(segment.address) + " does not fit in the chip's flash");
    }
    std::copy(segment.bytes.begin(), segment.bytes.end(), flash_.begin() + offset);
  }
  // SRAM starts with a known pattern, so that lowWater() can tell words still untouched.
  for (std::size_t i = 0; i < sram_.size(); i += 4U) {
    std::memcpy(&sram_[i], &kPowerOnFill, 4U);
  }
  stats_.lowestStackPointer = word(0);
  resetRegisters();
}

void Core::resetRegisters() {
  for (const int id : kCoreRegisters) {
    writeReg(id, 0);
  }
  for (const int id : {UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL}) {
    writeReg(id, 0);
  }
  // The core leaves reset with the stack pointer and the reset vector from the table at 0.
  writeReg(UC_ARM_REG_LR, kResetLr);
  writeReg(UC_ARM_REG_XPSR, kXpsrThumb);
  writeReg(UC_ARM_REG_SP, word(0));
  const std::uint32_t reset = word(4);
  // The engine's PC is kept without the Thumb bit; execute() adds it back when it starts the
  // engine.
  writeReg(UC_ARM_REG_PC, reset & ~kThumbBit);
  if ((reset & kThumbBit) == 0U) {
    halt("the reset vector " + hex(reset) + " is not a Thumb address");
  }
}

void Core::runUntil(Nanos time) {
  breakpoint_.reset();
  run(time);
}

bool Core::runTo(std::uint32_t address, Nanos limit) {
  // A function's address may carry the Thumb bit while pc() does not, so it is dropped before the
  // two are compared.
  breakpoint_ = address & ~kThumbBit;
  leavingBreakpoint_ = pc() == *breakpoint_;  // a run that starts there goes once round first
  run(limit);
  breakpoint_.reset();
  return reachedBreakpoint_;
}

void Core::run(Nanos deadline) {
  deadline_ = deadline;
  reachedBreakpoint_ = false;
  ++coreChanges_;  // the world may have changed between slices
  if (debugger_ != nullptr && !debugStop_ && !halted() && debugger_->wantsStop()) {
    debugStop_ = DebugStop{};
  }
  // After serving the debugger the conditions are tested afresh, since it may have stepped the
  // core past the deadline or into a halt. Otherwise the bus is brought up to the present first,
  // so that exceptions due by now are seen before more code runs.
  while (!halted() && now() < deadline_ && !reachedBreakpoint_) {
    if (debugStop_) {
      serveDebugger();
      continue;
    }
    bus_.advanceTo(now());
    if (sleeping_) {
      sleep();
    } else if (!takeException() && !stepOffBreakpoint()) {
      execute();
    }
  }
  if (halted() && debugger_ != nullptr && !faultReported_) {
    faultReported_ = true;
    debugger_->stopped(DebugStop{.why = DebugStop::Why::Fault});
  }
}

// Returns 0 both when nothing is pending and when the pending exception may not be taken yet;
// waitingForPrimask_ tells the two apart.
int Core::exceptionDue() {
  const int exception = bus_.exceptionToTake();
  waitingForPrimask_ = exception != 0 && !mayTake(exception);
  return waitingForPrimask_ ? 0 : exception;
}

bool Core::takeException() {
  const int exception = exceptionDue();
  if (exception == 0) {
    return false;
  }
  enterException(exception, false);
  return true;
}

void Core::execute() { execute(0); }

// A count of 0 lets the engine run until something stops it; any other count runs a single
// instruction.
void Core::execute(std::size_t count) {
  // The clock comes first, because the stop cycle is computed from its frequency.
  updateClock();
  updateStopCycle();
  stopRequested_ = false;
  recheck_ = false;
  exceptionReturnPending_ = false;
  unexpectedInterrupt_.reset();
  accessFault_.reset();
  blockCycles_ = 0;
  blockInstructions_ = 0;
  stoppedForDebugger_ = false;
  const auto error =
      static_cast<uc_err>(count == 0U ? uc_emu_start(uc_, pc() | kThumbBit, 0, 0, 0) : runOneInstruction());
  if (error == UC_ERR_OK && !stopRequested_ && !stoppedForDebugger_ && breakpoints_.contains(pc())) {
    debugStop_ = DebugStop{.why = DebugStop::Why::Breakpoint};  // the engine's exit there
    stoppedForDebugger_ = true;
  }
  // A stop inside a block would otherwise be charged for the whole block, so the charge is cut
  // down before finishBlock().
  if (stoppedForDebugger_ || (count != 0U && !stopRequested_ && error == UC_ERR_OK)) {
    chargeOnlyWhatRan();
  }
  if (pendingWatch_ && !debugStop_) {
    debugStop_ = pendingWatch_;  // the run ended after the access for another reason
  }
  pendingWatch_.reset();
  finishBlock();  // the block the run ended in
  afterExecute(error);
}

// The order of the tests matters: an exception return also shows up as a failed fetch, and a
// recorded access fault has a more exact message than the engine's error, so both are looked at
// before the general cases.
void Core::afterExecute(int error) {
  const std::uint32_t at = pc();
  if (exceptionReturnPending_ || (error == UC_ERR_FETCH_UNMAPPED && at >= kExcReturnMin)) {
    // The core's "return" is a branch to an EXC_RETURN value, which never reaches memory.
    if (ipsr_ == 0) {
      halt("branch to EXC_RETURN value " + hex(at | kThumbBit) + " in thread mode");
    } else {
      returnFromException(at | kThumbBit);
    }
  } else if (accessFault_) {
    halt(*accessFault_);
  } else if (error == UC_ERR_INSN_INVALID) {
    halt("undefined instruction at " + hex(at));
  } else if (unexpectedInterrupt_) {
    halt(engineExceptionName(*unexpectedInterrupt_) + " in the block at " + hex(blockStart_) + " (PC " + hex(at) + ")");
  } else if (error != UC_ERR_OK) {
    halt(std::string("emulation stopped at ") + hex(at) + ": " + uc_strerror(static_cast<uc_err>(error)));
  } else if (!stopRequested_) {
    // Unicorn ends a run at WFI, with the PC on the next instruction.
    const bool wfi = halfword(at - 2U) == kWfi ||
                     (halfword(at - 4U) == kWfiWide >> 16U && halfword(at - 2U) == (kWfiWide & 0xFFFFU));
    if (wfi) {
      sleeping_ = true;
    } else if (!stoppedForDebugger_ && !stepping_) {
      halt("emulation stopped at " + hex(at) + " for no reason the core model knows");
    }
  }
}

// Gives 0 where there is no flash or SRAM, which matches neither WFI encoding.
std::uint32_t Core::halfword(std::uint32_t address) const {
  const std::uint8_t* bytes = hostAddress(address, 2U);
  std::uint16_t value = 0;
  if (bytes != nullptr) {
    std::memcpy(&value, bytes, sizeof value);
  }
  return value;
}

void Core::sleep() {
  // Any pending exception wakes the core, even one that PRIMASK keeps from being taken.
  if (bus_.exceptionToTake() != 0) {
    sleeping_ = false;
    return;
  }
  ++coreChanges_;
  const Nanos wake = std::min(bus_.nextEvent().value_or(deadline_), deadline_);
  // At least one cycle passes even if the event is due now; otherwise run() could loop with time
  // standing still.
  const std::uint64_t target = std::max(cycleAt(wake), cycles_ + 1U);
  stats_.sleepCycles += target - cycles_;
  cycles_ = target;
}

CoreStats Core::stats() const {
  CoreStats stats = stats_;
  stats.cycles = cycles_ - stats_.sleepCycles;
  return stats;
}

// Makes the present cycle correspond to `time`, without altering the cycle count.
void Core::startAt(Nanos time) {
  epochNanos_ = time;
  epochCycles_ = cycles_;
  deadline_ = std::max(deadline_, time);
}

Nanos Core::now() const { return epochNanos_ + cyclesToNanos(cycles_ - epochCycles_, clock_.hclkHz); }

// At 8 MHz a cycle lasts 125 ns: 250 ns after the epoch gives cycle 2, and 251 ns gives cycle 3.
// Subtracting 1 before the division and adding 1 after it keeps exact multiples from landing a
// cycle late.
std::uint64_t Core::cycleAt(Nanos time) const {
  if (time <= epochNanos_) {
    return epochCycles_;
  }
  // The first cycle whose time, rounded up as now() rounds it, is at or after `time`.
  return epochCycles_ + nanosToCycles(time - epochNanos_ - 1U, clock_.hclkHz) + 1U;
}

void Core::updateClock() {
  CoreClock clock = bus_.clock();
  if (clock.hclkHz == 0U) {
    clock.hclkHz = CoreClock{}.hclkHz;  // the chip always runs from some oscillator
  }
  if (clock.hclkHz != clock_.hclkHz) {
    // now() must still use the old frequency here. After 800 cycles at 8 MHz it is 100,000 ns;
    // counting those same cycles at 72 MHz would throw time back to about 11,000 ns.
    epochNanos_ = now();
    epochCycles_ = cycles_;
  }
  clock_ = clock;
}

void Core::updateStopCycle() {
  Nanos stopAt = deadline_;
  if (const std::optional<Nanos> next = bus_.nextEvent()) {
    stopAt = std::min(stopAt, *next);
  }
  stopCycle_ = cycleAt(stopAt);
}

std::uint32_t Core::reg(int number) const { return readReg(kCoreRegisters.at(static_cast<std::size_t>(number))); }
std::uint32_t Core::xpsr() const { return readReg(UC_ARM_REG_XPSR); }
bool Core::primask() const { return (readReg(UC_ARM_REG_PRIMASK) & 1U) != 0U; }

std::uint32_t Core::readReg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void Core::writeReg(int id, std::uint32_t value) {
  uc_reg_write(uc_, id, &value);
  // Whatever the register, what was read of the masks and the stack's depth is looked at again.
  masks_.valid = false;
  stackMayBeLower_ = true;
}

// Null unless the whole range lies in flash, its alias or SRAM, so peripheral addresses give null
// too.
const std::uint8_t* Core::hostAddress(std::uint32_t address, std::uint32_t bytes) const {
  if (inFlash(address) && inFlash(address + bytes - 1U)) {
    return &flash_[address >= kFlashBase ? address - kFlashBase : address];
  }
  if (address >= kSramBase && address - kSramBase <= kSramBytes - bytes) {
    return &sram_[address - kSramBase];
  }
  return nullptr;
}

std::uint8_t* Core::hostAddress(std::uint32_t address, std::uint32_t bytes) {
  return const_cast<std::uint8_t*>(std::as_const(*this).hostAddress(address, bytes));  // NOLINT
}

std::uint32_t Core::word(std::uint32_t address) const {
  const std::uint8_t* bytes = hostAddress(address, 4U);
  if (bytes == nullptr) {
    throw std::out_of_range("no flash or SRAM at " + hex(address));
  }
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void Core::setWord(std::uint32_t address, std::uint32_t value) {
  if (address < kSramBase || address - kSramBase > kSramBytes - 4U) {
    throw std::out_of_range("no SRAM at " + hex(address));
  }
  std::memcpy(&sram_[address - kSramBase], &value, sizeof value);
  ++coreChanges_;
}

// Scans upwards from `floor`, rounded down to a word, to the first word that no longer holds the
// power-on pattern. Returns the end of SRAM if there is none; a word that was written with the
// pattern itself counts as untouched.
std::uint32_t Core::lowWater(std::uint32_t floor) const {
  std::uint32_t address = std::max(floor, kSramBase) & ~3U;
  while (address < kSramBase + kSramBytes && word(address) == kPowerOnFill) {
    address += 4U;
  }
  return address;
}

}  // namespace vchip::emu
