#include "vchip/mcu.h"

#include <functional>
#include <limits>
#include <stdexcept>

#include "stm32f1xx_hal.h"
#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/firmware_ram.h"

namespace vchip {

namespace {

Mcu* active = nullptr;

// Under the address sanitizer the firmware's RAM sections carry its redzones (some
// 190 KiB for the locator), too much to compare at every poll of a status flag:
// there only tick and input-pin reads end a repeating pass.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kQuietReadsEndPasses = false;
#else
constexpr bool kQuietReadsEndPasses = true;
#endif

}  // namespace

Mcu* activeMcu() { return active; }

Mcu& activeChip() {
  if (active == nullptr) {
    throw std::logic_error("the platform is used with no virtual chip in place");
  }
  return *active;
}

Mcu::Mcu(BoardConfig board)
    : board_(board),
      ownRegisters_(board.core == CoreKind::Emulated ? std::make_unique<RegisterFile>() : nullptr),
      registers_(ownRegisters_ ? *ownRegisters_ : simRegisters),
      now_(board.powerOnAt),
      clocks_(*this, board.crystalHz),
      gpio_(*this),
      exti_(*this),
      nvic_(*this),
      sysTick_(*this),
      timers_{{{*this, 1}, {*this, 2}, {*this, 3}, {*this, 4}}},
      spis_{{{*this, 1}, {*this, 2}}},
      adc_(*this),
      usarts_{{{*this, 1}, {*this, 2}, {*this, 3}}} {
  hclkHz_ = clocks_.hclkHz();
  coreDivider_ = Divider{coreHz()};
  if (!emulated()) {
    if (active != nullptr) {
      throw std::logic_error("one virtual chip per firmware image");
    }
    active = this;
    restoreFirmwareRam();  // a new chip is a power-on: the firmware's RAM as a reset leaves it
    kitBlockClock.count = 0;
    kitBlockClock.direct = 0;
    kitBlockClock.skipped = 0;
    kitTickPlace = TickPlace{};
    kitHeldMarks = HeldMarks{1, 1, {0, 0}};  // nothing looked at yet
    kitBufferedWrite = BufferedWrite{};
    armBlockLimit(false);
    kitDirectReads.file = &registers_;
    kitDirectReads.bytes = sizeof(RegisterFile);
    publishDirectReads();
    publishTick();
  }
  for (const IRQn_Type irq :
       {EXTI0_IRQn, EXTI1_IRQn, EXTI2_IRQn, EXTI3_IRQn, EXTI4_IRQn, EXTI9_5_IRQn, EXTI15_10_IRQn}) {
    nvic_.setRequestLevel(irq, [this, irq] { return exti_.requestActive(irq); });
  }
  for (Timer& t : timers_) {
    const IRQn_Type irq = t.number() == 1 ? TIM1_UP_IRQn : static_cast<IRQn_Type>(TIM2_IRQn + t.number() - 2);
    nvic_.setRequestLevel(irq, [&t] { return t.updateRequestActive(); });
  }
}

Mcu::~Mcu() {
  firmware_.reset();  // unwinds the firmware's stack while the models still exist
  if (!emulated()) {
    active = nullptr;
    kitBlockClock.limit = std::numeric_limits<std::uint64_t>::max();
    kitTickPlace = TickPlace{};
    kitBufferedWrite = BufferedWrite{};
    kitDirectReads.file = nullptr;
    kitDirectReads.bytes = 0;
    kitDirectReads.allowed.fill(0);
  }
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

void Mcu::mapRegisters(const void* block, std::size_t bytes, std::uint32_t busAddress, RegisterModel& model,
                       int blockId, ClockGate gate, const char* name) {
  const bool gpioPort =
      gate == ClockGate::GpioA || gate == ClockGate::GpioB || gate == ClockGate::GpioC || gate == ClockGate::GpioD;
  const Mapping mapping{static_cast<const std::byte*>(block),
                        bytes,
                        busAddress,
                        &model,
                        blockId,
                        clocks_.gateBit(gate),
                        name,
                        false,
                        gpioPort};
  if (mappings_.size() >= std::numeric_limits<std::uint8_t>::max()) {
    throw std::logic_error("more register blocks than the lookup holds");
  }
  mappings_.push_back(mapping);
  // The block's words, by their place in the register file.
  mappingOfWord_.resize(kRegisterFileWords, 0);
  const std::size_t first = wordOfFile(mapping.begin);
  for (std::size_t w = first; w < first + (bytes / sizeof(std::uint32_t)); ++w) {
    mappingOfWord_.at(w) = static_cast<std::uint8_t>(mappings_.size());
  }
}

std::size_t Mcu::wordOfFile(const std::byte* address) const {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): positions within one object, compared as numbers
  const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(&registers_);
  return offset / sizeof(std::uint32_t);  // beyond the file when the address is before it
}

Mcu::Mapping* Mcu::mappingOf(const PlatformRegister& reg) {
  const std::size_t word =
      wordOfFile(reinterpret_cast<const std::byte*>(&reg));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  if (word >= mappingOfWord_.size()) {
    return nullptr;
  }
  const std::uint8_t index = mappingOfWord_[word];
  return index == 0U ? nullptr : &mappings_[index - 1U];
}

void Mcu::allowDirectRead(const PlatformRegister& reg, bool allowed) {
  if (emulated()) {
    return;  // an emulated core reads over its bus
  }
  const std::size_t word =
      wordOfFile(reinterpret_cast<const std::byte*>(&reg));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  directAllowed_.at(word) = allowed ? 1U : 0U;
  if (active == this) {
    publishDirectRead(word);  // before the chip is in place, its constructor publishes them all
  }
}

void Mcu::offerBufferedWrite(Spi& bus, std::uint32_t statusAfter) {
  if (emulated() || active != this || span_.open || !onFirmwareFiber()) {
    return;
  }
  PlatformRegister& data = bus.dataRegister();
  const Mapping* m = mappingOf(data);
  if (m != nullptr && m->gate.open()) {
    kitBufferedWrite.offered = &data;
    kitBufferedWrite.status = &bus.statusRegister();
    kitBufferedWrite.statusAfter = statusAfter;
    bufferedBus_ = &bus;
  }
}

void Mcu::applyBufferedWrite() {
  // All that writeMapped would do besides is moot for such a write: its clock is on,
  // it is no pin's, no span is open, and it neither schedules nor raises anything.
  kitBufferedWrite.pending = nullptr;
  bufferedBus_->takeWaitingData(kitBufferedWrite.value);
  changeWorld();
}

void Mcu::publishDirectRead(std::size_t word) {
  const std::uint8_t index = word < mappingOfWord_.size() ? mappingOfWord_[word] : 0U;
  const bool open = index != 0U && mappings_[index - 1U].gate.open();
  kitDirectReads.allowed.at(word) = directAllowed_.at(word) != 0U && open ? 1U : 0U;
}

void Mcu::publishDirectReads() {
  for (std::size_t word = 0; word < directAllowed_.size(); ++word) {
    publishDirectRead(word);
  }
}

void Mcu::publishTick() const {
  if (!emulated()) {
    kitTickCount = tick_;
  }
}

bool Mcu::reportGated(Mapping& mapping, bool write) {
  if (!mapping.reportedGated) {
    mapping.reportedGated = true;
    report(std::string(write ? "write to " : "read of ") + mapping.name + " while its clock is off");
  }
  return false;
}

std::uint32_t Mcu::readRegister(const PlatformRegister& reg, const FirmwareFrame* frame) {
  Mapping* m = mappingOf(reg);
  if (m == nullptr) {
    return reg.raw();
  }
  spendCycles(cost::kRegisterAccessCycles);
  return readMapped(*m, reg, frame);
}

std::uint32_t Mcu::readMapped(Mapping& mapping, const PlatformRegister& reg, const FirmwareFrame* frame) {
  if (!gateOpen(mapping, false)) {
    changeWorld();
    return 0;  // a peripheral without its clock reads as zero
  }
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&reg) - mapping.begin);  // NOLINT
  const std::size_t word = wordAt(offset);
  // Input levels change only with an event, and so do the flags of a quiet read; any
  // other register may change by reading it or with time.
  if ((mapping.gpioPort && word == wordAt(offsetof(GPIO_TypeDef, IDR))) ||
      (kQuietReadsEndPasses && mapping.model->readIsQuiet(mapping.blockId, word))) {
    skipRepeatedPasses(frame);
    return mapping.model->read(mapping.blockId, word, reg);
  }
  changeWorld(ofSpan(mapping.model));
  const Nanos nextBefore = events_.nextTimeOr(kNoEvent);
  const std::uint32_t value = mapping.model->read(mapping.blockId, word, reg);
  rearmIfEventsMoved(nextBefore);  // the read may have scheduled an event
  return value;
}

