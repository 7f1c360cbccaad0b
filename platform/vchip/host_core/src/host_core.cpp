// The host core's time: core cycles charged exactly, the firmware's basic blocks
// taken from the hook, the firmware's fiber with its deadline, and endless loops.
#include "vchip/host_core.h"

#include <algorithm>
#include <stdexcept>

#include "stm32f1xx_hal.h"
#include "vchip/code_location.h"
#include "vchip/cost_model.h"
#include "vchip/firmware_ram.h"
#include "vchip/mcu.h"
#include "vchip/vectors.h"

namespace vchip {

namespace {

// A stop nearer than this is counted to in 64-bit arithmetic, which it fits at any
// core clock below 2^32 Hz; a farther one lies past the blocks between checks.
constexpr Nanos kFarNanos = milliseconds(100);
static_assert(cost::kBlocksBetweenChecks * cost::kCyclesPerBasicBlock < 100'000U,
              "the blocks between checks take less than 100 ms even at 1 MHz");

constexpr std::uint64_t kCyclesBetweenChecks = cost::kBlocksBetweenChecks * cost::kCyclesPerBasicBlock;

// The fewest cycles that carry time over `units` (cycles times a second's
// nanoseconds), up to the cycles of the blocks between checks. The hook stops at
// the first block that reaches them, as a direct read does at the first read.
std::uint64_t cyclesFor(std::uint64_t units) {
  return std::min((units + kNanosPerSecond - 1U) / kNanosPerSecond, kCyclesBetweenChecks);
}

}  // namespace

HostCore& activeHostCore() {
  if (HostCore::active() == nullptr) {
    throw std::logic_error("the platform is used with no virtual chip in place");
  }
  return *HostCore::active();
}

HostCore::HostCore(Mcu& chip) : chip_(chip), scheduler_(chip.scheduler()), nvic_(chip.nvic()) {
  if (current != nullptr) {
    throw std::logic_error("one virtual chip per firmware image");
  }
  current = this;
}

void HostCore::powerOn() {
  restoreFirmwareRam();  // a new chip is a power-on: the firmware's RAM as a reset leaves it
  kitBlockClock.count = 0;
  kitBlockClock.direct = 0;
  kitBlockClock.skipped = 0;
  kitTickPlace = TickPlace{};
  kitHeldMarks = HeldMarks{1, 1, {0, 0}};  // nothing looked at yet
  kitBufferedWrite = BufferedWrite{};
  armBlockLimit(false);
  kitDirectReads.file = &chip_.registers();
  kitDirectReads.bytes = sizeof(RegisterFile);
  publishDirectReads();
  kitTickCount = chip_.tick();
}

HostCore::~HostCore() {
  firmware_.reset();  // unwinds the firmware's stack while the models still exist
  current = nullptr;
  kitBlockClock.limit = std::numeric_limits<std::uint64_t>::max();
  kitTickPlace = TickPlace{};
  kitBufferedWrite = BufferedWrite{};
  kitDirectReads.file = nullptr;
  kitDirectReads.bytes = 0;
  kitDirectReads.allowed.fill(0);
}

void HostCore::setRepeatSkipping(bool /*on*/) { kitTickPlace = TickPlace{}; }

void HostCore::tickChanged(std::uint32_t tick) { kitTickCount = tick; }

void HostCore::spendCycles(std::uint64_t cycles) {
  settleBufferedWrite();  // first: the model as the write left it, before anything falls due
  const std::uint64_t ran = kitBlockClock.ran();
  ranCycles_ += ran - kitBlockClock.skipped;
  directCycles_ += kitBlockClock.direct;
  skippedCycles_ += kitBlockClock.skipped;
  kitBlockClock.count = 0;
  kitBlockClock.direct = 0;
  kitBlockClock.skipped = 0;
  kitTickPlace.at = nullptr;  // its count is gone
  cycles += ran;
  coreCycles_ += cycles;
  if (!spendBeforeArmedStop(cycles)) {
    advanceBy(cycles, ran);
  }
}

std::uint64_t HostCore::blocksRun() const { return (ranCycles_ - directCycles_) / cost::kCyclesPerBasicBlock; }

void HostCore::advanceBy(std::uint64_t cycles, std::uint64_t ran) {
  // The hook's stop stays where it was armed; the end of the advance arms the next.
  kitBlockClock.limit = kitBlockClock.limit > ran ? kitBlockClock.limit - ran : 1U;
  // Exact: the nanosecond's fraction is carried, so work takes the same time however it is batched.
  const auto [target, fraction] = scheduler_.after(cycles);
  chip_.advanceTo(target, fraction);
}

Nanos HostCore::nextStop() const { return std::min(scheduler_.nextEventOr(deadline_), deadline_); }

// Most charges end before anything falls due, with no interrupt waiting: all the
// full advance would do is move the time and arm the hook's next stop.
bool HostCore::spendBeforeArmedStop(std::uint64_t cycles) {
  if (!armedStop_.armed || cycles >= Scheduler::kFewCycles) {
    return false;
  }
  const std::uint64_t units = cycles * kNanosPerSecond;
  if (units >= armedStop_.units || armedStop_.at != nextStop() || nvic_.anyPending()) {
    return false;
  }
  // The same as the full charge: the fraction carried, the stop as far as armBlockLimit puts it.
  armedStop_.units -= units;
  scheduler_.moveBy(units);
  kitBlockClock.limit = cyclesFor(armedStop_.units);
  return true;
}

void HostCore::chargeBlocks() {
  if (kitBlockClock.ran() != 0U) {
    spendCycles(0);
  }
}

void HostCore::advanceEnded() {
  armBlockLimit();
  yieldIfDue();
}

void HostCore::yieldIfDue() {
  if (onFirmwareFiber() && scheduler_.now() >= deadline_) {
    Fiber::yield();
    armBlockLimit();  // resumed with a new deadline
  }
}

std::uint64_t HostCore::cyclesUntil(Nanos boundary) const {
  const Nanos now = scheduler_.now();
  if (boundary <= now) {
    return 1;
  }
  if (boundary - now >= kFarNanos) {
    return kCyclesBetweenChecks;  // more than the blocks between checks take at any core clock
  }
  return cyclesFor(scheduler_.unitsUntil(boundary));
}

void HostCore::armBlockLimit(bool onFirmware) {
  const Nanos now = scheduler_.now();
  Nanos boundary = scheduler_.nextEventOr(Scheduler::kNoEvent);
  if (onFirmware) {
    boundary = std::min(boundary, deadline_);
  }
  const std::uint64_t cycles = boundary != Scheduler::kNoEvent ? cyclesUntil(boundary) : kCyclesBetweenChecks;
  kitBlockClock.limit = std::max(cycles, kitBlockClock.ran() + 1U);
  // Every way back to the firmware arms the stop: a waiting interrupt is then taken
  // at the next way in, as it would be without direct reads.
  kitDirectReads.interruptWaits = nvic_.anyPending() ? 1U : 0U;
  // Charges on the fiber may end before a near stop without this arithmetic again.
  armedStop_.armed = onFirmware && boundary > now && boundary - now < kFarNanos;
  if (armedStop_.armed) {
    armedStop_.at = boundary;
    armedStop_.units = scheduler_.unitsUntil(boundary);
  }
}

void HostCore::takeInterrupts() {
  if (!nvic_.anyPending()) {
    return;
  }
  while (const int next = nvic_.exceptionToTake()) {
    kitTickPlace.mayNote = 0;  // a handler's passes are never skipped
    nvic_.enter(next);
    spendCycles(cost::kInterruptEntryCycles);
    vectorHandler(next)();
    spendCycles(cost::kInterruptExitCycles);
    nvic_.leave(next);
  }
}

void HostCore::blockLimitReached(const FirmwareFrame* frame) {
  const std::uint64_t version = chip_.worldVersion();
  spendCycles(0);  // the blocks as time; what falls due runs, interrupts come in
  if (frame == nullptr) {
    return;
  }
  if (isEndlessHookLoop(frame->returnAddress)) {
    halt("endless loop " + describeCodeAddress(frame->returnAddress));
  }
  if (version == chip_.worldVersion()) {
    skipRepeatedSpin(frame);
  }
}

std::uint32_t HostCore::readTick(const FirmwareFrame* frame) {
  spendCycles(cost::kGetTickCycles);
  // Where passes may be skipped, the read's next visit may prove its repeat itself.
  if (skipRepeatedPasses(frame)) {
    kitTickPlace = TickPlace{frame, *frame, kitBlockClock.ran(), 1};
  }
  return chip_.tick();
}

void HostCore::sleepUntilEvent() {
  chargeBlocks();
  chip_.noteWorldChange();
  const bool onFirmware = onFirmwareFiber();
  const std::optional<Nanos> next = scheduler_.events().nextTime();
  if (!next && !onFirmware) {
    throw CpuHalted{"the core waits for an interrupt that nothing will raise"};
  }
  Nanos wake = next ? *next : deadline_;
  if (onFirmware) {
    wake = std::min(wake, deadline_);
  }
  chip_.advanceTo(std::max(wake, scheduler_.now() + 1));
}

void HostCore::halt(std::string reason) {
  chip_.markHalted(reason);
  if (onFirmwareFiber()) {
    for (;;) {
      Fiber::yield();  // never taken up again
    }
  }
  throw CpuHalted{std::move(reason)};
}

void HostCore::idleUntil(Nanos time) {
  if (firmware_ && !firmware_->finished()) {
    throw std::logic_error("a booted firmware runs with runUntil, not idleUntil");
  }
  chargeBlocks();
  chip_.advanceTo(time);
}

void HostCore::boot(std::function<void()> entry) {
  if (firmware_) {
    throw std::logic_error("the firmware is already booted");
  }
  firmware_ = std::make_unique<Fiber>(std::move(entry));
}

void HostCore::runUntil(Nanos time) {
  if (!firmware_) {
    idleUntil(time);
    return;
  }
  deadline_ = time;
  while (scheduler_.now() < time && !chip_.halted() && !firmware_->finished()) {
    chip_.noteWorldChange();  // the host may have changed anything since the last slice
    kitRamTouched = 1;        // the firmware's RAM too
    armBlockLimit(true);
    firmware_->resume();
    kitTickPlace = TickPlace{};  // host code may call firmware functions off the fiber
    settleBufferedWrite();       // the firmware's last write before it finished
  }
  armBlockLimit(false);
  if (scheduler_.now() < time && (chip_.halted() || firmware_->finished())) {
    // Nothing runs any more; only the peripherals' own events move on.
    EventQueue::Due due;
    while (scheduler_.events().popDue(time, due)) {
      scheduler_.reachLeavingFraction(due.handle.time);
      due.run();
      takeInterrupts();
    }
    scheduler_.setTime(time);
  }
}

}  // namespace vchip
