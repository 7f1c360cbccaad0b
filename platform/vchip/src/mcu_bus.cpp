// The chip's accesses and its time: word accesses routed to the models that own
// them (from either core), the world's version they move, the bus spans that may
// leave it as it was, and the advance of time through what falls due.
#include <algorithm>
#include <stdexcept>

#include "stm32f1xx_hal.h"
#include "vchip/mcu.h"

namespace vchip {

namespace {

// Under the address sanitizer the firmware's RAM sections carry its redzones (some
// 190 KiB for the locator), too much to compare at every poll of a status flag:
// there only tick and input-pin reads end a repeating pass.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kQuietReadsEndPasses = false;
#else
constexpr bool kQuietReadsEndPasses = true;
#endif

}  // namespace

void Mcu::advanceTo(Nanos target, std::uint64_t fraction) {
  // Until the end, nothing the core armed holds: a handler taken on the way
  // charges its work in full, so that an event due meanwhile runs at its own time.
  toCore([](auto& core) { core.advanceBegins(); });
  takeInterrupts();
  EventQueue::Due due;
  while (scheduler_.events().popDue(target, due)) {
    changeWorld(span_.open && span_.bus->endsFrame(due.handle));
    scheduler_.reach(due.handle.time);
    toCore([](auto& core) { core.advanceBegins(); });
    due.run();
    takeInterrupts();
  }
  scheduler_.moveTo(target, fraction);
  toCore([](auto& core) { core.advanceEnded(); });
}

void Mcu::catchUp(Nanos time) {
  if (core_->drivesChipTime()) {
    throw std::logic_error("a host build's chip keeps its own time");
  }
  if (time > now()) {
    advanceTo(time);
  }
}

bool Mcu::reportGated(RegisterBus::Mapping& mapping, bool write) {
  if (!mapping.reportedGated) {
    mapping.reportedGated = true;
    report(std::string(write ? "write to " : "read of ") + mapping.name + " while its clock is off");
  }
  return false;
}

std::uint32_t Mcu::readMapped(RegisterBus::Mapping& mapping, const PlatformRegister& reg, const FirmwareFrame* frame) {
  if (!gateOpen(mapping, false)) {
    changeWorld();
    return 0;  // a peripheral without its clock reads as zero
  }
  const std::size_t word = RegisterBus::wordIn(mapping, reg);
  // Input levels change only with an event, and so do the flags of a quiet read; any
  // other register may change by reading it or with time.
  if ((mapping.gpioPort && word == wordAt(offsetof(GPIO_TypeDef, IDR))) ||
      (kQuietReadsEndPasses && mapping.model->readIsQuiet(mapping.blockId, word))) {
    toCore([frame](auto& core) { core.quietRead(frame); });
    return mapping.model->read(mapping.blockId, word, reg);
  }
  changeWorld(ofSpan(mapping.model));
  const Nanos nextBefore = scheduler_.nextEventOr(Scheduler::kNoEvent);
  const std::uint32_t value = mapping.model->read(mapping.blockId, word, reg);
  rearmIfEventsMoved(nextBefore);  // the read may have scheduled an event
  return value;
}

void Mcu::writeMapped(RegisterBus::Mapping& mapping, PlatformRegister& reg, std::uint32_t value) {
  if (!gateOpen(mapping, true)) {
    changeWorld();
    return;  // and its writes are lost
  }
  const std::size_t word = RegisterBus::wordIn(mapping, reg);
  const std::uint64_t changesBefore = gpio_.changeCount();
  const Nanos nextBefore = scheduler_.nextEventOr(Scheduler::kNoEvent);
  const bool spanWasOpen = span_.open;
  writingPins_ = mapping.gpioPort;
  mapping.model->write(mapping.blockId, word, reg, value);
  writingPins_ = false;
  if (mapping.model == &clocks_) {
    toCore([](auto& core) { core.clocksWritten(); });  // a clock gate may have opened or closed
  }
  noteWrite(mapping, word, gpio_.changeCount() != changesBefore, spanWasOpen);
  if (spanWasOpen != span_.open) {
    // A span opens and closes with its select line alone: a write that moved another
    // pin too changed the world before the span or after it.
    const bool onlyTheSelectMoved = gpio_.changeCount() - changesBefore == 1U && isSetOrReset(word);
    if (span_.open) {
      span_.spoiled = span_.spoiled || !onlyTheSelectMoved;
    } else {
      if (span_.quiet && onlyTheSelectMoved) {
        worldVersion_ = span_.versionBefore;  // the span changed nothing
      }
      span_.quiet = false;
    }
  }
  takeInterrupts();
  rearmIfEventsMoved(nextBefore);  // the write may have scheduled an event
}

bool Mcu::isSetOrReset(std::size_t word) {
  return word == wordAt(offsetof(GPIO_TypeDef, BSRR)) || word == wordAt(offsetof(GPIO_TypeDef, BRR));
}

void Mcu::noteWrite(const RegisterBus::Mapping& mapping, std::size_t word, bool changedOutputs, bool spanWasOpen) {
  const bool setOrReset = isSetOrReset(word);
  if (!mapping.gpioPort || !setOrReset || changedOutputs) {
    // A span's select line moving: any other pin that moved has spoiled it already.
    changeWorld(ofSpan(mapping.model) || (mapping.gpioPort && setOrReset && (span_.open || spanWasOpen)));
  }
}

bool Mcu::openBusSpan(const Spi& bus, Pin chipSelect) {
  // Only the firmware's own pin writes open spans, whose every other effect the chip sees.
  if (span_.open || !writingPins_ || !core_->mayOpenBusSpan()) {
    span_.spoiled = span_.spoiled || span_.open;
    return false;
  }
  // Only the bus may hear the select line, and the line's fall must have reached
  // nothing else in the chip, for the span's skipped repeats to miss nothing.
  span_ = BusSpan{true, pinReachedCore_ || gpio_.watchersOf(chipSelect) != 1U, false, &bus, chipSelect, worldVersion_};
  core_->busSpanOpened();  // nothing is skipped inside a span
  return true;
}

void Mcu::closeBusSpan(std::optional<Nanos> answersHoldUntil) {
  if (!span_.open) {
    return;
  }
  span_.open = false;
  span_.quiet = !span_.spoiled && answersHoldUntil.has_value();
  if (span_.quiet) {
    core_->quietBusSpan(*answersHoldUntil);
  }
}

std::optional<std::uint32_t> Mcu::busRead(std::uint32_t address) {
  const auto [mapping, reg] = bus_.registerAt(address);
  if (mapping == nullptr) {
    return std::nullopt;
  }
  return readMapped(*mapping, *reg, nullptr);
}

bool Mcu::busWrite(std::uint32_t address, std::uint32_t value) {
  const auto [mapping, reg] = bus_.registerAt(address);
  if (mapping == nullptr) {
    return false;
  }
  writeMapped(*mapping, *reg, value);
  return true;
}

std::optional<std::uint32_t> Mcu::peekRegister(std::uint32_t address) {
  const auto [mapping, reg] = bus_.registerAt(address);
  if (mapping == nullptr) {
    return std::nullopt;
  }
  return reg->raw();
}

}  // namespace vchip