void Mcu::writeRegister(PlatformRegister& reg, std::uint32_t value) {
  Mapping* m = mappingOf(reg);
  if (m == nullptr) {
    reg.setRaw(value);
    return;
  }
  spendCycles(cost::kRegisterAccessCycles);
  writeMapped(*m, reg, value);
}

void Mcu::writeMapped(Mapping& mapping, PlatformRegister& reg, std::uint32_t value) {
  if (!gateOpen(mapping, true)) {
    changeWorld();
    return;  // and its writes are lost
  }
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&reg) - mapping.begin);  // NOLINT
  const std::uint64_t changesBefore = gpio_.changeCount();
  const Nanos nextBefore = events_.nextTimeOr(kNoEvent);
  const bool spanWasOpen = span_.open;
  writingPins_ = mapping.gpioPort;
  mapping.model->write(mapping.blockId, wordAt(offset), reg, value);
  writingPins_ = false;
  if (mapping.model == &clocks_ && !emulated()) {
    publishDirectReads();  // a clock gate may have opened or closed
  }
  noteWrite(mapping, wordAt(offset), gpio_.changeCount() != changesBefore, spanWasOpen);
  if (spanWasOpen != span_.open) {
    // A span opens and closes with its select line alone: a write that moved another
    // pin too changed the world before the span or after it.
    const bool onlyTheSelectMoved = gpio_.changeCount() - changesBefore == 1U && isSetOrReset(wordAt(offset));
    if (span_.open) {
      span_.spoiled = span_.spoiled || !onlyTheSelectMoved;
    } else {
      if (span_.quiet && onlyTheSelectMoved) {
        worldVersion_ = span_.versionBefore;  // the span changed nothing
      }
      span_.quiet = false;
    }
  }
  nvic_.dispatch();
  rearmIfEventsMoved(nextBefore);  // the write may have scheduled an event
}

