/*
 * Joins the peripheral models into one chip and runs them in virtual time. Register accesses, tick
 * reads and sleeps move the clock on through advanceTo, which runs the events due on the way and
 * lets the NVIC dispatch after each. Booted firmware runs on its own fiber: runUntil sets a
 * deadline and resumes it, and it yields once the clock reaches that deadline.
 */
#include "sim/mcu.h"

#include <stdexcept>

#include "sim/cost_model.h"
#include "sim/firmware_ram.h"
#include "stm32f1xx_hal.h"

namespace sim {

namespace {

Mcu* active = nullptr;

}  // namespace

Mcu* activeMcu() { return active; }

Mcu::Mcu(BoardConfig board)
    : board_(board),
      clocks_(*this, board.crystalHz),
      gpio_(*this),
      exti_(*this),
      nvic_(*this),
      sysTick_(*this),
      timers_{{{*this, 1}, {*this, 2}, {*this, 3}, {*this, 4}}},
      spis_{{{*this, 1}, {*this, 2}}},
      adc_(*this),
      usarts_{{{*this, 1}, {*this, 2}, {*this, 3}}} {
  // If this throws, the destructor does not run, so the chip already active stays registered.
  if (active != nullptr) {
    throw std::logic_error("one virtual chip per firmware image");
  }
  active = this;
  restoreFirmwareRam();  // a new chip is a power-on: the firmware's RAM as a reset leaves it
  hclkHz_ = clocks_.hclkHz();
  for (const IRQn_Type irq :
       {EXTI0_IRQn, EXTI1_IRQn, EXTI2_IRQn, EXTI3_IRQn, EXTI4_IRQn, EXTI9_5_IRQn, EXTI15_10_IRQn}) {
    nvic_.setRequestLevel(irq, [this, irq] { return exti_.requestActive(irq); });
  }
  for (Timer& t : timers_) {
    // Timer 1 has an update interrupt of its own; timers 2 to 4 follow one another, so timer 4
    // gives TIM2_IRQn + 2.
    const IRQn_Type irq = t.number() == 1 ? TIM1_UP_IRQn : static_cast<IRQn_Type>(TIM2_IRQn + t.number() - 2);
    nvic_.setRequestLevel(irq, [&t] { return t.updateRequestActive(); });
  }
}

Mcu::~Mcu() {
  firmware_.reset();  // unwinds the firmware's stack while the models still exist
  active = nullptr;
}

Timer& Mcu::timer(int number) { return timers_.at(static_cast<std::size_t>(number - 1)); }
Spi& Mcu::spi(int number) { return spis_.at(static_cast<std::size_t>(number - 1)); }
Usart& Mcu::usart(int number) { return usarts_.at(static_cast<std::size_t>(number - 1)); }

ChannelOutput Mcu::outputOn(Pin pin) {
  const PinSetup setup = gpio_.setup(pin);
  if (setup.mode != PinMode::Alternate || gpio_.debugPortOwns(pin)) {
    return {};
  }
  for (Timer& t : timers_) {
    for (int channel = 1; channel <= 4; ++channel) {
      if (t.channelPin(channel) == pin) {
        const ChannelOutput out = t.output(channel);
        // A channel that does not drive the pin is passed over, since another timer's channel may
        // share it.
        if (out.driven) {
          return out;
        }
      }
    }
  }
  return {};
}

void Mcu::onTimerOutputChange(std::function<void()> listener) {
  for (Timer& t : timers_) {
    t.onOutputChange(listener);
  }
}

void Mcu::mapRegisters(const void* block, std::size_t bytes, RegisterModel& model, int blockId, ClockGate gate,
                       const char* name) {
  const bool gpioPort =
      gate == ClockGate::GpioA || gate == ClockGate::GpioB || gate == ClockGate::GpioC || gate == ClockGate::GpioD;
  mappings_.push_back(
      Mapping{static_cast<const std::byte*>(block), bytes, &model, blockId, gate, name, false, gpioPort});
}

// The result points into mappings_, so it holds only until another block is mapped. Null means
// that the register belongs to no mapped block, and callers then access its raw value at no cost
// in time.
Mcu::Mapping* Mcu::mappingOf(const PlatformRegister& reg) {
  const auto* address =
      reinterpret_cast<const std::byte*>(&reg);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto holds = [address](const Mapping& m) {
    return address >= m.begin &&
           address < m.begin + m.bytes;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  };
  // Polling loops hit one block again and again: look there first.
  if (lastMapping_ < mappings_.size() && holds(mappings_[lastMapping_])) {
    return &mappings_[lastMapping_];
  }
  for (std::size_t i = 0; i < mappings_.size(); ++i) {
    if (holds(mappings_[i])) {
      lastMapping_ = i;
      return &mappings_[i];
    }
  }
  return nullptr;
}

bool Mcu::gateOpen(Mapping& mapping, bool write) {
  if (clocks_.enabled(mapping.gate)) {
    return true;
  }
  // Reported once per block, so a loop polling a gated peripheral does not flood the report.
  if (!mapping.reportedGated) {
    mapping.reportedGated = true;
    report(std::string(write ? "write to " : "read of ") + mapping.name + " while its clock is off");
  }
  return false;
}

std::uint32_t Mcu::readRegister(const PlatformRegister& reg) {
  Mapping* m = mappingOf(reg);
  if (m == nullptr) {
    return reg.raw();
  }
  // The time passes before the model is read, so the value already reflects events that fall due
  // during the access.
  spendCycles(cost::kRegisterAccessCycles);
  if (!gateOpen(*m, false)) {
    return 0;  // a peripheral without its clock reads as zero
  }
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&reg) - m->begin);  // NOLINT
  noteAccess(*m, wordAt(offset), false);
  return m->model->read(m->blockId, wordAt(offset), reg);
}

