// The entries of skipped passes that repeat exactly, logged again: the last `count`
// entries of a log, `times` times over, each copy handed to `append` made from the
// entry `count` back from the end. That entry stays in place while a full log drops
// its oldest, as long as the log holds more than `count` entries (`canRepeatTail`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vchip/time.h"

namespace vchip {

// A period of whole core cycles as a shift of logged moments, each a nanosecond and
// its fraction in 1 / hclk: exact whatever fraction a moment has, so that a pass of
// any length logs at the times the unskipped run would.
class CycleShift {
 public:
  CycleShift(std::uint64_t cycles, std::uint32_t hz) : units_(cycles * kNanosPerSecond), hz_(hz) {}
  void apply(Nanos& time, std::uint32_t& fraction) const {
    const std::uint64_t total = units_ + fraction;
    time += total / hz_;
    fraction = static_cast<std::uint32_t>(total % hz_);
  }

 private:
  std::uint64_t units_;
  std::uint32_t hz_;
};

template <typename Log>
bool canRepeatTail(const Log& log, std::uint64_t count) {
  return count == 0U || count < log.size();
}

template <typename Log, typename Append>
void repeatTail(const Log& log, std::uint64_t count, std::uint64_t times, Append append) {
  const auto back = static_cast<std::size_t>(count);
  for (std::uint64_t i = 0; i < count * times; ++i) {
    append(log[log.size() - back]);
  }
}

}  // namespace vchip
