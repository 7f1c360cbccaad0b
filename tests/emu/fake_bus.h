// A bus for the core's tests: registers as plain words with a log of accesses,
// timed actions, and an interrupt controller with a priority per exception and
// a stack of active ones, as small as the tests need. A core that asks it to
// advance to one moment over and over, never moving on, is stopped with an
// exception instead of spinning for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "emu/bus.h"

namespace vchip::emu {

struct BusAccess {
  bool write;
  std::uint32_t address;
  std::uint32_t value;
  Nanos time;

  bool operator==(const BusAccess&) const = default;
};

class FakeBus final : public Bus {
 public:
  CoreClock clockNow;
  std::uint32_t peripheralCycles = 2;
  std::uint32_t vtor = 0;
  bool stackAlign = false;
  std::map<std::uint32_t, std::uint32_t> registers;  // address -> value read
  std::set<std::uint32_t> missing;                   // addresses that answer with a bus error
  std::function<void(std::uint32_t address, std::uint32_t value)> onWrite;
  std::vector<BusAccess> accesses;
  std::vector<int> entered;
  std::vector<int> returned;
  // With `reportsVersion`, the bus counts its changes as the virtual chip does:
  // every write, every event and every read of an address not in `quiet`.
  bool reportsVersion = false;
  std::set<std::uint32_t> quiet;
  // As the virtual chip's models catch up: only with time that has moved on, so an
  // action set for the moment the bus last reached waits until the core moves past it.
  bool catchesUpOnlyForward = false;

  // Pends `exception` at `time`; a lower `priority` pre-empts a higher one.
  void raiseAt(Nanos time, int exception, int priority);
  void at(Nanos time, std::function<void()> action) { events_.emplace(time, std::move(action)); }
  void pend(int exception) { pending_.insert(exception); }
  void setPriority(int exception, int priority) { priorities_[exception] = priority; }

  std::optional<std::uint32_t> read(std::uint32_t address, unsigned bytes, Nanos now) override;
  bool write(std::uint32_t address, unsigned bytes, std::uint32_t value, Nanos now) override;
  [[nodiscard]] std::uint32_t accessCycles(std::uint32_t /*address*/) const override { return peripheralCycles; }
  [[nodiscard]] CoreClock clock() override { return clockNow; }
  void advanceTo(Nanos now) override;
  [[nodiscard]] std::optional<Nanos> nextEvent() const override;
  [[nodiscard]] std::optional<std::uint64_t> stateVersion() const override;
  [[nodiscard]] int exceptionToTake() const override;
  void exceptionEntered(int exception) override;
  void exceptionReturned(int exception) override;
  [[nodiscard]] std::uint32_t vectorTableOffset() const override { return vtor; }
  [[nodiscard]] bool alignsStackFrames() const override { return stackAlign; }

 private:
  [[nodiscard]] int priorityOf(int exception) const;

  std::multimap<Nanos, std::function<void()>> events_;
  std::set<int> pending_;
  std::vector<int> active_;
  std::map<int, int> priorities_;
  std::uint64_t version_ = 0;
  std::optional<Nanos> reached_;  // where the last advance went
  int advancesInPlace_ = 0;
};

}  // namespace vchip::emu
