/*
 * Keeps simulated time as whole nanoseconds plus a remainder in units of 1/coreHz nanosecond, so
 * cycles add up without rounding drift. At 72 MHz one cycle is 13 ns and a remainder of
 * 64,000,000.
 */
#include "vchip/scheduler.h"

namespace vchip {

namespace {

__extension__ using Wide = unsigned __int128;

}  // namespace

Scheduler::Scheduler(Nanos start, std::uint32_t coreHz) : now_(start), coreHz_(coreHz), divider_(coreHz) {}

void Scheduler::setCoreHz(std::uint32_t hz) {
  // The remainder is counted in the old rate's units, so a started nanosecond is rounded up and
  // time never steps back.
  if (fraction_ != 0) {
    ++now_;
    fraction_ = 0;
  }
  coreHz_ = hz;
  divider_ = Divider{hz};
}

std::pair<Nanos, std::uint64_t> Scheduler::after(std::uint64_t cycles) const {
  if (cycles < Scheduler::kFewCycles) {  // the common case, in plain 64-bit arithmetic
    const std::uint64_t total = (cycles * kNanosPerSecond) + fraction_;
    const std::uint64_t nanos = divider_.quotient(total);
    return {now_ + nanos, total - (nanos * coreHz_)};
  }
  const Wide total = (static_cast<Wide>(cycles) * kNanosPerSecond) + fraction_;
  return {now_ + static_cast<Nanos>(total / coreHz_), static_cast<std::uint64_t>(total % coreHz_)};
}

void Scheduler::moveBy(std::uint64_t units) {
  const std::uint64_t total = units + fraction_;
  const std::uint64_t nanos = divider_.quotient(total);
  now_ += nanos;
  fraction_ = total - (nanos * coreHz_);
}

void Scheduler::moveTo(Nanos target, std::uint64_t fraction) {
  if (target > now_ || (target == now_ && fraction > fraction_)) {
    now_ = target;
    fraction_ = fraction;
  }
}

std::uint64_t Scheduler::passesBefore(Nanos boundary, std::uint64_t periodCycles) const {
  if (boundary <= now_) {
    return 0;
  }
  // Taking off one unit makes the limit strict: a pass that would end exactly on the boundary is
  // not counted, so a boundary one period away gives 0.
  const Wide room = (static_cast<Wide>(boundary - now_) * coreHz_) - fraction_ - 1U;
  return static_cast<std::uint64_t>(room / (static_cast<Wide>(periodCycles) * kNanosPerSecond));
}

}  // namespace vchip