// The hook's stop was armed for the next event after the access's charge; only an
// event that the access added or removed moves it.
void Mcu::rearmIfEventsMoved(Nanos nextBefore) {
  if (events_.nextTimeOr(kNoEvent) != nextBefore) {
    armBlockLimit();
  }
}

bool Mcu::isSetOrReset(std::size_t word) {
  return word == wordAt(offsetof(GPIO_TypeDef, BSRR)) || word == wordAt(offsetof(GPIO_TypeDef, BRR));
}

void Mcu::noteWrite(const Mapping& mapping, std::size_t word, bool changedOutputs, bool spanWasOpen) {
  const bool setOrReset = isSetOrReset(word);
  if (!mapping.gpioPort || !setOrReset || changedOutputs) {
    // A span's select line moving: any other pin that moved has spoiled it already.
    changeWorld(ofSpan(mapping.model) || (mapping.gpioPort && setOrReset && (span_.open || spanWasOpen)));
  }
}

void Mcu::pinLevelChanged(Pin pin, bool level) {
  // Most pin changes (chip selects, data lines) reach no timer's input.
  const bool toTimer = (timerInputPins() >> static_cast<unsigned>(pin.index()) & 1U) != 0U;
  pinReachedCore_ = exti_.pinChanged(pin, level) || toTimer;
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

bool Mcu::openBusSpan(const Spi& bus, Pin chipSelect) {
  // Only the firmware's own pin writes open spans, whose every other effect the chip sees.
  if (span_.open || !writingPins_ || emulated() || !onFirmwareFiber()) {
    span_.spoiled = span_.spoiled || span_.open;
    return false;
  }
  // Only the bus may hear the select line, and the line's fall must have reached
  // nothing else in the chip, for the span's skipped repeats to miss nothing.
  span_ = BusSpan{true, pinReachedCore_ || gpio_.watchersOf(chipSelect) != 1U, false, &bus, chipSelect, worldVersion_};
  kitTickPlace.mayNote = 0;  // nothing is skipped inside a span
  return true;
}

void Mcu::closeBusSpan(std::optional<Nanos> answersHoldUntil) {
  if (!span_.open) {
    return;
  }
  span_.open = false;
  span_.quiet = !span_.spoiled && answersHoldUntil.has_value();
  if (span_.quiet) {
    repeatsSawSpans_ = true;
    answersHold_ = std::min(answersHold_, *answersHoldUntil);
  }
}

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
  if (nowFraction_ != 0) {
    ++now_;  // the fraction counts periods of the old clock: round up to the next nanosecond
    nowFraction_ = 0;
  }
  hclkHz_ = clocks_.hclkHz();
  coreDivider_ = Divider{coreHz()};
  clocks_.checkLimits();
  sysTick_.clockChanged();
  for (Timer& t : timers_) {
    t.clockChanged();
  }
  adc_.clockChanged();
  for (Usart& u : usarts_) {
    u.clockChanged();
  }
  armBlockLimit();  // the blocks up to the next event take a new time
}

void Mcu::remapChanged() {
  for (Timer& t : timers_) {
    t.remapChanged();
  }
  for (Usart& u : usarts_) {
    u.remapChanged();
  }
}

}  // namespace vchip
