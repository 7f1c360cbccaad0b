// The chip's time: the current nanosecond and the fraction of it the core has run
// (in periods of the core clock, so that time is exact in core cycles however the
// work is split), the core clock itself, and the events the models scheduled. It
// does arithmetic only; the chip decides what happens as time moves
// (Mcu::advanceTo), and each core how its work turns into cycles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "vchip/divider.h"
#include "vchip/event_queue.h"
#include "vchip/time.h"

namespace vchip {

class Scheduler {
 public:
  // The next event's time where there is none.
  static constexpr Nanos kNoEvent = std::numeric_limits<Nanos>::max();
  // Below this many cycles, times a second's nanoseconds, time arithmetic fits 64
  // bits with any core clock below 2^32 Hz.
  static constexpr std::uint64_t kFewCycles = std::uint64_t{1} << 33U;

  Scheduler(Nanos start, std::uint32_t coreHz);

  [[nodiscard]] Nanos now() const { return now_; }
  // The fraction of the current nanosecond run, in 1 / core clock.
  [[nodiscard]] std::uint64_t fraction() const { return fraction_; }
  [[nodiscard]] std::uint32_t coreHz() const { return coreHz_; }
  EventQueue& events() { return events_; }
  [[nodiscard]] const EventQueue& events() const { return events_; }
  [[nodiscard]] Nanos nextEventOr(Nanos none) const { return events_.nextTimeOr(none); }

  // A new core clock: the fraction counts periods of the old one, so the time is
  // rounded up to the next nanosecond.
  void setCoreHz(std::uint32_t hz);

  // The moment `cycles` of the core clock after now, exactly: its nanosecond and fraction.
  [[nodiscard]] std::pair<Nanos, std::uint64_t> after(std::uint64_t cycles) const;
  // Moves time on by `units` (cycles times a second's nanoseconds), which must end
  // within 100 ms, without the wide arithmetic of after().
  void moveBy(std::uint64_t units);
  // Moves time to `target` and `fraction`, where that is later than now.
  void moveTo(Nanos target, std::uint64_t fraction);
  // Moves time to an event's nanosecond, where that is later than now.
  void reach(Nanos time) {
    if (time > now_) {
      now_ = time;
      fraction_ = 0;
    }
  }

  // Moves time to exactly `time`, with no fraction.
  void setTime(Nanos time) {
    now_ = time;
    fraction_ = 0;
  }
  // The same for a core that no longer runs: the fraction it left stays.
  void reachLeavingFraction(Nanos time) { now_ = std::max(now_, time); }

  // The time from now to `boundary`, less than 100 ms away, in units as moveBy takes them.
  [[nodiscard]] std::uint64_t unitsUntil(Nanos boundary) const { return ((boundary - now_) * coreHz_) - fraction_; }
  // The most whole periods of `periodCycles` after which time still reads below `boundary`.
  [[nodiscard]] std::uint64_t passesBefore(Nanos boundary, std::uint64_t periodCycles) const;

 private:
  Nanos now_;
  std::uint64_t fraction_ = 0;
  std::uint32_t coreHz_;
  Divider divider_;  // by coreHz_
  EventQueue events_;
};

}  // namespace vchip
