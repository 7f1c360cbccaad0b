// What the emulated core sees of the chip around it: the peripheral and system
// regions, the clocks that time its instructions, the chip's flow of time, and
// the interrupt controller's choice of exception. Tests put a fake behind it;
// the kit puts the virtual chip's own register models behind it.
#pragma once

#include <cstdint>
#include <optional>

#include "vchip/time.h"

namespace vchip::emu {

// The clocks in force, as the core's cycle count turns into time.
struct CoreClock {
  std::uint32_t hclkHz = 8'000'000;  // the core and AHB clock
  std::uint32_t flashWaitStates = 0;

  bool operator==(const CoreClock&) const = default;
};

class Bus {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  virtual ~Bus() = default;

  // --- the peripheral region (0x40000000-) and the system region (0xE0000000-)
  // A read or write of `bytes` (1, 2 or 4) at `address`, done at virtual time `now`;
  // nullopt or false is a bus error, which faults the core.
  virtual std::optional<std::uint32_t> read(std::uint32_t address, unsigned bytes, Nanos now) = 0;
  virtual bool write(std::uint32_t address, unsigned bytes, std::uint32_t value, Nanos now) = 0;
  // Core cycles an access to `address` takes beyond the instruction's own (bus bridges).
  [[nodiscard]] virtual std::uint32_t accessCycles(std::uint32_t address) const = 0;
  // Read again after every write, since only a register write changes it, and as
  // each run starts. What the bus derives from the clocks (its bridges' cycles) may
  // be brought up to date here.
  [[nodiscard]] virtual CoreClock clock() = 0;

  // --- time
  // The chip's models catch up with the core: everything due up to `now` happens.
  virtual void advanceTo(Nanos now) = 0;
  // When something next happens on its own (a timer, a device); nullopt for never.
  [[nodiscard]] virtual std::optional<Nanos> nextEvent() const = 0;
  // A count that moves whenever what the core could read from the bus may have
  // changed other than by the passing of time: an event, a write, a read with a side
  // effect or whose value moves with time. Between two equal counts every read saw a
  // status that only those change. nullopt: not known, and no loop pass is skipped.
  [[nodiscard]] virtual std::optional<std::uint64_t> stateVersion() const { return std::nullopt; }

  // --- exceptions (numbers as the vector table counts them: 15 SysTick, 16 + IRQn)
  // The pending exception that would pre-empt the active ones, by priority; 0 when
  // none would. The core applies PRIMASK itself.
  [[nodiscard]] virtual int exceptionToTake() const = 0;
  virtual void exceptionEntered(int exception) = 0;   // pending becomes active
  virtual void exceptionReturned(int exception) = 0;  // active no more
  // SCB->VTOR and SCB->CCR's STKALIGN bit, read without the cost of a bus access.
  [[nodiscard]] virtual std::uint32_t vectorTableOffset() const = 0;
  [[nodiscard]] virtual bool alignsStackFrames() const = 0;
};

}  // namespace vchip::emu