void Mcu::writeRegister(PlatformRegister& reg, std::uint32_t value) {
  Mapping* m = mappingOf(reg);
  if (m == nullptr) {
    reg.setRaw(value);
    return;
  }
  spendCycles(cost::kRegisterAccessCycles);
  if (!gateOpen(*m, true)) {
    return;  // and its writes are lost
  }
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&reg) - m->begin);  // NOLINT
  // Comparing the count before and after the write shows whether it really changed a GPIO output;
  // rewriting the same level counts as idle.
  const std::uint64_t changesBefore = gpio_.changeCount();
  m->model->write(m->blockId, wordAt(offset), reg, value);
  noteAccess(*m, wordAt(offset), gpio_.changeCount() != changesBefore);
  // The write may have raised or unmasked an interrupt, which is offered to the NVIC before the
  // firmware goes on.
  nvic_.dispatch();
}

void Mcu::noteAccess(const Mapping& mapping, std::size_t word, bool changedOutputs) {
  constexpr std::size_t kInputData = wordAt(offsetof(GPIO_TypeDef, IDR));
  constexpr std::size_t kOutputData = wordAt(offsetof(GPIO_TypeDef, ODR));
  constexpr std::size_t kResetOnly = wordAt(offsetof(GPIO_TypeDef, BRR));
  // Counts input reads and set or reset accesses that change nothing, as a loop waiting on a pin
  // makes them. Access to ODR or to another peripheral starts the count again.
  const bool pinAccess = mapping.gpioPort && word >= kInputData && word <= kResetOnly && word != kOutputData;
  if (pinAccess && !changedOutputs) {
    ++idleAccesses_;
  } else {
    idleAccesses_ = 0;
  }
}

void Mcu::pinLevelChanged(Pin pin, bool level) {
  exti_.pinChanged(pin, level);
  for (Timer& t : timers_) {
    t.pinChanged(pin, level);
  }
}

void Mcu::clocksChanged() {
  // spendCycles divides by this copy, so it must follow every clock change.
  hclkHz_ = clocks_.hclkHz();
  clocks_.checkLimits();
  sysTick_.clockChanged();
  for (Timer& t : timers_) {
    t.clockChanged();
  }
  adc_.clockChanged();
  for (Usart& u : usarts_) {
    u.clockChanged();
  }
}

void Mcu::remapChanged() {
  for (Timer& t : timers_) {
    t.remapChanged();
  }
  for (Usart& u : usarts_) {
    u.remapChanged();
  }
}

void Mcu::spendCycles(std::uint32_t cycles) {
  // Rounded up, so that a cost above zero always moves time: one cycle at 72 MHz is 13.9 ns and
  // counts as 14. A stopped clock falls back to the HSI rate, which also avoids dividing by zero.
  const std::uint64_t hz = hclkHz_ == 0U ? kHsiNominalHz : hclkHz_;
  advanceTo(now_ + (((cycles * kNanosPerSecond) + hz - 1U) / hz));
}

