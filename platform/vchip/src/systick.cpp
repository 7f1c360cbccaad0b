/*
 * Models the SysTick down-counter without stepping it: the value follows from an anchor (a cycle
 * and the count held at it) and the clock cycles elapsed since baseTime_. Settling moves the
 * anchor to the latest zero, sets the count flag and raises the exception if enabled. Register
 * accesses and clock changes settle first. An event is booked for the next zero only while the
 * interrupt is enabled; otherwise zeros are caught up at the next access or clock change.
 */
#include "vchip/systick.h"

#include "vchip/clock_tree.h"

#include <limits>

#include "stm32f1xx_hal.h"

namespace vchip {

namespace {

constexpr std::size_t kCtrl = wordAt(offsetof(SysTick_Type, CTRL));
constexpr std::size_t kLoad = wordAt(offsetof(SysTick_Type, LOAD));
constexpr std::size_t kVal = wordAt(offsetof(SysTick_Type, VAL));
constexpr std::uint32_t kCalibration = 9000U;  // 1 ms at HCLK / 8 with a 72 MHz core
constexpr std::uint32_t kControlBits = SysTick_CTRL_ENABLE | SysTick_CTRL_TICKINT | SysTick_CTRL_CLKSOURCE;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

SysTickTimer::SysTickTimer(const PeripheralContext& chip) : chip_(chip), regs_(chip.registers().sysTick) {
  chip.mapRegisters(&regs_, sizeof(regs_), SysTick_BASE, *this, 0, ClockGate::AlwaysOn, "SysTick");
  reset();
}

void SysTickTimer::reset() {
  zeroEvent_.cancel(chip_.events());
  regs_.CTRL.setRaw(0);
  regs_.LOAD.setRaw(0);
  regs_.VAL.setRaw(0);
  regs_.CALIB.setRaw(kCalibration);
  baseTime_ = chip_.now();
  clockHz_ = 0;
  anchorCycle_ = 0;
  anchorValue_ = 0;
}

std::uint32_t SysTickTimer::clockHz() const {
  const std::uint32_t hclk = chip_.clocks().hclkHz();
  return (regs_.CTRL.raw() & SysTick_CTRL_CLKSOURCE) != 0U ? hclk : hclk / 8U;
}

// clockHz_ is the rate taken at the last restart, not the present one, so elapsed cycles are
// counted at the rate that applied to them.
bool SysTickTimer::running() const { return (regs_.CTRL.raw() & SysTick_CTRL_ENABLE) != 0U && clockHz_ != 0U; }

Nanos SysTickTimer::period() const {
  const std::uint32_t load = regs_.LOAD.raw();
  if (!running() || (regs_.CTRL.raw() & SysTick_CTRL_TICKINT) == 0U || load == 0U) {
    return 0;
  }
  // A reload of 71999 spans 72000 cycles, 1 ms at 72 MHz, because the step from 0 back to the
  // reload takes a cycle too.
  return cyclesToNanos(static_cast<std::uint64_t>(load) + 1U, clockHz_);
}

std::uint64_t SysTickTimer::cyclesNow() const { return nanosToCycles(chip_.now() - baseTime_, clockHz_); }

std::uint64_t SysTickTimer::nextZeroCycle() const {
  // With 5 held at cycle 0 the zero comes at cycle 5; from there a reload of 3 puts the next one
  // at cycle 9.
  if (anchorValue_ > 0U) {
    return anchorCycle_ + anchorValue_;
  }
  const std::uint32_t load = regs_.LOAD.raw();
  return load == 0U ? kNever : anchorCycle_ + load + 1U;  // a zero reload never counts 1 to 0
}

std::uint32_t SysTickTimer::valueNow() const {
  if (!running()) {
    return anchorValue_;
  }
  // Callers settle first, so no zero lies between the anchor and now. From a zero with a reload of
  // 3, the next three cycles read 3, 2 and 1.
  const std::uint64_t elapsed = cyclesNow() - anchorCycle_;
  if (anchorValue_ > 0U) {
    return static_cast<std::uint32_t>(anchorValue_ - elapsed);
  }
  return elapsed == 0U ? 0U : static_cast<std::uint32_t>(regs_.LOAD.raw() + 1U - elapsed);
}

void SysTickTimer::settle() {
  if (!running()) {
    return;
  }
  const std::uint64_t now = cyclesNow();
  const std::uint64_t first = nextZeroCycle();
  if (first > now) {
    return;
  }
  // Every count from 1 to 0 up to now; several of them still make one pending exception.
  const std::uint64_t period = static_cast<std::uint64_t>(regs_.LOAD.raw()) + 1U;
  // With a first zero at 5, a period of 4 and now at 14, the anchor lands on 13, the latest zero
  // passed.
  anchorCycle_ = first + (((now - first) / period) * period);
  anchorValue_ = 0;
  regs_.CTRL.setRaw(regs_.CTRL.raw() | SysTick_CTRL_COUNTFLAG);
  if ((regs_.CTRL.raw() & SysTick_CTRL_TICKINT) != 0U) {
    chip_.raise(SysTick_IRQn);
  }
}

void SysTickTimer::restart(std::uint32_t value) {
  baseTime_ = chip_.now();
  clockHz_ = clockHz();
  anchorCycle_ = 0;
  anchorValue_ = value & SysTick_LOAD_RELOAD_Msk;
}

void SysTickTimer::reschedule() {
  zeroEvent_.cancel(chip_.events());
  if (!running() || (regs_.CTRL.raw() & SysTick_CTRL_TICKINT) == 0U) {
    return;
  }
  const std::uint64_t zero = nextZeroCycle();
  if (zero == kNever) {
    return;
  }
  zeroEvent_.schedule(chip_.events(), baseTime_ + cyclesToNanos(zero, clockHz_), [this] {
    zeroEvent_.fired();
    settle();
    reschedule();
  });
}

void SysTickTimer::clockChanged() {
  settle();
  // The count is worked out at the old rate before restart takes up the new one.
  restart(valueNow());
  reschedule();
}

std::uint32_t SysTickTimer::read(int /*block*/, std::size_t word, const PlatformRegister& reg) {
  settle();
  if (word == kCtrl) {
    const std::uint32_t ctrl = regs_.CTRL.raw();
    regs_.CTRL.setRaw(ctrl & ~SysTick_CTRL_COUNTFLAG);  // the flag clears when read
    return ctrl;
  }
  if (word == kVal) {
    return valueNow();
  }
  return reg.raw();
}

void SysTickTimer::write(int /*block*/, std::size_t word, PlatformRegister& /*reg*/, std::uint32_t value) {
  settle();
  if (word == kCtrl) {
    // Read before CTRL changes, since the enable bit decides whether elapsed cycles count; a
    // stopped timer thus keeps its value.
    const std::uint32_t current = valueNow();
    const std::uint32_t old = regs_.CTRL.raw();
    regs_.CTRL.setRaw((old & SysTick_CTRL_COUNTFLAG) | (value & kControlBits));
    restart(current);
  } else if (word == kLoad) {
    // Taken under the old reload, which the count may still be derived from; a non-zero count runs
    // on and meets the new reload after its next zero.
    const std::uint32_t current = valueNow();
    regs_.LOAD.setRaw(value & SysTick_LOAD_RELOAD_Msk);
    restart(current);
  } else if (word == kVal) {
    // Any write clears the counter and the count flag.
    regs_.CTRL.setRaw(regs_.CTRL.raw() & ~SysTick_CTRL_COUNTFLAG);
    // The write raises no exception; a running counter goes on from 0 to the reload at its next
    // cycle.
    restart(0);
  }
  reschedule();
}

}  // namespace vchip
