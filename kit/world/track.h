// A quantity of the world that changes evenly over time from one value to the
// next (the distance to the beacon as someone walks, its height as it falls) and
// stays where it arrived.
#pragma once

#include "devices/chip_names.h"
#include "vchip/time.h"

namespace kit {

class Track {
 public:
  explicit Track(double value = 0.0) : from_(value), to_(value) {}

  [[nodiscard]] double at(Nanos time) const;
  // From the value it has at `now`, to `target` in `duration` (at once for zero).
  void moveTo(double target, Nanos now, Nanos duration);
  [[nodiscard]] double target() const { return to_; }
  [[nodiscard]] bool moving(Nanos time) const { return time < end_; }

 private:
  double from_;
  double to_;
  Nanos begin_ = 0;
  Nanos end_ = 0;
};

}  // namespace kit