// Reading an unchanged tick again and again is taken as waiting. After kIdleAccesses idle accesses
// the clock jumps straight to the next event instead of creeping there read by read, though not
// inside an exception handler. On the firmware's fiber the jump stops at the deadline, so runUntil
// gets control back in time.
std::uint32_t Mcu::readTick() {
  idleAccesses_ = tick_ == lastTickRead_ ? idleAccesses_ + 1U : 0U;
  lastTickRead_ = tick_;
  const std::optional<Nanos> next = events_.nextTime();
  if (idleAccesses_ >= cost::kIdleAccesses && next && nvic_.activeException() == 0) {
    const bool onFirmware = firmware_ && Fiber::current() == firmware_.get();
    idleAccesses_ = 0;
    advanceTo(onFirmware ? std::min(*next, deadline_) : *next);
  }
  spendCycles(cost::kGetTickCycles);
  return tick_;
}

void Mcu::spend(Nanos duration) { advanceTo(now_ + duration); }

void Mcu::advanceTo(Nanos target) {
  nvic_.dispatch();
  while (auto due = events_.popDue(target)) {
    // An action or a dispatch can itself advance the clock past this event's time; the maximum
    // keeps time from running backwards.
    now_ = std::max(now_, due->first);
    due->second();
    nvic_.dispatch();
  }
  now_ = std::max(now_, target);
  yieldIfDue();
}

void Mcu::yieldIfDue() {
  // Code outside the firmware's fiber also advances time, and Fiber::yield throws there.
  if (firmware_ && Fiber::current() == firmware_.get() && now_ >= deadline_) {
    Fiber::yield();
  }
}

void Mcu::sleepUntilEvent() {
  const bool onFirmware = firmware_ && Fiber::current() == firmware_.get();
  const std::optional<Nanos> next = events_.nextTime();
  // On the firmware's fiber an empty queue is no dead end: the sleep ends at the deadline, and the
  // caller of runUntil may then cause an interrupt.
  if (!next && !onFirmware) {
    throw CpuHalted{"the core waits for an interrupt that nothing will raise"};
  }
  Nanos wake = next ? *next : deadline_;
  if (onFirmware) {
    wake = std::min(wake, deadline_);
  }
  // Moves on by at least 1 ns, so a sleep loop makes progress even when the next event is due
  // right now.
  advanceTo(std::max(wake, now_ + 1));
}

void Mcu::halt(std::string reason) {
  halted_ = true;
  report("core halted: " + reason);
  if (firmware_ && Fiber::current() == firmware_.get()) {
    // runUntil stops resuming once halted_ is set. Destroying the fiber resumes it one last time,
    // and yield then throws, which leaves this loop and unwinds the stack.
    for (;;) {
      Fiber::yield();  // never taken up again
    }
  }
  throw CpuHalted{std::move(reason)};
}

void Mcu::idleUntil(Nanos time) {
  if (firmware_ && !firmware_->finished()) {
    throw std::logic_error("a booted firmware runs with runUntil, not idleUntil");
  }
  advanceTo(time);
}

void Mcu::boot(std::function<void()> entry) {
  if (firmware_) {
    throw std::logic_error("the firmware is already booted");
  }
  // Nothing of the entry runs yet; the fiber starts at the first resume, in runUntil.
  firmware_ = std::make_unique<Fiber>(std::move(entry));
}

void Mcu::runUntil(Nanos time) {
  if (!firmware_) {
    idleUntil(time);
    return;
  }
  // The deadline can be overrun by the step that crosses it: 5 ns before the deadline, a 14 ns
  // access returns 9 ns late.
  deadline_ = time;
  while (now_ < time && !halted_ && !firmware_->finished()) {
    firmware_->resume();
  }
  if (now_ < time && (halted_ || firmware_->finished())) {
    // Nothing runs any more; only the peripherals' own events move on.
    while (auto due = events_.popDue(time)) {
      now_ = std::max(now_, due->first);
      due->second();
      nvic_.dispatch();
    }
    now_ = time;
  }
}

}  // namespace sim
