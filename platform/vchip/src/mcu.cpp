/*
 * Builds the virtual chip from its peripheral models and one core, and carries signals between
 * them. Models send pin, clock and remap changes through ChipSignals, and the chip hands them to
 * the models concerned. A host build owns a HostCore and works on the shared simRegisters; an
 * emulated chip has its own register file and stays on noCore until attachCore. Booting, halting,
 * spending cycles and sleeping need the host core and throw on an emulated chip.
 */
#include "vchip/mcu.h"

#include <functional>
#include <limits>
#include <stdexcept>

#include "stm32f1xx_hal.h"
#include "vchip/host_core.h"

namespace vchip {

namespace {

// An emulated chip's core until it attaches: nothing runs.
class NoCore final : public ChipCore {
 public:
  [[nodiscard]] bool drivesChipTime() const override { return false; }
  void runUntil(Nanos /*time*/) override { throw std::logic_error("an emulated chip without its core"); }
  void idleUntil(Nanos /*time*/) override {
    throw std::logic_error("an emulated chip's time is its core's: it runs with the core");
  }
};

NoCore noCore;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): stateless, shared by all

}  // namespace

// Found through the active host core, so an emulated chip is not returned here.
Mcu* activeMcu() { return HostCore::active() != nullptr ? &HostCore::active()->chip() : nullptr; }

Mcu& activeChip() {
  Mcu* mcu = activeMcu();
  if (mcu == nullptr) {
    throw std::logic_error("the platform is used with no virtual chip in place");
  }
  return *mcu;
}

// context_ and clocks_ each take the other, so whichever is built first gets a reference to a
// member not yet alive and must not use it in its constructor.
Mcu::Mcu(BoardConfig board)
    : board_(board),
      ownRegisters_(board.core == CoreKind::Emulated ? std::make_unique<RegisterFile>() : nullptr),
      registers_(ownRegisters_ ? *ownRegisters_ : simRegisters),
      scheduler_(board.powerOnAt, kHsiNominalHz),
      bus_(registers_),
      hostCore_(board.core == CoreKind::HostBuild ? std::make_unique<HostCore>(*this) : nullptr),
      core_(hostCore_ ? static_cast<ChipCore*>(hostCore_.get()) : &noCore),
      context_(scheduler_, bus_, registers_, clocks_, nvic_, signals_),
      clocks_(context_, board.crystalHz),
      gpio_(context_),
      exti_(context_, gpio_),
      nvic_(context_),
      sysTick_(context_),
      timers_{{{context_, gpio_, 1}, {context_, gpio_, 2}, {context_, gpio_, 3}, {context_, gpio_, 4}}},
      spis_{{{context_, gpio_, 1}, {context_, gpio_, 2}}},
      adc_(context_),
      usarts_{{{context_, gpio_, 1}, {context_, gpio_, 2}, {context_, gpio_, 3}}} {
  scheduler_.setCoreHz(coreHz());
  // These callbacks let nvic_ ask whether a source still holds its request. They capture the
  // addresses of the chip and its timers, so the chip must not move.
  for (const IRQn_Type irq :
       {EXTI0_IRQn, EXTI1_IRQn, EXTI2_IRQn, EXTI3_IRQn, EXTI4_IRQn, EXTI9_5_IRQn, EXTI15_10_IRQn}) {
    nvic_.setRequestLevel(irq, [this, irq] { return exti_.requestActive(irq); });
  }
  for (Timer& t : timers_) {
    // TIM2 to TIM4 have consecutive interrupt numbers: timer 3 gives TIM2_IRQn + 1. Timer 1 has an
    // update interrupt of its own.
    const IRQn_Type irq = t.number() == 1 ? TIM1_UP_IRQn : static_cast<IRQn_Type>(TIM2_IRQn + t.number() - 2);
    nvic_.setRequestLevel(irq, [&t] { return t.updateRequestActive(); });
  }
  if (hostCore_) {
    hostCore_->powerOn();  // the models are in place: the firmware's RAM as a reset leaves it
  }
}

Mcu::~Mcu() {
  hostCore_.reset();  // unwinds the firmware's stack while the models still exist
  // core_ pointed into the host core just destroyed.
  core_ = &noCore;
}

// Falls back to the nominal HSI rate so that the scheduler is not given 0 Hz.
std::uint32_t Mcu::coreHz() const {
  const std::uint32_t hclk = clocks_.hclkHz();
  return hclk == 0U ? kHsiNominalHz : hclk;
}

HostCore& Mcu::hostCore() {
  if (!hostCore_) {
    throw std::logic_error("an emulated chip has no host core");
  }
  return *hostCore_;
}

// Keeps a plain pointer: the caller owns the core and must keep it alive while the chip uses it.
void Mcu::attachCore(ChipCore& core) {
  if (hostCore_) {
    throw std::logic_error("a host build's chip runs its own core");
  }
  core_ = &core;
}

std::uint64_t Mcu::blocksRun() const { return hostCore_ ? hostCore_->blocksRun() : 0U; }
std::uint64_t Mcu::skippedCycles() const { return hostCore_ ? hostCore_->skippedCycles() : 0U; }

