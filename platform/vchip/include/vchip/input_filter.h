// The digital filter at a timer's capture input (the ICxF field of CCMRx): the
// filtered signal takes a new level only once that level has been sampled N times
// in a row at the filter's sampling clock, so pulses shorter than N sample periods
// never reach the edge detector and the encoder interface.
#pragma once

#include <cstdint>
#include <functional>

#include "vchip/event_queue.h"
#include "vchip/time.h"

namespace vchip {

class InputFilter {
 public:
  // How long a new level must stand before it passes, for filter code `icf` (0-15)
  // of a timer whose clock runs at `timerClockHz`, with the clock division CKD code
  // `ckd` (0: f_DTS = timer clock, 1: half of it, 2: a quarter). 0 for no filter.
  static Nanos settlingTime(std::uint32_t icf, std::uint32_t ckd, std::uint32_t timerClockHz);

  // The input changed to `level` at `now`; `accept` hears the filtered level once it
  // stood for `settling` (at once when `settling` is 0).
  void inputChanged(EventQueue& events, Nanos now, bool level, Nanos settling, std::function<void(bool)> accept);
  // The filtered level, and a level taken without filtering (a remap, a reset).
  [[nodiscard]] bool level() const { return level_; }
  void force(EventQueue& events, bool level);

 private:
  bool level_ = false;
  ScheduledEvent pending_;
};

}  // namespace vchip
