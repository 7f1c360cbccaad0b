#include "vchip/input_filter.h"

#include <array>
#include <utility>

namespace vchip {

namespace {

struct FilterSetting {
  std::uint32_t dtsDivider;  // 0: sampled at the timer clock itself; else f_DTS / divider
  std::uint32_t samples;     // N
};

// The reference manual's table for ICxF, codes 0 to 15.
// clang-format off
constexpr std::array<FilterSetting, 16> kFilters = {{
    {0, 1},  {0, 2},  {0, 4},  {0, 8},  {2, 6},  {2, 8},  {4, 6},  {4, 8},
    {8, 6},  {8, 8},  {16, 5}, {16, 6}, {16, 8}, {32, 5}, {32, 6}, {32, 8}}};
// clang-format on

}  // namespace

Nanos InputFilter::settlingTime(std::uint32_t icf, std::uint32_t ckd, std::uint32_t timerClockHz) {
  if (icf == 0U || timerClockHz == 0U) {
    return 0;
  }
  const FilterSetting& setting = kFilters.at(icf & 0xFU);
  std::uint64_t timerCyclesPerSample = 1;
  if (setting.dtsDivider != 0U) {
    const std::uint64_t dtsCycles = ckd == 1U ? 2U : ckd == 2U ? 4U : 1U;
    timerCyclesPerSample = dtsCycles * setting.dtsDivider;
  }
  return cyclesToNanos(timerCyclesPerSample * setting.samples, timerClockHz);
}

void InputFilter::inputChanged(EventQueue& events, Nanos now, bool level, Nanos settling,
                               std::function<void(bool)> accept) {
  pending_.cancel(events);
  if (level == level_) {
    return;  // back before it settled: the pulse is filtered out
  }
  if (settling == 0U) {
    level_ = level;
    accept(level);
    return;
  }
  pending_.schedule(events, now + settling, [this, level, accept = std::move(accept)] {
    pending_.fired();
    level_ = level;
    accept(level);
  });
}

void InputFilter::force(EventQueue& events, bool level) {
  pending_.cancel(events);
  level_ = level;
}

}  // namespace vchip
