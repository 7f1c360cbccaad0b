// What a peripheral model may reach of the chip it sits in: the time and its
// events, the clocks, its register blocks and their place on the bus, interrupt
// requests, and the signals it gives the chip. Models hold this instead of the
// whole chip; one that works with another block (a bus with its pins, a line with
// its port) is given that block itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "stm32f103xb.h"
#include "vchip/pin.h"
#include "vchip/register_file.h"
#include "vchip/register_model.h"
#include "vchip/scheduler.h"

class PlatformRegister;

namespace vchip {

class ClockTree;
class Mcu;
class Nvic;
class RegisterBus;
class Spi;
enum class ClockGate : std::uint8_t;

// What the models tell the chip, which passes on to its core what concerns it: a
// narrow handle on the chip, whose calls are the chip's own, made directly (they sit
// in every pin change and SPI frame).
class ChipSignals {
 public:
  explicit ChipSignals(Mcu& chip) : chip_(chip) {}

  // A fault in how the firmware drives the chip, for the diagnostics.
  void report(std::string message) const;
  void clocksChanged() const;
  void remapChanged() const;
  // A level a model drives or watches may have changed.
  void pinLevelChanged(Pin pin, bool level) const;
  // Something the firmware can observe changed outside its own accesses.
  void worldChanged() const;
  [[nodiscard]] bool coreHalted() const;

  // The stored value of `reg` is what a read returns now, with nothing else for
  // the read to do: the core may read it in place until the model says no.
  void allowDirectRead(const PlatformRegister& reg, bool allowed) const;
  // The next write of `bus`'s data register would only fill its empty buffer and
  // leave the status word at `statusAfter`: it may wait for the core's next entry.
  void offerBufferedWrite(Spi& bus, std::uint32_t statusAfter) const;
  // A bus transaction from an idle bus, framed by `chipSelect`, opens; as it
  // closes, whether it left the bus and its devices as they were and until when
  // their answers hold. False where the chip does not follow this one (see Mcu).
  [[nodiscard]] bool openBusSpan(const Spi& bus, Pin chipSelect) const;
  void closeBusSpan(std::optional<Nanos> answersHoldUntil) const;

 private:
  Mcu& chip_;
};

class PeripheralContext {
 public:
  PeripheralContext(Scheduler& scheduler, RegisterBus& bus, RegisterFile& registers, ClockTree& clocks, Nvic& nvic,
                    const ChipSignals& chip)
      : scheduler_(scheduler), bus_(bus), registers_(registers), clocks_(clocks), nvic_(nvic), chip_(chip) {}

  [[nodiscard]] Nanos now() const { return scheduler_.now(); }
  // The fraction of the current nanosecond run, in 1 / hclk.
  [[nodiscard]] std::uint32_t nowFraction() const { return static_cast<std::uint32_t>(scheduler_.fraction()); }
  [[nodiscard]] EventQueue& events() const { return scheduler_.events(); }
  [[nodiscard]] ClockTree& clocks() const { return clocks_; }
  [[nodiscard]] RegisterFile& registers() const { return registers_; }
  // Maps a model's block; its reads and writes go to `model` while `gate` is open.
  void mapRegisters(const void* block, std::size_t bytes, std::uint32_t busAddress, RegisterModel& model, int blockId,
                    ClockGate gate, const char* name) const;
  // Raises an interrupt request (pending until taken or cleared).
  void raise(IRQn_Type irq) const;
  void report(std::string message) const { chip_.report(std::move(message)); }
  [[nodiscard]] const ChipSignals& chip() const { return chip_; }

 private:
  Scheduler& scheduler_;
  RegisterBus& bus_;
  RegisterFile& registers_;
  ClockTree& clocks_;
  Nvic& nvic_;
  const ChipSignals& chip_;
};

}  // namespace vchip
