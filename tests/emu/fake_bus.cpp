#include "fake_bus.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vchip::emu {

void FakeBus::raiseAt(Nanos time, int exception, int priority) {
  setPriority(exception, priority);
  at(time, [this, exception] { pend(exception); });
}

std::optional<std::uint32_t> FakeBus::read(std::uint32_t address, unsigned /*bytes*/, Nanos now) {
  if (missing.contains(address)) {
    return std::nullopt;
  }
  const auto found = registers.find(address);
  const std::uint32_t value = found == registers.end() ? 0U : found->second;
  accesses.push_back({false, address, value, now});
  version_ += quiet.contains(address) ? 0U : 1U;
  return value;
}

bool FakeBus::write(std::uint32_t address, unsigned /*bytes*/, std::uint32_t value, Nanos now) {
  if (missing.contains(address)) {
    return false;
  }
  accesses.push_back({true, address, value, now});
  // Stored before the callback runs, so onWrite sees the new value and may override it.
  registers[address] = value;
  ++version_;
  if (onWrite) {
    onWrite(address, value);
  }
  return true;
}

void FakeBus::advanceTo(Nanos now) {
  constexpr int kMostAdvancesInPlace = 1000;
  const bool inPlace = reached_ && now <= *reached_;
  advancesInPlace_ = inPlace ? advancesInPlace_ + 1 : 0;
  if (advancesInPlace_ > kMostAdvancesInPlace) {
    throw std::runtime_error("the core asks for the same moment over and over: it makes no progress");
  }
  reached_ = now;
  if (inPlace && catchesUpOnlyForward) {
    return;
  }
  while (!events_.empty() && events_.begin()->first <= now) {
    auto action = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    ++version_;
    action();
  }
}

std::optional<Nanos> FakeBus::nextEvent() const {
  if (events_.empty()) {
    return std::nullopt;
  }
  return events_.begin()->first;
}

std::optional<std::uint64_t> FakeBus::stateVersion() const {
  return reportsVersion ? std::optional<std::uint64_t>{version_} : std::nullopt;
}

int FakeBus::priorityOf(int exception) const {
  const auto found = priorities_.find(exception);
  return found == priorities_.end() ? 0 : found->second;
}

int FakeBus::exceptionToTake() const {
  int running = std::numeric_limits<int>::max();
  for (const int e : active_) {
    running = std::min(running, priorityOf(e));
  }
  int best = 0;
  for (const int e : pending_) {
    // Strictly lower, so an equal priority does not pre-empt. Ties go to the smallest number, as
    // the set iterates upwards, and 0 means nothing to take.
    if (priorityOf(e) < running && (best == 0 || priorityOf(e) < priorityOf(best))) {
      best = e;
    }
  }
  return best;
}

void FakeBus::exceptionEntered(int exception) {
  pending_.erase(exception);
  active_.push_back(exception);
  entered.push_back(exception);
}

void FakeBus::exceptionReturned(int exception) {
  const auto found = std::find(active_.begin(), active_.end(), exception);
  if (found != active_.end()) {
    active_.erase(found);
  }
  returned.push_back(exception);
}

}  // namespace vchip::emu