void Mcu::setRepeatSkipping(bool on) {
  board_.skipRepeatedPasses = on;
  if (hostCore_) {
    hostCore_->setRepeatSkipping(on);
  }
}

void Mcu::boot(std::function<void()> entry) { hostCore().boot(std::move(entry)); }
bool Mcu::booted() const { return hostCore_ && hostCore_->booted(); }
bool Mcu::firmwareReturned() const { return hostCore_ && hostCore_->firmwareReturned(); }
void Mcu::halt(std::string reason) { hostCore().halt(std::move(reason)); }
void Mcu::spendCycles(std::uint64_t cycles) { hostCore().spendCycles(cycles); }
void Mcu::sleepUntilEvent() { hostCore().sleepUntilEvent(); }

void Mcu::markHalted(const std::string& reason) {
  halted_ = true;
  report("core halted: " + reason);
}

// The first reason stands: a stop that follows a halt is not reported again.
void Mcu::coreStopped(const std::string& reason) {
  if (!halted_) {
    markHalted(reason);
  }
}

// Numbers start at 1. Number 0 wraps to a huge index, which at() rejects by throwing.
Timer& Mcu::timer(int number) { return timers_.at(static_cast<std::size_t>(number - 1)); }
Spi& Mcu::spi(int number) { return spis_.at(static_cast<std::size_t>(number - 1)); }
const Spi& Mcu::spi(int number) const { return spis_.at(static_cast<std::size_t>(number - 1)); }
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
        // Several channels may be routed to one pin, so one that is not driving is passed over and
        // the search goes on.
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

void Mcu::pinLevelChanged(Pin pin, bool level) {
  // Most pin changes (chip selects, data lines) reach no timer's input.
  const bool toTimer = (timerInputPins() >> static_cast<unsigned>(pin.index()) & 1U) != 0U;
  // The external line must stay on the left of the ||: on the right it would be skipped for timer
  // pins, which would then lose their interrupts.
  pinReachedCore_ = exti_.pinChanged(pin, level) || toTimer;
  // An open span survives only changes of its own chip select that reach neither an external line
  // nor a timer input.
  if (span_.open && (!(pin == span_.chipSelect) || pinReachedCore_)) {
    span_.spoiled = true;
  }
  if (!toTimer) {
    return;
  }
  for (Timer& t : timers_) {
    t.pinChanged(pin, level);
  }
}

// The mask of pins on channels 1 and 2 of the timers, rebuilt when MAPR differs from the value it
// was built for. A channel pin that depended on anything else would go stale here.
std::uint64_t Mcu::timerInputPins() {
  const std::uint32_t mapr = gpio_.remap();
  if (timerInputsMapr_ != mapr) {
    timerInputPins_ = 0;
    for (const Timer& t : timers_) {
      for (const int channel : {1, 2}) {
        if (const std::optional<Pin> pin = t.channelPin(channel)) {
          timerInputPins_ |= std::uint64_t{1} << static_cast<unsigned>(pin->index());
        }
      }
    }
    timerInputsMapr_ = mapr;
  }
  return timerInputPins_;
}

void Mcu::clocksChanged() {
  // The scheduler takes the new rate before the models recompute their timing, and the core comes
  // last, when their events are up to date.
  scheduler_.setCoreHz(coreHz());
  clocks_.checkLimits();
  sysTick_.clockChanged();
  for (Timer& t : timers_) {
    t.clockChanged();
  }
  adc_.clockChanged();
  for (Usart& u : usarts_) {
    u.clockChanged();
  }
  core_->clocksChanged();  // the blocks up to the next event take a new time
}

// Called after MAPR is stored. The timer input mask needs no call here, as timerInputPins compares
// MAPR itself.
void Mcu::remapChanged() {
  for (Timer& t : timers_) {
    t.remapChanged();
  }
  for (Usart& u : usarts_) {
    u.remapChanged();
  }
}

// These forward straight to the chip, so a model's signal takes effect before the call returns.
void ChipSignals::report(std::string message) const { chip_.report(std::move(message)); }
void ChipSignals::clocksChanged() const { chip_.clocksChanged(); }
void ChipSignals::remapChanged() const { chip_.remapChanged(); }
void ChipSignals::pinLevelChanged(Pin pin, bool level) const { chip_.pinLevelChanged(pin, level); }
void ChipSignals::worldChanged() const { chip_.changeWorld(); }
bool ChipSignals::coreHalted() const { return chip_.halted(); }
void ChipSignals::allowDirectRead(const PlatformRegister& reg, bool allowed) const {
  chip_.allowDirectRead(reg, allowed);
}
void ChipSignals::offerBufferedWrite(Spi& bus, std::uint32_t statusAfter) const {
  chip_.offerBufferedWrite(bus, statusAfter);
}
bool ChipSignals::openBusSpan(const Spi& bus, Pin chipSelect) const { return chip_.openBusSpan(bus, chipSelect); }
void ChipSignals::closeBusSpan(std::optional<Nanos> answersHoldUntil) const { chip_.closeBusSpan(answersHoldUntil); }

}  // namespace vchip
